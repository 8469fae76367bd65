// The host on a PostgreSQL server: how a database is named (URL, environment, ini file), the
// refusals when a server cannot be used, the same answers as on SQLite byte for byte, racing
// kvhost processes on one server, and a connection killed inside a message. The naming cases
// run in every test run; the server cases in the PostgreSQL run (label postgresql).
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <latch>
#include <thread>
#include <unistd.h>

#include "DatabaseAddress.h"
#include "HostCommandLine.h"
#include "HostFixture.h"
#include "InterestSettings.h"
#include "LoginDialog.h"
#include "ParamText.h"
#include "SqlDialect.h"
#include "TestDatabase.h"

namespace {

// Exercises the host at three levels: the address and command-line code called in this process,
// service objects opened on test databases, and real kvhost processes started side by side. Tests
// that need a server begin with requireServer and skip themselves otherwise. The refusal and race
// tests first judge exit statuses and error texts, then ask the database what was really stored.
// The environment is shared state: a password set with qputenv stays for later tests and is
// inherited by child processes, while a ScopedEnv value ends with its scope. The ids below are the
// operators the tests act as.
const int kMaker = 1, kChecker = 2, kSupervisor = 3;

// A local port that was free a moment ago (the system's choice, so no other test has it).
int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from the empty initialiser, which asks the system to pick a free one;
    // getsockname then tells which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = -1;
    // If one of these steps fails, port keeps its -1, which the caller catches by asking for a
    // number above 0.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    // The socket was bound but never listened on, and closing it gives the number back, so a
    // connection to it finds no listener.
    if (fd >= 0)
        close(fd);
    return port;
}

// The program is expected in the same build folder as the tests. Tests that start it check first
// that it exists and skip if it does not.
QString kvhostPath() { return QCoreApplication::applicationDirPath() + "/kvhost"; }

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is read in the initialiser list, before the body overwrites it. m_had is kept
    // beside m_old because qgetenv gives an empty array both for an unset variable and for one set
    // to nothing.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // A variable that was not set before is removed again instead of being left empty, since
        // programs can tell the two apart.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the object; the tests pass literals and
    // constants.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The outcome of one kvhost command, run either in this process by call() or as a process of its
// own. The starting status -1 is also what processes() reports for a crash.
struct CallResult {
    int status = -1;
    QString out, err;
};

// Runs a command line inside the test process, with "kvhost" filling the place of the program
// name. The operator's password comes from the environment, so kPasswordVariable has to be set
// before the call.
CallResult call(const QStringList& args)
{
    CallResult r;
    QTextStream so(&r.out), se(&r.err);
    r.status = RunHostCall(ParseHostOptions(QStringList{"kvhost"} + args), so, se);
    // The streams buffer their text; without the flush, r could be returned before everything has
    // reached its strings.
    so.flush();
    se.flush();
    return r;
}

// 8 kvhost processes started together, each with its own arguments; their exit statuses and
// error texts.
QList<CallResult> processes(const QList<QStringList>& argsPerProcess)
{
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList& args : argsPerProcess) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(kvhostPath(), args);
    }
    QList<CallResult> results;
    // Waiting has its own loop: done in the first one, it would run the processes one after
    // another and there would be no race. Results keep the order of the arguments, so result i
    // belongs to argument list i.
    for (auto& p : running) {
        p->waitForFinished(60000);
        // The exit code means nothing after a crash; -1 is outside the 0 and 1 that the race tests
        // accept.
        results.append({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                        QString::fromUtf8(p->readAllStandardOutput()),
                        QString::fromUtf8(p->readAllStandardError())});
    }
    return results;
}

// Joins the status and error text of all processes, because one loser's message explains little
// without the others. A winner and a loser read like "0:  / 1: text".
QString allErrors(const QList<CallResult>& results)
{
    QStringList e;
    for (const CallResult& r : results)
        e << QString::number(r.status) + ": " + r.err.trimmed();
    return e.join(" / ");
}

} // namespace

class tst_HostPostgres : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the standard paths away from the user's own files. It holds for this process
    // only, not for the kvhost processes started later.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void locations_data();
    void locations();
    void chooseDatabase();

    void unusableServers_data();
    void unusableServers();
    void logInNamesADatabaseFailure();
    void sameSchemaAsSqlite();
    void sameAnswersAsSqlite();
    void historyRefusesChangesOnServer();
    void racingProcessesOnOneSetting();
    void racingProcessesAddOverlapping();
    void killedConnectionLeavesNoTrace();
    void manyFirstStartsOnOneNewDatabase();
    void productionDatabaseOnServer();
};

// This has to be a macro: QSKIP leaves the function it is written in, so inside a helper function
// it would end the helper and let the test go on. The do-while makes it one statement that takes a
// semicolon.
#define requireServer()                                                                            \
    do {                                                                                           \
        if (!TestDatabase::OnServer())                                                             \
            QSKIP("PostgreSQL only (ctest label postgresql)");                                     \
    } while (false)

// A port of -1 means that the address names none. For rows with an error text only the server
// column is still compared; the other parts are placeholders.
void tst_HostPostgres::locations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("error"); // part of the refusal; empty: reads

    QTest::newRow("file") << "/data/kvhost.sqlite" << false << "" << -1 << "" << "" << "";
    QTest::newRow("relative file") << "host.sqlite" << false << "" << -1 << "" << "" << "";
    QTest::newRow("full url") << "postgresql://ops@db.example:5433/kvhost" << true << "db.example" << 5433 << "ops" << "kvhost" << "";
    QTest::newRow("short scheme, defaults") << "postgres://db/kv" << true << "db" << -1 << "" << "kv" << "";
    QTest::newRow("ipv6") << "postgresql://ops@[::1]:6000/kv" << true << "::1" << 6000 << "ops" << "kv" << "";
    // The slashes are escaped because a plain one would end the host part; decoded, the host is
    // the folder itself.
    QTest::newRow("socket folder, encoded") << "postgresql://ops@%2Frun%2Fpostgresql/kv" << true << "/run/postgresql" << -1 << "ops" << "kv" << "";
    // Nothing stands between the second and third slash, so host and port both have to come from
    // the parameters.
    QTest::newRow("socket folder, parameter") << "postgresql:///kv?host=/tmp/s&port=7000&sslmode=disable" << true << "/tmp/s" << 7000 << "" << "kv" << "";
    // The escapes are UTF-8 bytes, three to a character here, so six of them give the two
    // characters of each name.
    QTest::newRow("escaped names") << "postgresql://%E6%93%8D%E4%BD%9C@h/%E5%9F%BA%E9%87%91" << true << "h" << -1 << "操作" << "基金" << "";
    QTest::newRow("password in url") << "postgresql://ops:secret@h/kv" << true << "" << -1 << "" << "" << "不能写密码";
    QTest::newRow("password parameter") << "postgresql://ops@h/kv?password=secret" << true << "" << -1 << "" << "" << "不能在地址中写密码";
    QTest::newRow("no database") << "postgresql://ops@h:5432" << true << "" << -1 << "" << "" << "缺少数据库名";
    QTest::newRow("bad port") << "postgresql://ops@h:54x/kv" << true << "" << -1 << "" << "" << "端口“54x”";
    // Unlike 54x this is a proper number, but it lies beyond the largest port, so the refusal
    // names the range.
    QTest::newRow("port out of range") << "postgresql://h:70000/kv" << true << "" << -1 << "" << "" << "1 至 65535";
    // libpq itself accepts a comma-separated list of hosts, so the refusal has to come from the
    // parser here.
    QTest::newRow("two hosts") << "postgresql://a,b/kv" << true << "" << -1 << "" << "" << "只能指定一台服务器";
    QTest::newRow("unknown parameter") << "postgresql://h/kv?options=-c%20x" << true << "" << -1 << "" << "" << "不支持的参数“options”";
    QTest::newRow("option with a space") << "postgresql://h/kv?sslrootcert=/a%20b" << true << "" << -1 << "" << "" << "不允许的字符";
}

void tst_HostPostgres::locations()
{
    QFETCH(QString, text);
    QFETCH(bool, server);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, user);
    QFETCH(QString, database);
    QFETCH(QString, error);
    // This judgement has to be true even for server addresses that Parse refuses; otherwise a
    // mistyped URL would be taken for a file name.
    QCOMPARE(DatabaseAddress::LooksLikeServer(text), server);
    DatabaseAddress where;
    QString why;
    const bool ok = DatabaseAddress::Parse(text, where, why);
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(why.contains(error), qPrintable(why));
        // The two password rows carry the word "secret" in their address, so for them this proves
        // that the refusal does not quote it back.
        QVERIFY2(!why.contains("secret"), qPrintable(why));
        return;
    }
    QVERIFY2(ok, qPrintable(why));
    QCOMPARE(where.IsServer(), server);
    if (!server) {
        // A path is kept exactly as typed: "host.sqlite" is not made absolute here.
        QCOMPARE(where.path, text);
        QCOMPARE(where.Display(), text);
        return;
    }
    QCOMPARE(where.host, host);
    QCOMPARE(where.port, port);
    QCOMPARE(where.user, user);
    QCOMPARE(where.database, database);
    // A server that does not answer is reported instead of waited for forever.
    QVERIFY2(where.options.contains("connect_timeout=10"), qPrintable(where.options));
    // What messages show reads back to the same server.
    DatabaseAddress again;
    // For a socket folder such as /run/postgresql this means that Display has to write the slashes
    // in a form that Parse reads as a host again.
    QVERIFY(DatabaseAddress::Parse(where.Display(), again, why));
    QCOMPARE(again.host, host);
    QCOMPARE(again.port, port);
    QCOMPARE(again.database, database);
}

// Climbs the order of precedence from the bottom: nothing set, ini file, environment variable,
// command line. The lower sources stay in place at each step, so the higher one really has to win
// against them.
void tst_HostPostgres::chooseDatabase()
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // A variable set by whoever runs the tests would win over the ini file and spoil the first
    // cases.
    qunsetenv(kDatabaseVariable);
    QString source;
    QCOMPARE(ChooseDatabase(QString(), false, folder, &source), QString());
    QVERIFY(source.isEmpty());

    {
        // The block matters: QSettings writes its changes out at the latest when it is destroyed,
        // so the file is complete before ChooseDatabase reads it.
        QSettings ini(QDir(folder).filePath(kDatabaseIniFile), QSettings::IniFormat);
        ini.setValue("Database/Location", "shared/kvhost.sqlite");
    }
    // A relative path in the ini file is relative to the ini file.
    QCOMPARE(ChooseDatabase(QString(), false, folder, &source), QDir(folder).filePath("shared/kvhost.sqlite"));
    QCOMPARE(source, QDir(folder).filePath(kDatabaseIniFile));
    {
        QSettings ini(QDir(folder).filePath(kDatabaseIniFile), QSettings::IniFormat);
        ini.setValue("Database/Location", "postgresql://ops@db/kvhost");
    }
    // A server address is passed on unchanged; joining it to the folder, as was done with the
    // relative path, would ruin it.
    QCOMPARE(ChooseDatabase(QString(), false, folder), QString("postgresql://ops@db/kvhost"));
    {
        // The ini file still names a server at this point, so the variable is tested against a
        // real rival.
        const ScopedEnv env(kDatabaseVariable, "postgresql://ops@other/kv");
        QCOMPARE(ChooseDatabase(QString(), false, folder, &source), QString("postgresql://ops@other/kv"));
        QCOMPARE(source, QString(kDatabaseVariable));
        // The command line wins over both.
        QCOMPARE(ChooseDatabase("/tmp/x.sqlite", true, folder, &source), QString("/tmp/x.sqlite"));
        QCOMPARE(source, QString("--db"));
    }
}

// The kind selects the branch of unusableServers that prepares the fault, and the message is a
// part of the error text expected for it. A wrong and a missing password share one text.
void tst_HostPostgres::unusableServers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("no server on the port") << "unreachable" << "无法连接数据库服务器 127.0.0.1:";
    QTest::newRow("wrong password") << "password" << "密码不正确或未提供";
    QTest::newRow("no password at all") << "nopassword" << "密码不正确或未提供";
    QTest::newRow("missing database") << "database" << "上没有数据库“kvtest_missing_db”";
    QTest::newRow("unknown user") << "user" << "拒绝了用户";
    QTest::newRow("newer schema") << "newer" << "的版本 99 高于本程序支持的版本";
    QTest::newRow("another program's database") << "foreign" << "不是本系统的数据库";
}

void tst_HostPostgres::unusableServers()
{
    requireServer();
    QFETCH(QString, kind);
    QFETCH(QString, message);
    TestDatabase db;
    QString url = db.Location();
    // Declared outside the branches so that a variable set in one of them is still in force when
    // call() runs. The destructors restore it at the end, also when a failed check leaves the test
    // early.
    std::unique_ptr<ScopedEnv> password, passfile;
    if (kind == "unreachable") {
        // A port nobody listens on: a refused connection is reported at once.
        DatabaseAddress where;
        QString why;
        QVERIFY(DatabaseAddress::Parse(url, where, why));
        const int closed = closedPort();
        QVERIFY(closed > 0);
        // User and database are taken over from the working address, so the closed port is the
        // only fault.
        url = QString("postgresql://%1@127.0.0.1:%2/%3").arg(where.user).arg(closed).arg(where.database);
    } else if (kind == "password") {
        // libpq reads this variable for the server's password; it has nothing to do with the
        // operator's password set further down.
        password = std::make_unique<ScopedEnv>("PGPASSWORD", "wrong");
    } else if (kind == "nopassword") {
        // libpq looks passwords up in the file named here, and a path that does not exist gives it
        // no entry.
        passfile = std::make_unique<ScopedEnv>("PGPASSFILE", "/nonexistent");
    } else if (kind == "database") {
        url = TestDatabase::ServerUrl("kvtest_missing_db");
    } else if (kind == "user") {
        // This takes effect only while the test address names the user kvhost; with another user
        // the text would stay as it is and the host would connect.
        url.replace("://kvhost@", "://nosuchuser@");
    } else if (kind == "newer") {
        { HostService service(url, false); }
        // The service opened and closed just before has created the schema, so there is a version
        // row to raise to 99.
        QVERIFY(TestDatabase::AdminExec(db.Name(), "UPDATE kvhost_schema SET l_version = 99"));
    } else if (kind == "foreign") {
        // One unknown table and none of the host's own is enough to make the database count as
        // foreign.
        QVERIFY(TestDatabase::AdminExec(db.Name(), "CREATE TABLE ledger (id INTEGER)"));
    }
    // The operator's password is the right one, so the failure can only come from the database.
    qputenv(kPasswordVariable, "secret-1");
    const CallResult r = call({"--db", url, "--user", "1", "--call", "Get_TAXss_List"});
    // The same exit status as a database file that cannot be used.
    QCOMPARE(r.status, int(ExitDatabase));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // "wrong" is the false server password of one row, which must not appear in the message.
    QVERIFY2(!r.err.contains("wrong"), qPrintable(r.err));
    if (kind == "newer") {
        QString error;
        // Refused untouched: still 99, nothing created.
        QVERIFY(TestDatabase::AdminExec(db.Name(), "DO $$ BEGIN IF (SELECT l_version FROM kvhost_schema) <> 99 THEN RAISE EXCEPTION 'changed'; END IF; END $$", &error));
    }
    if (kind == "foreign") {
        QString error;
        // to_regclass gives null for a table that does not exist, where a cast to regclass would
        // fail. A subintr table found here would mean that the refused open had begun to create
        // its schema. The exception raised in the block is what makes AdminExec report failure.
        QVERIFY2(TestDatabase::AdminExec(db.Name(), "DO $$ BEGIN IF to_regclass('subintr') IS NOT NULL THEN RAISE EXCEPTION 'changed'; END IF; END $$", &error), qPrintable(error));
    }
}

// Renaming the operators table makes reading it fail while the connection stays good. The command
// line and the dialog are both tried in that state, then the name is put back to see the same
// dialog recover.
void tst_HostPostgres::logInNamesADatabaseFailure()
{
    // On either database: when the operators cannot be read, neither the command line nor the
    // log-in dialog says that the password was wrong.
    HostFixture f(2);
    qputenv(kPasswordVariable, "secret-1");
    // A control run: the same command works while the table is in place, so the later failure has
    // one cause.
    QCOMPARE(call({"--db", f.DatabasePath(), "--user", "1", "--call", "Get_TAXss_List"}).status, int(ExitOk));
    // The dialog is built and its operator chosen before the rename, so it is the log-in itself
    // that meets the failure.
    LoginDialog dialog(f.Service());
    dialog.SelectOperator(1);
    f.Service().Database().Run("ALTER TABLE operators RENAME TO operators_moved");
    const CallResult r = call({"--db", f.DatabasePath(), "--user", "1", "--call", "Get_TAXss_List"});
    QCOMPARE(r.status, int(ExitDatabase));
    QVERIFY2(r.err.contains("数据库操作失败") && !r.err.contains("密码不正确"), qPrintable(r.err));

    dialog.show();
    // The window has to be on screen before the password field can take the focus and the keys.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* password = dialog.findChild<QLineEdit*>("edtPassword");
    QVERIFY(password);
    password->setFocus();
    QTest::keyClicks(password, "secret-1");
    QTest::keyClick(password, Qt::Key_Return);
    auto* message = dialog.findChild<QLabel*>("lblMessage");
    // A failure leaves the dialog open for another try.
    QVERIFY(dialog.isVisible());
    QVERIFY2(message->text().contains("数据库操作失败") && !message->text().contains("密码错误"), qPrintable(message->text()));
    f.Service().Database().Run("ALTER TABLE operators_moved RENAME TO operators");
    // Nothing is typed again: the password survived the failed attempt, so Return alone logs in.
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_HostPostgres::sameSchemaAsSqlite()
{
    requireServer();
    // Every schema version exists on both databases with the same tables and columns in the
    // same order, so that one statement text serves both.
    QTemporaryDir dir;
    TestDatabase server;
    HostService onFile(dir.filePath("schema.sqlite"), false);
    HostService onServer(server.Location(), false);
    // Gives one line per table, its name followed by its columns in stored order, so that a
    // difference shows up as readable text in the failed comparison.
    auto columns = [](HostDatabase& db) {
        QStringList out;
        const bool sqlite = db.Backend() == SqlBackend::Sqlite;
        QStringList tables;
        // Both lists have to be sorted by bytes: COLLATE "C" gives the server the order SQLite
        // uses by default, where a language's own collation could differ. The tables left out are
        // each side's bookkeeping and have no counterpart on the other.
        for (QSqlQuery q = db.Run(sqlite ? "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"
                                         : "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                                           "AND table_name <> 'kvhost_schema' ORDER BY table_name COLLATE \"C\"");
             q.next();)
            tables << q.value(0).toString();
        for (const QString& t : tables) {
            QStringList names;
            QSqlQuery q = sqlite ? db.Run(QString("PRAGMA table_info(%1)").arg(t))
                                 : db.Run("SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                                          "AND table_name = ? ORDER BY ordinal_position", {t});
            // table_info gives the column's position first and its name second, while the server
            // query selects the name alone.
            while (q.next())
                names << q.value(sqlite ? 1 : 0).toString();
            out << t + ": " + names.join(", ");
        }
        return out;
    };
    // Versions come first, so a missing upgrade step is reported as that and not as a list of
    // differing columns.
    QCOMPARE(onServer.Database().SchemaVersion(), onFile.Database().SchemaVersion());
    QCOMPARE(columns(onServer.Database()), columns(onFile.Database()));
}

void tst_HostPostgres::sameAnswersAsSqlite()
{
    requireServer();
    QTemporaryDir dir;
    TestDatabase server;
    HostService onFile(dir.filePath("same.sqlite"), false);
    HostService onServer(server.Location(), false);
    // Both sides start from the same data, which lets the story name settings by fixed ids.
    HostFixture::Populate(onFile, 2);
    HostFixture::Populate(onServer, 2);
    // The same story on both; every answer, refusal and code compared as text.
    const QList<std::tuple<int, QString, QString>> story{
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true)},
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"jgid", "D1"}, {"JGMC", "甲银行"}, {"end", "2024-06-30"}, {"nll", "2.125"}})},
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"jgid", "D3"}, {"JGMC", "直销中心"}, {"zhlx", "2"}, {"nll", "0.0001"}})},
        {kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"begin", "2024-03-01"}, {"jxlx", "2"}, {"JXLXMC", "赎回"}})},
        {kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", 1, 5)},
        {kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", 2, 5)},
        {kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(1, true, {{"nll", "3.75"}, {"VC_ZTMC", "改名<&>"}})},
        {kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", 2, 5, 1)},
        {kMaker, "Verify_SUBINTR_Item", HostFixture::Key("Params", 1, 5)},
        {kSupervisor, "Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"},
        {kSupervisor, "Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20240701\" verify=\"0\"/>"},
        {kSupervisor, "View_SUBINTR_Item", "<Params ID=\"1\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>"},
        {kSupervisor, "View_SUBINTR_Item", "<Params ID=\"2\" ztbh=\"5\" verify=\"1\" Action=\"View\"/>"},
        {kSupervisor, "View_SUBINTR_Item", "<Params ID=\"3\" ztbh=\"5\" verify=\"0\"/>"},
        {kMaker, "Undo_SUBINTR_Item", HostFixture::Key("Params", 1, 5)},
        {kSupervisor, "Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"},
        {kSupervisor, "GetGLZT_MOM_List", ""},
        {kSupervisor, "Get_Dictionary", "<Param Name=\"JXLX\"/>"},
        {kSupervisor, "Get_TAXss_List", ""},
        {kSupervisor, "GetZTMC_List_Trade", "<param ZTBH=\"6\"/>"},
        {kSupervisor, "Account_KMList_Leaf", "<param FundID=\"5\"/>"},
        {kSupervisor, "Get_Account_SysParam", "<Param FundID=\"0\" Param=\"JCSZ_SUBINTSZSFFH\"/>"},
        {kMaker, "Get_SUBINTR_List", "<param ztbh=\"6\" date=\"20240101\" verify=\"1\"/>"},
    };
    int answered = 0;
    // The steps build on each other: ids 1 to 3 in the later ones mean settings added at the top.
    // After each step both databases have to be in the same state, or the following comparisons
    // mean little.
    for (const auto& [user, method, params] : story) {
        QString results[2], errors[2];
        int codes[2];
        HostService* services[2] = {&onFile, &onServer};
        for (int i = 0; i < 2; ++i) {
            services[i]->SetCurrentUser(user);
            codes[i] = services[i]->BusinessMethod(method, params, results[i], errors[i], true);
        }
        const QString what = method + ' ' + params;
        // The code is compared first and both error texts are shown, since a refusal on one side
        // only is explained best by its own message.
        QVERIFY2(codes[0] == codes[1], qPrintable(what + ": " + errors[0] + " / " + errors[1]));
        QVERIFY2(errors[0] == errors[1], qPrintable(what + ": " + errors[0] + " / " + errors[1]));
        QVERIFY2(results[0] == results[1], qPrintable(what));
        // Two equal refusals also pass the comparisons, so accepted steps are counted: of the 23,
        // at least 20 have to succeed.
        answered += codes[0] >= 0 ? 1 : 0;
        if (codes[0] < 0)
            qInfo("refused on both: %s: %s", qPrintable(what), qPrintable(errors[0]));
    }
    QVERIFY(answered >= story.size() - 3); // the story is mostly accepted, not a row of refusals
}

void tst_HostPostgres::historyRefusesChangesOnServer()
{
    requireServer();
    HostFixture f(2);
    // The table needs a row, so that the update and the deletion have something to change.
    QVERIFY(f.AddSetting(kMaker) > 0);
    HostDatabase& db = f.Service().Database();
    // TRUNCATE is tried separately because PostgreSQL does not fire row triggers for it; a guard
    // against DELETE alone would let it through.
    for (const char* sql : {"UPDATE history SET vc_method = 'x'", "DELETE FROM history", "TRUNCATE history"}) {
        try {
            db.Run(QString::fromLatin1(sql));
            // Reached only when the statement ran without an exception.
            QFAIL(qPrintable(QString("not refused: %1").arg(sql)));
        } catch (const BusinessError& e) {
            QVERIFY2(e.Message().contains("history is append-only"), qPrintable(e.Message()));
        }
    }
    QCOMPARE(f.Count("history"), 1);
}

void tst_HostPostgres::racingProcessesOnOneSetting()
{
    requireServer();
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    HostFixture f(2);
    // All the processes inherit one password variable, so the three operators need the same
    // password.
    f.Service().Operators().SetPassword(kChecker, "secret-1");
    f.Service().Operators().SetPassword(kSupervisor, "secret-1");
    qputenv(kPasswordVariable, "secret-1");
    for (int round = 0; round < 3; ++round) {
        // A pending modification; four checkers verify it while its maker withdraws it four times.
        const int id = f.AddSetting(kMaker, {{"jgid", "D1"}, {"JGMC", "甲银行"}});
        QVERIFY(id > 0);
        QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
        // The addition was verified at the rate 1.5, and this edit to 2.5 stays pending. The final
        // rate therefore tells who won: 2.5 after a verification, 1.5 after a withdrawal.
        QVERIFY(f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"jgid", "D1"}, {"JGMC", "甲银行"}, {"nll", "2.5"}})).ok());
        // Counted after the preparation, so that only the race can add to it.
        const int historyBefore = f.Count("history");
        const QString key = HostFixture::Key("Params", id, 5);
        QList<QStringList> args;
        // Odd processes are the maker's withdrawals. Of the even ones, 0 and 4 verify as
        // supervisor, 2 and 6 as checker.
        for (int i = 0; i < 8; ++i)
            args << QStringList{"--db", f.DatabasePath(), "--user", QString::number(i % 2 ? kMaker : (i % 4 ? kChecker : kSupervisor)),
                                "--call", i % 2 ? "Undo_SUBINTR_Item" : "Verify_SUBINTR_Item", "--params", key};
        const QList<CallResult> r = processes(args);
        int winners = 0, winner = -1;
        for (int i = 0; i < r.size(); ++i) {
            // Status 1 is an ordinary refusal; anything else but 0, such as the -1 of a crash,
            // fails the test.
            QVERIFY2(r[i].status == 0 || r[i].status == 1, qPrintable(allErrors(r)));
            if (r[i].status == 0) {
                ++winners;
                // The index is kept because its parity says which action won.
                winner = i;
            } else {
                // Losers find the change settled, never a database failure.
                QVERIFY2(r[i].err.contains("没有待复核的变更"), qPrintable(allErrors(r)));
            }
        }
        QCOMPARE(winners, 1);
        QCOMPARE(f.State(id), int(StateVerified));
        QCOMPARE(f.Count("subintr_pending"), 0);
        // Read through the fixture's own host, which took no part in the race, so this is what the
        // winner committed.
        const double rate = f.Service().Database().Scalar("SELECT en_nll FROM subintr WHERE l_id = ?", {id}).toDouble();
        QCOMPARE(rate, winner % 2 ? 1.5 : 2.5);
        // One history row, by the winner, whose "after" is what is stored now.
        QCOMPARE(f.Count("history"), historyBefore + 1);
        // The highest l_seq is the newest row, the one written during the race.
        QSqlQuery h = f.Service().Database().Run("SELECT vc_method, vc_after FROM history ORDER BY l_seq DESC LIMIT 1");
        QVERIFY(h.next());
        QCOMPARE(h.value(0).toString(), QString(winner % 2 ? "Undo_SUBINTR_Item" : "Verify_SUBINTR_Item"));
        // After a verification the stored text has to contain "en_nll":2.5, the same rate as in
        // the table.
        QVERIFY2(h.value(1).toString().contains(QString("\"en_nll\":%1").arg(rate)), qPrintable(h.value(1).toString()));
        QVERIFY(!h.value(1).toString().contains("pending"));
        // Clear the distributor for the next round.
        f.SetMode(3);
        QVERIFY(f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, 0)).ok());
        f.SetMode(2);
    }
}

void tst_HostPostgres::racingProcessesAddOverlapping()
{
    requireServer();
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    HostFixture f(2);
    qputenv(kPasswordVariable, "secret-1");
    for (int round = 0; round < 3; ++round) {
        // Eight additions for one book, distributor, account type and interest type whose
        // periods all share one day: only one may exist.
        QList<QStringList> args;
        for (int i = 0; i < 8; ++i) {
            // Starts run from January to June and then begin again: processes 0 and 6 both start
            // in January, 5 in June. All periods end on 31 December, so any two of them overlap.
            // Each round has its own year, which keeps the winner of the last round out of the
            // way.
            const QString begin = QString("%1-0%2-01").arg(2030 + round).arg(1 + i % 6);
            const QString msg = HostFixture::SaveMessage(0, true, {{"begin", begin}, {"end", QString("%1-12-31").arg(2030 + round)}, {"nll", QString::number(1 + i)}});
            args << QStringList{"--db", f.DatabasePath(), "--user", "1", "--call", "Add_SUBINTR_Item", "--params", msg};
        }
        const int before = f.Count("subintr");
        const QList<CallResult> r = processes(args);
        int winners = 0;
        for (const CallResult& c : r) {
            // A race lost at the database must still reach the user as an ordinary refusal with
            // status 1.
            QVERIFY2(c.status == 0 || c.status == 1, qPrintable(allErrors(r)));
            if (c.status == 0)
                ++winners;
            else
                QVERIFY2(c.err.contains("期间重叠"), qPrintable(allErrors(r)));
        }
        QCOMPARE(winners, 1);
        QCOMPARE(f.Count("subintr"), before + 1);
        // Refused additions leave no history row, so the Add rows stay equal in number to the
        // settings.
        QCOMPARE(f.Service().Database().Scalar("SELECT COUNT(*) FROM history WHERE vc_method = 'Add_SUBINTR_Item'").toInt(), before + 1);
    }
}

void tst_HostPostgres::killedConnectionLeavesNoTrace()
{
    requireServer();
    HostFixture f(2);
    // Counted through a host that is not cut off, which also does the counting at the end.
    const int settings = f.Count("subintr"), history = f.Count("history");
    {
        // A second host, stopped inside its message: the addition and its history row are
        // written but not committed when the server loses the connection.
        HostService host(f.DatabasePath(), false);
        host.SetCurrentUser(kMaker);
        // This names the server process behind this one connection, so the other connections are
        // spared.
        const int pid = host.Database().Scalar("SELECT pg_backend_pid()").toInt();
        // The test holds the transaction itself and calls Add directly, because a whole business
        // message would have finished before the connection could be cut.
        Transaction tx(host.Database(), Transaction::Write);
        const ParamText p = ParamText::Parse(HostFixture::SaveMessage(0, true), false);
        QVERIFY(host.Settings().Add(kMaker, p) > 0);
        // Sent over a connection of its own to another database, since a session cannot go on
        // after ending itself.
        QVERIFY(TestDatabase::AdminExec("postgres", QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        // The server rolls back an unfinished transaction when its session ends, so the commit has
        // nothing left to confirm and must report failure.
        QVERIFY_THROWS_EXCEPTION(BusinessError, tx.Commit());
        // The host's next message runs on a new connection.
        QString result, error;
        // The failed transaction object is still in scope here, so the host has to be usable again
        // before it is destroyed.
        QVERIFY2(host.BusinessMethod("Get_TAXss_List", "", result, error, true) >= 0, qPrintable(error));
        QVERIFY(result.contains("甲银行"));
    }
    QCOMPARE(f.Count("subintr"), settings);
    QCOMPARE(f.Count("history"), history);
    {
        // A host whose idle connection the server ended reads again at its next try, as the
        // main window's inbox count does every 30 seconds.
        HostService idle(f.DatabasePath(), false);
        const int pid = idle.Database().Scalar("SELECT pg_backend_pid()").toInt();
        QVERIFY(TestDatabase::AdminExec("postgres", QString("SELECT pg_terminate_backend(%1)").arg(pid)));
        QVariant count;
        // The first try may fail on the dead connection and is allowed to; a valid count ends the
        // loop.
        for (int attempt = 0; attempt < 2 && !count.isValid(); ++attempt) {
            try {
                count = idle.Database().Scalar("SELECT COUNT(*) FROM subintr");
            } catch (const DatabaseError&) {
            }
        }
        QCOMPARE(count.toInt(), settings);
    }
    // The other host goes on as before.
    QVERIFY(f.AddSetting(kMaker) > 0);
}

// The threads only collect their results, and the checks follow after the join: a QTest check
// returns from the function it is in, which inside a thread would be the lambda.
void tst_HostPostgres::manyFirstStartsOnOneNewDatabase()
{
    requireServer();
    TestDatabase db;
    // Eight hosts open one new, empty server database at once: all succeed, one creates it.
    const int hosts = 8;
    // Starting a thread takes time, so each one waits here until all eight have arrived; otherwise
    // the first could finish before the last begins.
    std::latch start(hosts);
    std::vector<std::thread> threads;
    QStringList errors;
    QMutex lock;
    int created = 0;
    for (int i = 0; i < hosts; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                // Each thread opens and closes its own service, because a Qt database connection
                // belongs to the thread that made it.
                HostService service(db.Location(), OpenMode::CreateDemo);
                // Locked only after the open has succeeded. Taken earlier, the lock would let the
                // hosts in one at a time and remove the race.
                const QMutexLocker locked(&lock);
                created += service.Database().Created() ? 1 : 0;
            } catch (const BusinessError& e) {
                const QMutexLocker locked(&lock);
                errors << e.Message();
            }
        });
    // After the joins no other thread touches errors and created, so they are read without the
    // lock.
    for (auto& t : threads)
        t.join();
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(" / ")));
    QCOMPARE(created, 1);
    HostService service(db.Location(), OpenMode::Existing);
    QCOMPARE(service.Database().SchemaVersion(), HostDatabase::LatestSchemaVersion());
    QTemporaryDir dir;
    // A demo file made by one host alone serves as the measure: demo operators inserted twice or
    // only in part would give a different count.
    HostService demoFile(dir.filePath("demo.sqlite"), OpenMode::CreateDemo);
    QCOMPARE(service.Database().Scalar("SELECT COUNT(*) FROM operators").toInt(),
             demoFile.Database().Scalar("SELECT COUNT(*) FROM operators").toInt());
    // A database that is set up already is not made again.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, HostService(db.Location(), OpenMode::New));
}

void tst_HostPostgres::productionDatabaseOnServer()
{
    requireServer();
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    // The administrator's createdb gives an empty database: kvhost refuses to use it until
    // --init-db has set it up with one administrator, and refuses to set it up twice.
    TestDatabase db;
    // Runs kvhost with an environment of its own, so the passwords do not leak into the test
    // process. Both variables hold the same password by default, which lets the administrator made
    // by --init-db log in at the later steps.
    auto kvhost = [&](const QStringList& args, const QByteArray& password = "admin-secret") {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KVHOST_NEW_PASSWORD", "admin-secret");
        env.insert(kPasswordVariable, QString::fromLatin1(password));
        p.setProcessEnvironment(env);
        p.start(kvhostPath(), args);
        p.waitForFinished(60000);
        return CallResult{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    CallResult r = kvhost({"--db", db.Location(), "--user", "1", "--call", "Get_TAXss_List"});
    // An ordinary call must not create the tables itself, or a wrong address would quietly become
    // a new database.
    QCOMPARE(r.status, int(ExitDatabase));
    QVERIFY2(r.err.contains("还是空的") && r.err.contains("--init-db"), qPrintable(r.err));
    r = kvhost({"--init-db", db.Location(), "--user", "1", "--name", "系统管理员"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = kvhost({"--init-db", db.Location(), "--user", "1", "--name", "系统管理员"});
    QVERIFY2(r.status != 0 && r.err.contains("已经建立"), qPrintable(r.err));
    // This also shows that the administrator can log in with the password given at --init-db.
    r = kvhost({"--db", db.Location(), "--user", "1", "--add-operator", "7", "--name", "制单员"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    r = kvhost({"--db", db.Location(), "--user", "1", "--list-operators"});
    QVERIFY2(r.status == 0 && r.out.contains("制单员"), qPrintable(r.err + r.out));
    HostService service(db.Location(), OpenMode::Existing);
    QCOMPARE(service.Database().Scalar("SELECT COUNT(*) FROM subintr").toInt(), 0); // no demo data
    QVERIFY(service.Database().Scalar("SELECT COUNT(*) FROM history").toInt() >= 1);   // the addition is on record
}

QTEST_MAIN(tst_HostPostgres)
#include "tst_hostpostgres.moc"

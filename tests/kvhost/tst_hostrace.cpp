// Two hosts on one database file: racing messages on the same setting serialize, exactly one
// wins and the other is refused with a clear text, nothing half-done. Also the command line
// of kvhost, in-process and as a separate program.
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <latch>
#include <thread>

#include "HostCommandLine.h"
#include "HostFixture.h"
#include "InterestSettings.h"
#include "TestMain.h"

namespace {

// Operator ids, also passed as --user "1" and "2" to kvhost. Adding, editing and undoing run as 1
// and verifying as 2, because operator 1 is refused the verify step, as callExitStatus checks.
const int kMaker = 1, kChecker = 2;

// Runs one message on its own service (own connection) in its own thread, all threads released
// at once.
QList<Reply> race(const QString& path, const QList<std::tuple<int, QString, QString>>& calls)
{
    // Sized before any thread starts, so each thread writes its own element and no lock is needed.
    // The replies come back in the order of the calls, which lets callers read r[0] and r[1] by
    // role.
    QList<Reply> replies(calls.size());
    // One count per call: the last thread to arrive releases the others.
    std::latch start(calls.size());
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        // The index is captured by value because the loop goes on changing i while threads run.
        // The rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, i] {
            const auto& [user, method, params] = calls[i];
            HostService service(path, false);
            service.SetCurrentUser(user);
            // Building the service and setting its user come before the wait, so the slow set-up
            // is over and the business calls themselves overlap.
            start.arrive_and_wait();
            Reply& r = replies[i];
            r.code = service.BusinessMethod(method, params, r.result, r.error, true);
        });
    }
    // Joining must precede the return: the threads still refer to locals here, and destroying a
    // joinable std::thread terminates the program.
    for (auto& t : threads)
        t.join();
    return replies;
}

int pendingModification(HostFixture& f, const QString& jgid)
{
    // Builds a verified setting that carries an unverified edit: the maker adds it, the checker
    // verifies it, the maker then saves rate 2.5. Returns its id, or -1 as soon as a step fails,
    // so callers test for id > 0 before racing on it.
    const int id = f.AddSetting(kMaker, {{"jgid", jgid}});
    if (id < 0 || !f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok())
        return -1;
    if (!f.Call(kMaker, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"jgid", jgid}, {"nll", "2.5"}})).ok())
        return -1;
    return id;
}

QString kvhostPath() { return QCoreApplication::applicationDirPath() + "/kvhost"; }

} // namespace

// Qt Test runs initTestCase first and then the other slots, with options called once per row of
// options_data. Tests that need a database build their own, so no settings carry over from one
// slot to the next; the password variable in the environment is the state they share.
class tst_HostRace : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Affects this process alone. Child kvhost processes don't inherit it, so the tests give
        // them --db or a data directory of their own.
        QStandardPaths::setTestModeEnabled(true);
        // The command line logs its operator in with this password (children inherit it).
        qputenv(kPasswordVariable, "secret-1");
    }
    void verifyRacesUndo();
    void overlappingAddsRace();
    void processesRaceOnOneFile();
    void sixteenEditsOfOneVersion();
    void sixteenFirstStarts();
    void options_data();
    void options();
    void callExitStatus();
};

// Races the checker's verify against the maker's undo of the same pending edit. Either may win, so
// each round checks the winner's outcome and that the loser left no trace.
void tst_HostRace::verifyRacesUndo()
{
    HostFixture f(2);
    const QStringList distributors{"D1", "D2", "D3"};
    int verifyWins = 0, undoWins = 0;
    for (int round = 0; round < 12; ++round) {
        // Rounds 0, 3, 6 and 9 all use D1, so a distributor comes round again. That works because
        // each round deletes its setting at the end.
        const QString jgid = distributors[round % 3];
        const int id = pendingModification(f, jgid);
        QVERIFY(id > 0);
        // Counted after the preparation, which may write history itself, so the difference below
        // belongs to the race alone.
        const int historyBefore = f.Count("history");
        const QString key = HostFixture::Key("Params", id, 5);
        const QList<Reply> r = race(f.DatabasePath(), {{kChecker, "Verify_SUBINTR_Item", key},
                                                       {kMaker, "Undo_SUBINTR_Item", key}});
        // Comparing the two flags with != demands exactly one success: it fails when both calls
        // succeed and also when both are refused.
        QVERIFY2(r[0].ok() != r[1].ok(), qPrintable(r[0].error + " / " + r[1].error));
        // Whichever came second finds the change already settled.
        if (r[0].ok()) {
            ++verifyWins;
            QVERIFY2(r[1].error.contains("没有待复核的变更，无需撤回"), qPrintable(r[1].error));
        } else {
            ++undoWins;
            QVERIFY2(r[0].error.contains("该设置已复核，没有待复核的变更"), qPrintable(r[0].error));
        }
        // Both outcomes end verified with nothing pending: verify accepts the edit, undo falls
        // back to the rate verified before it.
        QCOMPARE(f.State(id), int(StateVerified));
        QCOMPARE(f.Count("subintr_pending"), 0);
        // The rate shows whose work was kept: 2.5 from the edit if verify won, the earlier 1.5 if
        // undo won.
        QCOMPARE(f.Service().Database().Scalar("SELECT en_nll FROM subintr WHERE l_id = ?", {id}).toDouble(),
                 r[0].ok() ? 2.5 : 1.5);
        QCOMPARE(f.Count("history"), historyBefore + 1);
        // Back to nothing on this distributor for the next round.
        f.SetMode(3);
        QVERIFY(f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, 0)).ok());
        f.SetMode(2);
    }
    // Reported but not checked, since thread timing decides the split; even 12 to 0 is a valid
    // run.
    qInfo("verify won %d, undo won %d", verifyWins, undoWins);
}

// Sends the identical add twice at once. Without serialization both could find the period free and
// store overlapping settings.
void tst_HostRace::overlappingAddsRace()
{
    HostFixture f(2);
    for (int round = 0; round < 6; ++round) {
        // Every round takes a new year, 2030 up to 2035, so an add can clash with its rival but
        // not with settings kept from earlier rounds. The total therefore grows by one each time.
        const QString begin = QString("%1-01-01").arg(2030 + round);
        const QString msg = HostFixture::SaveMessage(0, true, {{"begin", begin}, {"end", QString("%1-12-31").arg(2030 + round)}});
        const QList<Reply> r = race(f.DatabasePath(), {{kMaker, "Add_SUBINTR_Item", msg}, {kMaker, "Add_SUBINTR_Item", msg}});
        QVERIFY2(r[0].ok() != r[1].ok(), qPrintable(r[0].error + " / " + r[1].error));
        QVERIFY((r[0].ok() ? r[1] : r[0]).error.contains("期间重叠"));
        QCOMPARE(f.Count("subintr"), round + 1);
    }
}

// The verify and undo race again, now between separate programs, so nothing held in one process's
// memory can do the serializing.
void tst_HostRace::processesRaceOnOneFile()
{
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    HostFixture f(2);
    // Children inherit one password variable, so the checker must have the same password as the
    // maker for both log-ins to succeed.
    f.Service().Operators().SetPassword(kChecker, "secret-1");
    for (int round = 0; round < 4; ++round) {
        const int id = pendingModification(f, QStringList{"D1", "D2"}[round % 2]);
        QVERIFY(id > 0);
        const QString key = HostFixture::Key("Params", id, 5);
        QProcess verify, undo;
        verify.start(kvhostPath(), {"--db", f.DatabasePath(), "--user", "2", "--call", "Verify_SUBINTR_Item", "--params", key});
        // start() doesn't wait for the program to end, so the two processes overlap.
        undo.start(kvhostPath(), {"--db", f.DatabasePath(), "--user", "1", "--call", "Undo_SUBINTR_Item", "--params", key});
        QVERIFY(verify.waitForFinished(30000) && undo.waitForFinished(30000));
        const QList<int> codes{verify.exitCode(), undo.exitCode()};
        const QStringList errors{QString::fromUtf8(verify.readAllStandardError()),
                                 QString::fromUtf8(undo.readAllStandardError())};
        const QStringList outputs{QString::fromUtf8(verify.readAllStandardOutput()),
                                  QString::fromUtf8(undo.readAllStandardOutput())};
        QVERIFY2(codes.contains(0) && codes.contains(1), qPrintable(errors.join(" / ")));
        // Index 0 is verify and 1 is undo, so 1 - loser is the winner in the checks below.
        const int loser = codes.indexOf(1);
        // This fragment occurs in both refusal texts checked in verifyRacesUndo, so it fits
        // whichever side lost.
        QVERIFY2(errors[loser].contains("没有待复核的变更"), qPrintable(errors[loser]));
        QVERIFY(outputs[loser].isEmpty());
        QCOMPARE(outputs[1 - loser].trimmed(), QString("0"));
        QCOMPARE(f.State(id), int(StateVerified));
        QCOMPARE(f.Count("subintr_pending"), 0);
        f.SetMode(3);
        QVERIFY(f.Call(kMaker, "Del_SUBINTR_Item", HostFixture::Key("Params", id, 5, 0)).ok());
        f.SetMode(2);
    }
}

void tst_HostRace::sixteenEditsOfOneVersion()
{
    // Sixteen makers saw version 2 of one setting and save their own rate at once: exactly one
    // change is kept, every other is told the setting changed, none is silently overwritten.
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    HostFixture f(2);
    const int id = f.AddSetting(kMaker);
    QVERIFY(f.Call(kChecker, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    const int historyBefore = f.Count("history");
    std::vector<std::unique_ptr<QProcess>> makers;
    for (int i = 0; i < 16; ++i) {
        // Rates run from 1.25 to 16.25, one per maker, so the stored rate identifies its author.
        // The replacement puts the version attribute inside the tag and brings no space of its own
        // in front.
        const QString message = HostFixture::SaveMessage(id, true, {{"nll", QString("%1.25").arg(i + 1)}})
                                    .replace("/>", "version=\"2\" />");
        // Held by pointer because a QProcess can be neither copied nor moved when the vector
        // grows.
        makers.push_back(std::make_unique<QProcess>());
        makers.back()->start(kvhostPath(), {"--db", f.DatabasePath(), "--user", "1", "--call", "Edit_SUBINTR_Item",
                                            "--params", message});
    }
    int wins = 0, winner = -1;
    for (int i = 0; i < 16; ++i) {
        QProcess& p = *makers[i];
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (p.exitCode() == 0) {
            ++wins;
            winner = i;
        } else {
            // Status 1 is a business refusal. A maker that failed because the database was busy
            // would exit with 3 and fail the test here.
            QCOMPARE(p.exitCode(), 1);
            QVERIFY2(err.contains(InterestSettings::StaleVersionText()), qPrintable(err));
        }
    }
    QCOMPARE(wins, 1);
    QCOMPARE(f.Count("history"), historyBefore + 1);
    // Ties the stored change to the process that reported success: maker 4 sent 5.25, and 4 + 1.25
    // = 5.25.
    QCOMPARE(f.Service().Database().Scalar("SELECT en_nll FROM subintr_pending WHERE l_id = ?", {id}).toDouble(),
             winner + 1.25);
}

void tst_HostRace::sixteenFirstStarts()
{
    // Sixteen hosts started at once on a machine without a database: all of them answer, and
    // the demo data is there exactly once.
    if (!QFile::exists(kvhostPath()))
        QSKIP("kvhost is not built beside the tests");
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without --db the hosts use their default location, which this moves into the temporary
    // directory. The check at the end opens the file there.
    env.insert("XDG_DATA_HOME", home.path());
    env.insert(kPasswordVariable, "demo1234");
    // Removed so that a value set on the machine running the tests can't influence the outcome.
    env.remove("KVHOST_DEMO_PASSWORD");
    std::vector<std::unique_ptr<QProcess>> hosts;
    for (int i = 0; i < 16; ++i) {
        hosts.push_back(std::make_unique<QProcess>());
        hosts.back()->setProcessEnvironment(env);
        // The user cycles through operators 1 to 4: i = 3 gives 4, i = 4 gives 1 again.
        hosts.back()->start(kvhostPath(), {"--user", QString::number(1 + i % 4), "--call", "Get_TAXss_List", "--params", ""});
    }
    for (auto& p : hosts) {
        QVERIFY(p->waitForFinished(60000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(p->exitCode() == 0, qPrintable(err));
        const RecordsetPtr rs = HostFixture::Rows(QString::fromUtf8(p->readAllStandardOutput()));
        QVERIFY(rs);
        QCOMPARE(rs->RecordCount(), 4);
    }
    HostService check(home.filePath("kvhost/kvhost.sqlite"), OpenMode::Existing);
    // Exact totals catch a second host adding the demo rows again.
    QCOMPARE(check.Database().Scalar("SELECT COUNT(*) FROM subintr").toInt(), 12);
    QCOMPARE(check.Database().Scalar("SELECT COUNT(*) FROM operators").toInt(), 5);
}

void tst_HostRace::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error"); // empty: reads
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("user");
    QTest::newRow("windows") << QStringList{} << "" << "" << 0;
    QTest::newRow("windows as operator") << QStringList{"--user", "3"} << "" << "" << 3;
    QTest::newRow("one call") << QStringList{"--db", "x.sqlite", "--user", "2", "--call", "Get_TAXss_List", "--params", ""} << "" << "Get_TAXss_List" << 2;
    // The value itself contains "=", so the split must happen at the first one; options() compares
    // the params of this row separately.
    QTest::newRow("inline values") << QStringList{"--db=x", "--user=1", "--call=M", "--params=<a b=\"=\"/>"} << "" << "M" << 1;
    // In rows with an error text, options() checks that text alone; their call and user columns
    // are not compared.
    QTest::newRow("call without user") << QStringList{"--call", "M"} << "--user" << "M" << 0;
    QTest::newRow("params without call") << QStringList{"--params", "<a/>"} << "只能与 --call" << "" << 0;
    QTest::newRow("missing value") << QStringList{"--user", "1", "--call"} << "缺少取值" << "" << 1;
    QTest::newRow("bad user") << QStringList{"--user", "abc"} << "操作员编号“abc”无效" << "" << 0;
    QTest::newRow("unknown option") << QStringList{"--drop"} << "未知的选项：--drop" << "" << 0;
    // An empty value is a different error from a missing one, and a value of blanks counts as
    // empty too.
    QTest::newRow("empty database") << QStringList{"--db", "", "--user", "1", "--call", "M"} << "选项 --db 的取值为空" << "" << 0;
    QTest::newRow("blank database") << QStringList{"--db= "} << "--db 的取值为空" << "" << 0;
}

void tst_HostRace::options()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(QString, call);
    QFETCH(int, user);
    const HostOptions o = ParseHostOptions(QStringList{"kvhost"} + args);
    if (error.isEmpty()) {
        QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
        QCOMPARE(o.call, call);
        QCOMPARE(o.user, user);
    } else {
        QVERIFY2(o.error.contains(error), qPrintable(o.error));
    }
    if (args.contains("--params=<a b=\"=\"/>"))
        QCOMPARE(o.params, QString("<a b=\"=\"/>"));
}

// Follows one operator's commands through RunHostCall and checks exit status, output and error
// text together. Later steps build on earlier ones, such as the id printed by the first add.
void tst_HostRace::callExitStatus()
{
    HostFixture f(2);
    // Runs a command line in-process against the fixture's database. Given strings are
    // overwritten, so text from an earlier run can't satisfy a later check; a string not passed
    // keeps its old content.
    auto run = [&](QStringList args, QString* out = nullptr, QString* err = nullptr) {
        QString o, e;
        QTextStream so(&o), se(&e);
        const int code = RunHostCall(ParseHostOptions(QStringList{"kvhost", "--db", f.DatabasePath()} + args), so, se);
        so.flush();
        se.flush();
        if (out) *out = o;
        if (err) *err = e;
        return code;
    };
    QString out, err;
    QCOMPARE(run({"--user", "1", "--call", "Add_SUBINTR_Item", "--params", HostFixture::SaveMessage(0, true)}, &out, &err), int(ExitOk));
    QVERIFY(err.isEmpty());
    const int id = out.trimmed().toInt();
    QVERIFY(id > 0);
    QCOMPARE(f.State(id), int(StateAdded));

    QCOMPARE(run({"--user", "1", "--call", "Get_SUBINTR_List", "--params", "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>"}, &out), int(ExitOk));
    RecordsetPtr rs = HostFixture::Rows(out);
    QVERIFY(rs);
    QCOMPARE(rs->RecordCount(), 1);

    QCOMPARE(run({"--user", "1", "--call", "Verify_SUBINTR_Item", "--params", HostFixture::Key("Params", id, 5)}, &out, &err), int(ExitRefused));
    QVERIFY(out.isEmpty());
    QVERIFY(err.contains("复核权限"));
    // Mistakes in the command are usage errors (2), never business refusals (1).
    const struct { QStringList args; const char* says; } usage[] = {
        {{"--call", "No_Such_Method", "--params", "<a/>"}, "未知的业务方法"},
        {{"--call", "Get_SUBINTR_List", "--params", "<param ztbh="}, "参数文本无法读取"},
        {{"--call", "Get_SUBINTR_List"}, "需要用 --params"},
        {{"--call", "Verify_SUBINTR_Item", "--params", "  "}, "需要用 --params"},
    };
    for (const auto& u : usage) {
        QCOMPARE(run(QStringList{"--user", "1"} + u.args, &out, &err), int(ExitUsage));
        QVERIFY2(err.contains(QString::fromUtf8(u.says)), qPrintable(err));
    }
    // This method is accepted without --params, unlike Get_SUBINTR_List above.
    QCOMPARE(run({"--user", "1", "--call", "Get_TAXss_List"}, &out, &err), int(ExitOk));

    QCOMPARE(run({"--user", "42", "--call", "Get_TAXss_List", "--params", ""}, &out, &err), int(ExitUsage));
    QVERIFY(err.contains("操作员 42 不存在"));
    // Naming an operator is not enough: without his password nothing is answered or changed.
    const int settings = f.Count("subintr");
    for (const QByteArray& password : {QByteArray("wrong"), QByteArray()}) {
        qputenv(kPasswordVariable, password);
        QCOMPARE(run({"--user", "1", "--call", "Add_SUBINTR_Item", "--params",
                      HostFixture::SaveMessage(0, true, {{"jgid", "D1"}})}, &out, &err), int(ExitUsage));
        QVERIFY(out.isEmpty());
        QVERIFY2(err.contains("密码不正确（密码由环境变量 KVHOST_PASSWORD 给出）"), qPrintable(err));
        QCOMPARE(f.Count("subintr"), settings);
    }
    // Restored because later calls here must log in again.
    qputenv(kPasswordVariable, "secret-1");
    QCOMPARE(run({"--call", "Get_TAXss_List"}, &out, &err), int(ExitUsage));
    QVERIFY(err.contains("用法"));
    QTemporaryDir dir;
    // A plain file where a directory would be needed makes "file/db.sqlite" a path that cannot
    // exist.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Separate streams for direct calls, since run() always adds the fixture's own --db.
    QString o, e;
    QTextStream so(&o), se(&e);
    // A database path below a plain file, or a file named with --db that does not exist, is
    // unavailable: status 3, and nothing is created.
    for (const QString& missing : {dir.filePath("file/db.sqlite"), dir.filePath("typo.sqlite")}) {
        // The stream appends to e, so it is cleared to keep the previous path's message out of
        // this check.
        e.clear();
        QCOMPARE(RunHostCall(ParseHostOptions({"kvhost", "--db", missing, "--user", "1", "--call", "Get_TAXss_List"}), so, se),
                 int(ExitDatabase));
        se.flush();
        QVERIFY2(e.contains("不存在") && e.contains(missing), qPrintable(e));
        QVERIFY(!QFile::exists(missing));
    }

    // A file that is not a database is an open failure, not a refusal, and stays untouched.
    QFile junk(dir.filePath("junk.sqlite"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    e.clear();
    QCOMPARE(RunHostCall(ParseHostOptions({"kvhost", "--db", junk.fileName(), "--user", "1",
                                           "--call", "Get_TAXss_List"}), so, se), int(ExitDatabase));
    se.flush();
    QVERIFY2(e.contains(junk.fileName()) && e.contains("SQLite：file is not a database"), qPrintable(e));
    // An unchanged size shows that no database was written over the junk.
    QCOMPARE(QFileInfo(junk.fileName()).size(), 4096);

    // A statement failing under an answered log-in is the database's failure too.
    TestDatabase::FailHistoryInserts(f.Service().Database(), "disk full");
    // Must stay last on this database, as history inserts fail from here on. The log-in still
    // succeeds, so the failure comes from the add itself and must give status 3, not a refusal.
    QCOMPARE(run({"--user", "1", "--call", "Add_SUBINTR_Item", "--params", HostFixture::SaveMessage(0, true, {{"jgid", "D2"}})},
                 &out, &err), int(ExitDatabase));
    QVERIFY2(err.contains("数据库操作失败") && err.contains("disk full") && err.contains(f.DatabasePath()), qPrintable(err));
}

// The moc include has to follow because the Q_OBJECT class is defined in this source file rather
// than in a header.
KV_TEST_MAIN(tst_HostRace)
#include "tst_hostrace.moc"

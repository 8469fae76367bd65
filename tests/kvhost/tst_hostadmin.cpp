// Administration of operators, rights and the verification mode, in the service and from the
// command line: who may do it, what it refuses, and the history row every change leaves.
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <sys/stat.h>

#include "BusinessError.h"
#include "HostAdminCommand.h"
#include "HostCommandLine.h"
#include "HostFixture.h"
#include "InterestSettings.h"
#include "OperatorAdministration.h"
#include "PasswordHash.h"

namespace {

// Exercises operator administration by two routes: direct calls on the service's
// OperatorAdministration, and command lines run in-process through RunHostAdmin and RunHostCall,
// with one test starting the built program. A test that needs a database builds its own fixture or
// temporary directory, so rows do not carry over between tests. The password environment variables
// are shared by the whole process and have to be cleared after a test. Refusals arrive as
// BusinessError text or as an exit code with error output, and effects are read back through the
// service or by SQL.
const int kAdmin = 9, kSupervisor = 3, kMaker = 1;

// The fixture's operators plus administrator 9 (password "admin-pass-9"), who holds no book
// rights himself.
void addAdministrator(HostFixture& f)
{
    // Hashed once per process and reused by later fixtures. The row is inserted directly, not
    // through AddOperator, so it leaves no history entry and tests can expect a history count of 0
    // afterwards.
    static const QString hash = PasswordHash::Hash("admin-pass-9");
    f.Service().Database().Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_admin) VALUES (9, '管理员', ?, 1)", {hash});
}

// The refusal of an administration step, or an empty text when it went through.
template <typename Step>
QString refusal(Step step)
{
    // Only BusinessError becomes text; another exception type leaves the helper and fails the
    // test. A step's return value is dropped, so steps that return something can be passed as
    // well.
    try {
        step();
    } catch (const BusinessError& e) {
        return e.Message();
    }
    return QString();
}

// Counts history rows whose method matches a LIKE pattern. Without an action the pattern covers
// the administration entries; a full method name narrows it to that one kind. The underscore in
// LIKE matches one arbitrary character, which the method names used here satisfy.
int historyCount(HostFixture& f, const QString& action = QString())
{
    return f.Service().Database().Scalar("SELECT COUNT(*) FROM history WHERE vc_method LIKE ?",
                                         {action.isEmpty() ? QString("Admin_%") : action}).toInt();
}

struct CommandResult {
    int code = 0;
    QString out, err;
};

// Runs one administration command line in-process; typed holds what the terminal would answer
// (none: no terminal).
CommandResult command(const QStringList& args, const QStringList& typed = {}, bool terminal = false)
{
    CommandResult r;
    QTextStream out(&r.out), err(&r.err);
    QStringList answers = typed;
    // Hands out the typed answers in order, removing each one, so the list must follow the order
    // of the prompts: old password first where one is asked, then the new one twice. Without a
    // terminal, or once the answers run out, it returns nullopt.
    const SecretPrompt prompt = [&](const QString&) -> std::optional<QString> {
        if (!terminal || answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    // The program name goes in front because the parser is given a full argument list, as main
    // would receive it.
    r.code = RunHostAdmin(ParseHostOptions(QStringList{"kvhost"} + args), out, err, prompt);
    out.flush();
    err.flush();
    return r;
}

// The counterpart of command() for business calls. It passes no prompt, so a test puts the
// password into kPasswordVariable before using it.
CommandResult call(const QStringList& args)
{
    CommandResult r;
    QTextStream out(&r.out), err(&r.err);
    r.code = RunHostCall(ParseHostOptions(QStringList{"kvhost"} + args), out, err);
    out.flush();
    err.flush();
    return r;
}

// Keeps only the nine permission bits, so a regular file with mode 0100600 gives 0600. A failed
// stat gives -1, which equals no real mode, so a missing file cannot pass a comparison.
int permissions(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class tst_HostAdmin : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the QStandardPaths locations to separate test directories, away from the
    // user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test runs this after each test function and each data row, also after a failed check.
    // Without it a password left in the environment would let initDatabaseRefusals find a variable
    // where it expects none.
    void cleanup()
    {
        qunsetenv(kPasswordVariable);
        qunsetenv(kNewPasswordVariable);
    }
    void onlyAdministratorsAdminister();
    void operatorsComeAndGo();
    void rightsPerBook();
    void nobodyAdministersHimself();
    void passwordRules_data();
    void passwordRules();
    void resetEndsTheWait();
    void changeOwnPassword();
    void verificationMode();
    void initDatabase();
    void initDatabaseRefusals();
    void initDatabaseAsAProgram();
    void commandLineAdministration();
    void commandLineOptions_data();
    void commandLineOptions();
};

void tst_HostAdmin::onlyAdministratorsAdminister()
{
    HostFixture f(2);
    addAdministrator(f);
    OperatorAdministration& a = f.Service().Administration();
    // Flattens the operators table into one string, so a single comparison notices an added row or
    // a changed name, active flag or administrator flag. The active administrator, for example,
    // contributes "9管理员11,".
    auto operators = [&] {
        QString all;
        for (QSqlQuery q = f.Service().Database().Run("SELECT l_id || vc_name || l_active || l_admin FROM operators ORDER BY l_id"); q.next();)
            all += q.value(0).toString() + ',';
        return all;
    };
    const QString before = operators();
    // The supervisor is a valid, active operator without the administrator flag, so that flag is
    // what decides here. Rights() only reads, yet it is refused like the changes. std::function
    // lets steps with different return types share one list.
    const QList<std::function<void()>> steps{
        [&] { a.AddOperator(kSupervisor, 0, "新人", "long-enough-1", false); },
        [&] { a.SetActive(kSupervisor, kMaker, false); },
        [&] { a.ResetPassword(kSupervisor, kMaker, "long-enough-1"); },
        [&] { a.SetAdministrator(kSupervisor, kMaker, true); },
        [&] { a.SetBookGrant(kSupervisor, kMaker, 5, 7); },
        [&] { a.SetVerifyMode(kSupervisor, 3); },
        [&] { a.Rights(kSupervisor, kMaker); },
    };
    for (const auto& step : steps)
        QCOMPARE(refusal(step), QString("只有系统管理员才能管理操作员、权限和复核方式"));
    QCOMPARE(operators(), before);
    // The refused step asked for mode 3; the mode is still the 2 the fixture started with.
    QCOMPARE(f.Service().Settings().VerifyMode(), 2);
    QCOMPARE(historyCount(f), 0);
    // A disabled administrator is no administrator.
    f.Service().Database().Run("UPDATE operators SET l_active = 0 WHERE l_id = 9");
    QVERIFY(refusal([&] { a.SetVerifyMode(kAdmin, 3); }).contains("只有系统管理员"));
}

void tst_HostAdmin::operatorsComeAndGo()
{
    HostFixture f(2);
    addAdministrator(f);
    OperatorAdministration& a = f.Service().Administration();
    // Id 0 leaves the number to the service, which picks 10 here because 9 is taken by the
    // administrator.
    const int id = a.AddOperator(kAdmin, 0, "  新制单员 ", "new-maker-pw", false);
    QCOMPARE(id, 10);
    QVERIFY(f.Service().LogIn(id, "new-maker-pw"));
    QVERIFY(f.Service().Operators().Books(id).isEmpty()); // no rights until given
    QVERIFY(refusal([&] { a.AddOperator(kAdmin, id, "重复", "new-maker-pw", false); }).contains("操作员编号 10 已被使用"));
    QVERIFY(refusal([&] { a.AddOperator(kAdmin, 0, " ", "new-maker-pw", false); }).contains("请输入操作员名称"));
    // 101 characters is one more than the limit, so this checks the boundary itself.
    QVERIFY(refusal([&] { a.AddOperator(kAdmin, 0, QString(101, 'x'), "new-maker-pw", false); }).contains("不能超过 100 个字符"));

    QCOMPARE(refusal([&] { a.SetActive(kAdmin, id, false); }), QString());
    QString why;
    // The log-in text names all three possible causes together, so it does not tell which of them
    // applied.
    QVERIFY(!f.Service().LogIn(id, "new-maker-pw", &why));
    QCOMPARE(why, QString("操作员不存在、已停用或密码不正确"));
    // Disabling an operator who is already disabled is refused rather than quietly accepted, so it
    // adds no second history row.
    QVERIFY(refusal([&] { a.SetActive(kAdmin, id, false); }).contains("已经停用"));
    QCOMPARE(refusal([&] { a.SetActive(kAdmin, id, true); }), QString());
    QVERIFY(f.Service().LogIn(id, "new-maker-pw"));

    QCOMPARE(refusal([&] { a.SetAdministrator(kAdmin, id, true); }), QString());
    QVERIFY(f.Service().Operators().IsAdministrator(id));
    QVERIFY(refusal([&] { a.SetAdministrator(kAdmin, 42, true); }).contains("操作员 42 不存在"));

    // Every change is in the history, with the operator it concerns and never a password.
    QSqlQuery q = f.Service().Database().Run("SELECT l_operator, vc_method, vc_before, vc_after FROM history ORDER BY l_seq");
    QStringList methods;
    while (q.next()) {
        QCOMPARE(q.value(0).toInt(), kAdmin);
        methods << q.value(1).toString();
        QVERIFY(q.value(3).toString().contains("\"operator\":10"));
        const QString texts = q.value(2).toString() + q.value(3).toString();
        // Both the typed password and the text of an Argon2 hash are looked for, in the state
        // before and the state after the change.
        QVERIFY(!texts.contains("new-maker-pw") && !texts.contains("argon2"));
    }
    // The query reads the whole table, so this exact list also proves that the log-ins and the
    // refused steps (duplicate id, blank or overlong name, second disable, unknown operator 42)
    // leave no row.
    QCOMPARE(methods, QStringList({"Admin_AddOperator", "Admin_DisableOperator", "Admin_EnableOperator",
                                   "Admin_SetAdministrator"}));
}

void tst_HostAdmin::rightsPerBook()
{
    HostFixture f(2);
    addAdministrator(f);
    OperatorAdministration& a = f.Service().Administration();
    // The maker cannot see book 6; given maintain and verify on it, he sees and uses it.
    QCOMPARE(f.Service().Operators().BookGrant(kMaker, 6), -1);
    // The grant is a sum of bits: 1 maintain, 2 delete, 4 verify. Maintain plus verify is
    // therefore 1 + 4 = 5.
    QCOMPARE(refusal([&] { a.SetBookGrant(kAdmin, kMaker, 6, 5); }), QString());
    QCOMPARE(f.Service().Operators().BookGrant(kMaker, 6), 5);
    QVERIFY(f.Call(kMaker, "Add_SUBINTR_Item", HostFixture::SaveMessage(0, true, {{"ztbh", "6"}})).ok());
    const QList<BookRights> rights = a.Rights(kAdmin, kMaker);
    // The list is ordered by book: first book 5 with the maker's existing 3 (maintain and delete),
    // then book 6 with the new 5.
    QCOMPARE(rights.size(), 2);
    QCOMPARE(rights[0].grant, 3);
    QCOMPARE(rights[1].grant, 5);
    QCOMPARE(rights[1].name, QString("基金六号"));
    // Taking the entry away makes the book invisible again.
    QCOMPARE(refusal([&] { a.SetBookGrant(kAdmin, kMaker, 6, -1); }), QString());
    QVERIFY(f.Call(kMaker, "GetZTMC_List_Trade", "<param ZTBH=\"6\"/>").error.contains("不存在或您没有该账套的权限"));
    // The three bits add up to 7 at most, so 8 is the first value above the range.
    QVERIFY(refusal([&] { a.SetBookGrant(kAdmin, kMaker, 6, 8); }).contains("权限值 8 无效"));
    QVERIFY(refusal([&] { a.SetBookGrant(kAdmin, kMaker, 99, 1); }).contains("账套 99 不存在"));
    // Two successful changes give two rows: from -1 to 5, then back to -1. The final check that no
    // row follows shows that the invalid value and the unknown book were not recorded.
    QSqlQuery q = f.Service().Database().Run("SELECT l_ztbh, vc_before, vc_after FROM history WHERE vc_method = 'Admin_SetBookGrant' ORDER BY l_seq");
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 6);
    QVERIFY(q.value(1).toString().contains("\"grant\":-1"));
    QVERIFY(q.value(2).toString().contains("\"grant\":5"));
    QVERIFY(q.next());
    QVERIFY(q.value(2).toString().contains("\"grant\":-1"));
    QVERIFY(!q.next());
}

void tst_HostAdmin::nobodyAdministersHimself()
{
    // An administrator cannot give himself book rights or take away his own flag or access:
    // another administrator has to.
    HostFixture f(2);
    addAdministrator(f);
    OperatorAdministration& a = f.Service().Administration();
    QVERIFY(refusal([&] { a.SetBookGrant(kAdmin, kAdmin, 5, 7); }).contains("不能修改自己的账套权限"));
    QVERIFY(refusal([&] { a.SetAdministrator(kAdmin, kAdmin, false); }).contains("不能更改自己的管理员身份"));
    QVERIFY(refusal([&] { a.SetActive(kAdmin, kAdmin, false); }).contains("不能停用或启用自己"));
    // A reset of his own password would skip the old one.
    QCOMPARE(refusal([&] { a.ResetPassword(kAdmin, kAdmin, "taken-over-1"); }),
             QString("不能重置自己的密码，请用“修改密码”（需要输入原密码）"));
    // The old password still logs him in, so the refused reset did not touch the stored hash.
    QVERIFY(f.Service().LogIn(kAdmin, "admin-pass-9"));
    QCOMPARE(f.Service().Operators().BookGrant(kAdmin, 5), -1);
    QCOMPARE(historyCount(f), 0);
}

// Each row breaks one rule and respects the length limits unless length is its subject. "abc1234"
// has 7 characters and the long one 129, each one past its limit. "x制单员12345" has 9, so only the
// operator's name inside it can be the reason.
void tst_HostAdmin::passwordRules_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    QTest::newRow("short") << "abc1234" << "密码至少需要 8 个字符";
    QTest::newRow("empty") << "" << "至少需要 8 个字符";
    QTest::newRow("long") << QString(129, 'x') << "不能超过 128 个字符";
    QTest::newRow("the name") << "x制单员12345" << "不能含有操作员名称";
    QTest::newRow("control character") << QString("abcd\tefgh") << "控制字符";
}

void tst_HostAdmin::passwordRules()
{
    QFETCH(QString, password);
    QFETCH(QString, reason);
    HostFixture f(2);
    addAdministrator(f);
    // The stored hash is read before and after the refused reset; it must be the same text, which
    // shows that the check comes before the write.
    const QString hash = f.Service().Database().Scalar("SELECT vc_hash FROM operators WHERE l_id = 1").toString();
    const QString why = refusal([&] { f.Service().Administration().ResetPassword(kAdmin, kMaker, password); });
    QVERIFY2(why.contains(reason), qPrintable(why));
    QCOMPARE(f.Service().Database().Scalar("SELECT vc_hash FROM operators WHERE l_id = 1").toString(), hash);
    // The number is given explicitly because the rule compares the password with it. "pw-123456"
    // is 9 characters long, so length is not the reason. Short numbers are not banned this way:
    // other tests accept "newcomer-11" for operator 11.
    QVERIFY(refusal([&] { f.Service().Administration().AddOperator(kAdmin, 123456, "某人", "pw-123456", false); })
                .contains("不能含有操作员编号"));
}

void tst_HostAdmin::resetEndsTheWait()
{
    HostFixture f(2);
    addAdministrator(f);
    // Five wrong guesses start a waiting time, during which even the correct password is turned
    // away.
    for (int i = 0; i < 5; ++i)
        QVERIFY(!f.Service().LogIn(kMaker, "guess"));
    QString why;
    QVERIFY(!f.Service().LogIn(kMaker, "secret-1", &why));
    QVERIFY(why.contains("秒后再试"));
    QCOMPARE(refusal([&] { f.Service().Administration().ResetPassword(kAdmin, kMaker, "fresh-pass-1"); }), QString());
    // The old password is dead after the reset. That the wait is over shows further down, where
    // the new password fails with PasswordChange and not with the waiting text.
    QVERIFY(!f.Service().LogIn(kMaker, "secret-1", &why));
    const QString after = f.Service().Database().Scalar("SELECT vc_after FROM history WHERE vc_method = 'Admin_ResetPassword'").toString();
    QVERIFY(after.contains("已重置") && !after.contains("fresh"));

    // The administrator knows the password he set: it lets the operator in only to choose his
    // own, which cannot be the one he was given.
    QVERIFY(!f.Service().LogIn(kMaker, "fresh-pass-1", &why));
    QCOMPARE(f.Service().LastFailure(), HostService::Failure::PasswordChange);
    QCOMPARE(why, QString("您的密码已由系统管理员重置，须先设定自己的新密码才能登录"));
    // The right password was given, but no session begins: the current user stays 0 and a business
    // method returns -1.
    QCOMPARE(f.Service().CurrentUserID(), 0);
    QString result, error;
    QCOMPARE(f.Service().BusinessMethod("Get_TAXss_List", "", result, error, true), -1);
    QVERIFY(refusal([&] { f.Service().Administration().ChangeOwnPassword(kMaker, "fresh-pass-1", "fresh-pass-1"); })
                .contains("不能与原密码相同"));
    QVERIFY(!f.Service().LogIn(kMaker, "fresh-pass-1"));
    // The change works although nobody is logged in, and it has to, since the operator cannot log
    // in before making it. The old password passed here is his proof of identity.
    QCOMPARE(refusal([&] { f.Service().Administration().ChangeOwnPassword(kMaker, "fresh-pass-1", "own-choice-1"); }), QString());
    QVERIFY(f.Service().LogIn(kMaker, "own-choice-1"));
    QCOMPARE(f.Service().CurrentUserID(), kMaker);
    QVERIFY(!f.Service().LogIn(kMaker, "fresh-pass-1"));
}

void tst_HostAdmin::changeOwnPassword()
{
    HostFixture f(2);
    OperatorAdministration& a = f.Service().Administration();
    QVERIFY(refusal([&] { a.ChangeOwnPassword(kMaker, "wrong-old", "another-1"); }).contains("原密码不正确"));
    // A wrong old password is counted in l_failures, so a failed change leaves a trace on the
    // operator's row.
    QCOMPARE(f.Service().Database().Scalar("SELECT l_failures FROM operators WHERE l_id = 1").toInt(), 1);
    QVERIFY(refusal([&] { a.ChangeOwnPassword(kMaker, "secret-1", "secret-1"); }).contains("不能与原密码相同"));
    QVERIFY(refusal([&] { a.ChangeOwnPassword(kMaker, "secret-1", "short"); }).contains("至少需要 8 个字符"));
    QCOMPARE(refusal([&] { a.ChangeOwnPassword(kMaker, "secret-1", "another-1"); }), QString());
    QVERIFY(f.Service().LogIn(kMaker, "another-1"));
    QVERIFY(!f.Service().LogIn(kMaker, "secret-1"));
    // No administrator was added to this fixture: an operator changes his own password without
    // one. The three refused attempts before it left no history row.
    QCOMPARE(historyCount(f, "Admin_ChangeOwnPassword"), 1);
}

void tst_HostAdmin::verificationMode()
{
    HostFixture f(2);
    addAdministrator(f);
    OperatorAdministration& a = f.Service().Administration();
    QCOMPARE(refusal([&] { a.SetVerifyMode(kAdmin, 3); }), QString());
    QCOMPARE(f.Service().Settings().VerifyMode(), 3);
    QVERIFY(refusal([&] { a.SetVerifyMode(kAdmin, 0); }).contains("复核方式 0 无效"));
    // A database without the parameter gets it.
    f.Service().Database().Run("DELETE FROM sys_params");
    QCOMPARE(refusal([&] { a.SetVerifyMode(kAdmin, 1); }), QString());
    QCOMPARE(f.Service().Settings().VerifyMode(), 1);
    // The first row goes from 2 to 3. The refused mode 0 leaves nothing in between, so the next
    // row belongs to the change after the parameter was deleted; its before text is NULL because
    // there was no old value.
    QSqlQuery q = f.Service().Database().Run("SELECT vc_before, vc_after FROM history WHERE vc_method = 'Admin_SetVerifyMode' ORDER BY l_seq");
    QVERIFY(q.next());
    QVERIFY(q.value(0).toString().contains("\"value\":\"2\""));
    QVERIFY(q.value(1).toString().contains("\"value\":\"3\""));
    QVERIFY(q.next());
    QVERIFY(q.value(0).isNull());
}

void tst_HostAdmin::initDatabase()
{
    QTemporaryDir dir;
    // The directory "prod" does not exist in the fresh temporary directory, so the command has to
    // create it as well as the file.
    const QString path = dir.filePath("prod/accounts.sqlite");
    qputenv(kNewPasswordVariable, "first-admin-1");
    // Without --user the first administrator gets number 1, as the output and the log-in below
    // show.
    const CommandResult r = command({"--init-db", path, "--name", "王管理"});
    QCOMPARE(r.code, int(ExitOk));
    QVERIFY2(r.out.contains("已新建数据库") && r.out.contains("1 王管理"), qPrintable(r.out + r.err));
    // Only the owner may read and write the file, which holds password hashes.
    QCOMPARE(permissions(path), 0600);
    HostService service(path, OpenMode::Existing);
    HostDatabase& db = service.Database();
    // One administrator, no demo data at all.
    QCOMPARE(db.Scalar("SELECT COUNT(*) FROM operators WHERE l_admin = 1").toInt(), 1);
    // A table name cannot be bound as an SQL parameter, so it is put into the text; the names come
    // from this fixed list.
    for (const char* table : {"books", "distributors", "subjects", "subintr", "book_rights", "sys_params"})
        QCOMPARE(db.Scalar(QString("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))).toInt(), 0);
    QVERIFY(service.LogIn(1, "first-admin-1"));
    QCOMPARE(db.Scalar("SELECT vc_method FROM history").toString(), QString("Admin_CreateDatabase"));
    // Without the parameter the service's default applies: no verification.
    QCOMPARE(service.Settings().VerifyMode(), 3);

    // Typed at the terminal, twice.
    qunsetenv(kNewPasswordVariable);
    const QString second = dir.filePath("second.sqlite");
    // --user chooses the administrator's number and --name may be left out. The two answers are
    // the new password and its repetition.
    QCOMPARE(command({"--init-db", second, "--user", "7"}, {"typed-pass-7", "typed-pass-7"}, true).code, int(ExitOk));
    HostService typed(second, OpenMode::Existing);
    QVERIFY(typed.LogIn(7, "typed-pass-7"));
}

void tst_HostAdmin::initDatabaseRefusals()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.sqlite");
    // No terminal and no variable; two different answers; a weak password: nothing is created.
    CommandResult r = command({"--init-db", path});
    QCOMPARE(r.code, int(ExitUsage));
    QVERIFY2(r.err.contains("KVHOST_NEW_PASSWORD"), qPrintable(r.err));
    r = command({"--init-db", path}, {"typed-pass-1", "typed-pass-2"}, true);
    QCOMPARE(r.code, int(ExitUsage));
    QVERIFY(r.err.contains("两次输入的新密码不一致"));
    qputenv(kNewPasswordVariable, "short");
    r = command({"--init-db", path});
    // Exit codes separate two kinds of failure: ExitUsage when no usable password could be
    // obtained, ExitRefused when one was obtained but broke the password rules.
    QCOMPARE(r.code, int(ExitRefused));
    QVERIFY(r.err.contains("至少需要 8 个字符"));
    // Checked after all three failed attempts, so none of them may leave even an empty file
    // behind. The next part also relies on the path still being free.
    QVERIFY(!QFile::exists(path));
    // An existing file is never written over.
    QFile other(path);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("keep me");
    other.close();
    qputenv(kNewPasswordVariable, "first-admin-1");
    r = command({"--init-db", path});
    QVERIFY(r.code != ExitOk);
    QVERIFY(r.err.contains("已经存在，不会覆盖"));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
}

void tst_HostAdmin::initDatabaseAsAProgram()
{
    const QString kvhost = QCoreApplication::applicationDirPath() + "/kvhost";
    // The program is looked for beside the test binary; a build without it skips this test instead
    // of failing it.
    if (!QFile::exists(kvhost))
        QSKIP("kvhost is not built beside the tests");
    QTemporaryDir dir;
    const QString path = dir.filePath("prod.sqlite");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kNewPasswordVariable, "first-admin-1");
    p.setProcessEnvironment(env);
    p.start(kvhost, {"--init-db", path});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    // SQLite keeps recent pages in the -wal file and its index in -shm, so they need the same mode
    // as the database. Both may be gone once the last connection has closed, hence the existence
    // check.
    for (const QString& file : {path, path + "-wal", path + "-shm"})
        if (QFile::exists(file))
            QCOMPARE(permissions(file), 0600);
    // The password is no argument of any kind.
    p.start(kvhost, {"--init-db", dir.filePath("x.sqlite"), "--password", "first-admin-1"});
    QVERIFY(p.waitForFinished(30000));
    // The process object keeps its environment, so the new-password variable is still set and the
    // unknown option alone causes the usage error.
    QCOMPARE(p.exitCode(), int(ExitUsage));
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("未知的选项：--password"));
}

void tst_HostAdmin::commandLineAdministration()
{
    HostFixture f(2);
    addAdministrator(f);
    const QStringList db{"--db", f.DatabasePath()};
    // kPasswordVariable belongs to the operator named by --user and is used to log him in;
    // kNewPasswordVariable supplies the password being assigned, here the one for operator 11.
    qputenv(kPasswordVariable, "admin-pass-9");
    qputenv(kNewPasswordVariable, "newcomer-11");
    CommandResult r = command(db + QStringList{"--user", "9", "--add-operator", "11", "--name", "新来的"});
    QVERIFY2(r.code == ExitOk, qPrintable(r.err));
    r = command(db + QStringList{"--user", "9", "--grant", "11", "--book", "5", "--rights", "3"});
    QVERIFY2(r.code == ExitOk, qPrintable(r.err));
    QVERIFY(r.out.contains("3（维护、删除）"));
    // The command opened the database by its path; reading the result through the fixture's
    // service shows that it was written to the file.
    QCOMPARE(f.Service().Operators().BookGrant(11, 5), 3);
    QCOMPARE(command(db + QStringList{"--user", "9", "--verify-mode", "1"}).code, int(ExitOk));
    QCOMPARE(f.Service().Settings().VerifyMode(), 1);
    r = command(db + QStringList{"--user", "9", "--list-operators"});
    QVERIFY2(r.out.contains("11 新来的") && r.out.contains("账套 5 基金五号：3（维护、删除）") &&
             r.out.contains("9 管理员（系统管理员）"), qPrintable(r.out));
    QCOMPARE(command(db + QStringList{"--user", "9", "--disable-operator", "11"}).code, int(ExitOk));
    QCOMPARE(command(db + QStringList{"--user", "9", "--enable-operator", "11"}).code, int(ExitOk));
    qputenv(kNewPasswordVariable, "reset-pass-11");
    r = command(db + QStringList{"--user", "9", "--reset-password", "11"});
    QCOMPARE(r.code, int(ExitOk));
    QVERIFY2(r.out.contains("下次登录时须先设定自己的新密码"), qPrintable(r.out));
    // Until he has chosen his own password, the reset one opens neither a call nor anything else.
    qputenv(kPasswordVariable, "reset-pass-11");
    // Both routes are tried, a business call and an administration action, because each has its
    // own entry function. Either one must stop with ExitUsage and print nothing on standard
    // output.
    for (const QStringList& args : {QStringList{"--call", "Get_DatabaseDate"}, QStringList{"--list-operators"}}) {
        r = args.first() == "--call" ? call(db + QStringList{"--user", "11"} + args) : command(db + QStringList{"--user", "11"} + args);
        QCOMPARE(r.code, int(ExitUsage));
        QVERIFY2(r.err.contains("操作员 11：您的密码已由系统管理员重置，须先设定自己的新密码才能登录；请先运行 kvhost --user 11 --change-password"),
                 qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
    // The loop left operator 11's password in the variable, so the administrator's has to be put
    // back before he acts again.
    qputenv(kPasswordVariable, "admin-pass-9");
    QCOMPARE(command(db + QStringList{"--user", "9", "--grant-admin", "11"}).code, int(ExitOk));
    QCOMPARE(command(db + QStringList{"--user", "9", "--revoke-admin", "11"}).code, int(ExitOk));
    // Eight successful changes: add, grant, verification mode, disable, enable, reset, grant
    // administrator and revoke administrator. Listing operators and the two rejected log-ins add
    // none.
    QCOMPARE(historyCount(f), 8);

    // Refused by the rules: 1; not logged in: 2.
    r = command(db + QStringList{"--user", "9", "--grant", "9", "--book", "5", "--rights", "7"});
    QCOMPARE(r.code, int(ExitRefused));
    QVERIFY(r.err.contains("不能修改自己的账套权限"));
    r = command(db + QStringList{"--user", "9", "--grant", "11", "--book", "5", "--rights", "9"});
    // Rights of 9 lie above the maximum of 7 and end as a usage error, unlike the valid 7 before
    // it, which a rule refuses.
    QCOMPARE(r.code, int(ExitUsage));
    qputenv(kPasswordVariable, "secret-1");
    r = command(db + QStringList{"--user", "1", "--verify-mode", "3"});
    // The maker's password is right, so he is logged in and then refused for lacking the flag. The
    // wrong password further down never gets that far and ends with ExitUsage.
    QCOMPARE(r.code, int(ExitRefused));
    QVERIFY(r.err.contains("只有系统管理员"));
    qputenv(kPasswordVariable, "wrong");
    r = command(db + QStringList{"--user", "9", "--verify-mode", "3"});
    QCOMPARE(r.code, int(ExitUsage));
    QVERIFY(r.err.contains("密码不正确"));
    // Still the 1 set earlier in this test: neither attempt to set mode 3 got through.
    QCOMPARE(f.Service().Settings().VerifyMode(), 1);

    // Any operator changes his own password; the old one typed at the terminal, the new one twice.
    qunsetenv(kPasswordVariable);
    qunsetenv(kNewPasswordVariable);
    // The answers follow the prompts: the old password, the new one and its repetition. Operator
    // 11 has lost the administrator flag again by now, so this is an ordinary operator's change.
    r = command(db + QStringList{"--user", "11", "--change-password"}, {"reset-pass-11", "changed-11", "changed-11"}, true);
    QVERIFY2(r.code == ExitOk, qPrintable(r.err));
    QVERIFY(f.Service().LogIn(11, "changed-11"));
    qputenv(kPasswordVariable, "changed-11");
    // The same call was rejected while the reset password was in force; with a password of his own
    // it succeeds.
    QCOMPARE(call(db + QStringList{"--user", "11", "--call", "Get_DatabaseDate"}).code, int(ExitOk));
    qunsetenv(kPasswordVariable);
    // Neither a variable nor a terminal can supply the old password now, so the error names the
    // variable to set.
    r = command(db + QStringList{"--user", "11", "--change-password"});
    QCOMPARE(r.code, int(ExitUsage));
    QVERIFY(r.err.contains("KVHOST_PASSWORD"));
}

// Each row pairs a faulty command line with a part of the message it must produce. Together they
// cover missing companions, conflicting actions, stray options and bad values.
void tst_HostAdmin::commandLineOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::newRow("grant without book") << QStringList{"--user", "9", "--grant", "1", "--rights", "3"} << "--grant 需要用 --book";
    QTest::newRow("two actions") << QStringList{"--user", "9", "--grant-admin", "1", "--revoke-admin", "1"} << "一次只能做一项管理操作";
    QTest::newRow("action and call") << QStringList{"--user", "9", "--list-operators", "--call", "M"} << "每次只能用一项";
    QTest::newRow("init with db") << QStringList{"--db", "a", "--init-db", "b"} << "不能再用 --db";
    QTest::newRow("empty init") << QStringList{"--init-db", ""} << "--init-db 的取值为空";
    QTest::newRow("action without user") << QStringList{"--verify-mode", "2"} << "需要用 --user";
    QTest::newRow("add without name") << QStringList{"--user", "9", "--add-operator", "5"} << "--name";
    QTest::newRow("stray name") << QStringList{"--user", "9", "--list-operators", "--name", "x"} << "只能与相应的管理操作一起使用";
    QTest::newRow("bad operator") << QStringList{"--user", "9", "--disable-operator", "x"} << "操作员编号“x”无效";
    // The value is a full-width digit two. Unicode counts it as a digit, but only the plain ASCII
    // form is accepted as a mode.
    QTest::newRow("bad mode") << QStringList{"--user", "9", "--verify-mode", "２"} << "--verify-mode 的取值“２”无效";
}

void tst_HostAdmin::commandLineOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    const HostOptions o = ParseHostOptions(QStringList{"kvhost"} + args);
    // The parser reports a fault in the error field of its result. The same arguments are then run
    // as a command, which must turn that error into ExitUsage.
    QVERIFY2(o.error.contains(error), qPrintable(o.error));
    QCOMPARE(command(args).code, int(ExitUsage));
}

// The moc file is included after the class because a Q_OBJECT class defined in a .cpp file needs
// its generated code compiled in the same unit.
QTEST_MAIN(tst_HostAdmin)
#include "tst_hostadmin.moc"

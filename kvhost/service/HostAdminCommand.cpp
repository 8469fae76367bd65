/*
 * Creates a database with its first administrator, or logs an operator in and carries out one
 * administrative action. RunHostAdmin picks the path by whether initDb is set and turns the
 * exceptions of both paths into a message and an exit status. Secrets are obtained through
 * currentPassword and newPassword, which look at the environment first and then call the
 * SecretPrompt they are given, so another prompt can stand in for the terminal. The actions
 * themselves go through OperatorAdministration, with the logged-in operator's number as the first
 * argument.
 */
#include "HostAdminCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "HostService.h"
#include "OperatorAdministration.h"
#include "OperatorDirectory.h"

namespace {

// A usage or log-in problem: exit status 2.
class UsageError : public std::runtime_error {
public:
    // The base class gets a UTF-8 copy for what(); text keeps the QString that RunHostAdmin
    // prints.
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// Echo is off for exactly as long as the answer is typed.
class NoEcho {
public:
    NoEcho()
    {
        // Fails when standard input is not a terminal; m_ok then keeps the destructor from writing
        // back settings that were never read.
        m_ok = tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_ok) {
            termios quiet = m_saved;
            // Clears the echo bit alone, so line editing such as backspace still works while the
            // secret is typed.
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH also discards input typed before the prompt, so that it does not become
            // part of the answer.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~NoEcho()
    {
        if (m_ok)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    // A copy would restore the terminal a second time, perhaps while another prompt is running.
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;

private:
    termios m_saved {};
    bool m_ok = false;
};

// A variable that is set wins even when its value is empty, and the prompt is then not called.
// Without a variable and without a terminal the command ends as a usage error.
QString currentPassword(const SecretPrompt& prompt, int user)
{
    if (qEnvironmentVariableIsSet(kPasswordVariable))
        return qEnvironmentVariable(kPasswordVariable);
    const std::optional<QString> typed = prompt(QString("操作员 %1 的密码：").arg(user));
    if (!typed)
        throw UsageError(QString("请在终端输入操作员 %1 的密码，或用环境变量 %2 给出").arg(user).arg(QString::fromLatin1(kPasswordVariable)));
    return *typed;
}

// A value from the environment is taken as it is; a typed one must be entered twice. Callers
// obtain it before the administration call starts, so a mismatch stops the action before that
// call.
QString newPassword(const SecretPrompt& prompt, const QString& whose)
{
    if (qEnvironmentVariableIsSet(kNewPasswordVariable))
        return qEnvironmentVariable(kNewPasswordVariable);
    const std::optional<QString> first = prompt(QString("%1的新密码：").arg(whose));
    if (!first)
        throw UsageError(QString("请在终端输入%1的新密码，或用环境变量 %2 给出").arg(whose, QString::fromLatin1(kNewPasswordVariable)));
    const std::optional<QString> second = prompt("再输入一次新密码：");
    if (!second || *second != *first)
        throw UsageError("两次输入的新密码不一致，未做任何改动");
    return *first;
}

// Spells out the bit sum for messages: 5 gives the words for maintain and verify, 0 means view
// only, and a negative grant means the book is not visible.
QString grantText(int grant)
{
    if (grant < 0)
        return "不可见";
    QStringList bits;
    if (grant & GrantMaintain) bits << "维护";
    if (grant & GrantDelete) bits << "删除";
    if (grant & GrantVerify) bits << "复核";
    return QString("%1（%2）").arg(grant).arg(bits.isEmpty() ? QString("只查看") : bits.join("、"));
}

int initDatabase(const HostOptions& o, QTextStream& out, const SecretPrompt& prompt)
{
    if (QFileInfo::exists(o.initDb))
        throw UsageError(QString("数据库文件 %1 已经存在，不会覆盖").arg(o.initDb));
    const int id = o.user > 0 ? o.user : 1;
    const QString name = o.name.trimmed().isEmpty() ? QStringLiteral("系统管理员") : o.name.trimmed();
    const QString password = newPassword(prompt, QString("管理员 %1 %2").arg(id).arg(name));
    // Refused before the file exists, so that a weak password leaves nothing behind.
    const QString problem = OperatorDirectory::PasswordProblem(password, id, name);
    if (!problem.isEmpty())
        throw BusinessError(problem);
    // Set once the constructor has succeeded. If opening fails, for instance because the file has
    // appeared since the check above, the handler must not delete a file that this run did not
    // create.
    bool created = false;
    try {
        HostService service(o.initDb, OpenMode::New);
        created = true;
        service.Administration().CreateFirstAdministrator(id, name, password);
    } catch (...) {
        // The service is a local of the try block, so it is already destroyed here and the files
        // are no longer in use by it. The two suffixes are the companion files SQLite keeps in WAL
        // mode.
        if (created)
            for (const QString& suffix : {QString(), QString("-wal"), QString("-shm")})
                QFile::remove(o.initDb + suffix);
        throw;
    }
    out << QString("已新建数据库 %1：系统管理员 %2 %3，没有账套和其他操作员。").arg(o.initDb).arg(id).arg(name) << '\n';
    return ExitOk;
}

int administer(const HostOptions& o, QTextStream& out, const SecretPrompt& prompt)
{
    // Opened before the password is asked for, so an unusable database is reported without making
    // the operator type first.
    HostService service(DatabaseLocation(o), DatabaseOpenMode(o));
    OperatorAdministration& admin = service.Administration();
    const QString password = currentPassword(prompt, o.user);
    QString why;
    // After a reset the password only serves to choose a new one.
    if (!service.LogIn(o.user, password, &why, "命令行管理") &&
        !(service.LastFailure() == HostService::Failure::PasswordChange && o.admin == "change-password"))
        throw UsageError(service.LastFailure() == HostService::Failure::PasswordChange
                             ? QString("操作员 %1：%2；请先运行 kvhost --user %1 --change-password").arg(o.user).arg(why)
                             : QString("操作员 %1：%2").arg(o.user).arg(why));
    const int me = o.user;
    if (o.admin == "change-password") {
        // The password that has just passed the log-in serves as the old one; the new one is
        // requested after the log-in.
        admin.ChangeOwnPassword(me, password, newPassword(prompt, "您"));
        out << QString("操作员 %1 的密码已修改").arg(me) << '\n';
    } else if (o.admin == "add-operator") {
        const int id = admin.AddOperator(me, o.target, o.name, newPassword(prompt, QString("操作员 %1").arg(o.target)),
                                         o.administrator);
        out << QString("已新增操作员 %1 %2%3；请用 --grant 给他账套权限").arg(id).arg(o.name.trimmed())
                   .arg(o.administrator ? "（系统管理员）" : "") << '\n';
    } else if (o.admin == "disable-operator" || o.admin == "enable-operator") {
        const bool enable = o.admin == "enable-operator";
        admin.SetActive(me, o.target, enable);
        out << QString("操作员 %1 已%2").arg(o.target).arg(enable ? "启用" : "停用") << '\n';
    } else if (o.admin == "reset-password") {
        admin.ResetPassword(me, o.target, newPassword(prompt, QString("操作员 %1").arg(o.target)));
        out << QString("操作员 %1 的密码已重置；他下次登录时须先设定自己的新密码").arg(o.target) << '\n';
    } else if (o.admin == "grant-admin" || o.admin == "revoke-admin") {
        const bool grant = o.admin == "grant-admin";
        admin.SetAdministrator(me, o.target, grant);
        out << QString("操作员 %1 已%2系统管理员").arg(o.target).arg(grant ? "成为" : "不再是") << '\n';
    } else if (o.admin == "grant") {
        bool ok = false;
        // For none, ok stays false, so the check below looks at -1 first. A text such as abc gives
        // 0 with ok false and is refused; 8 reads well but exceeds 7, the sum of the three rights.
        const int grant = o.rights.trimmed().compare("none", Qt::CaseInsensitive) == 0 ? -1 : o.rights.toInt(&ok);
        if (grant != -1 && (!ok || grant < 0 || grant > 7))
            throw UsageError(QString("权限“%1”无效，应为 0 至 7（1 维护、2 删除、4 复核之和），或 none").arg(o.rights));
        admin.SetBookGrant(me, o.target, o.book, grant);
        out << QString("操作员 %1 在%2的权限：%3").arg(o.target).arg(BookLabel(service.Database(), o.book), grantText(grant)) << '\n';
    } else if (o.admin == "verify-mode") {
        admin.SetVerifyMode(me, o.mode);
        out << QString("复核方式已设为 %1").arg(o.mode) << '\n';
    } else if (o.admin == "list-operators") {
        for (const OperatorInfo& op : service.Operators().AllOperators()) {
            out << QString("%1 %2%3%4").arg(op.id).arg(op.name).arg(op.active ? "" : "（已停用）")
                       .arg(op.administrator ? "（系统管理员）" : "");
            if (op.failures > 0)
                out << QString("（连续登录失败 %1 次）").arg(op.failures);
            out << '\n';
            // Books the operator cannot see have a negative grant and are left out; a grant of 0
            // is listed as view only.
            for (const BookRights& r : admin.Rights(me, op.id))
                if (r.grant >= 0)
                    out << QString("    账套 %1 %2：%3").arg(r.book).arg(r.name, grantText(r.grant)) << '\n';
        }
    } else {
        // The parser sets no action name that lacks a branch above. This catches an option added
        // there without one here.
        throw UsageError(QString("未知的管理操作：%1").arg(o.admin));
    }
    return ExitOk;
}

} // namespace

// Refuses input that is not a terminal, so piped text is not taken for a password. End of input
// yields an empty text, not a missing value.
std::optional<QString> TerminalSecret(const QString& prompt)
{
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    QTextStream err(stderr);
    err << prompt;
    // The stream buffers its text; without the flush the prompt could appear after the operator
    // has begun to type.
    err.flush();
    QString line;
    {
        // The inner block ends the object's life right after the read, which turns echo back on
        // before anything else is printed.
        NoEcho quiet;
        QTextStream in(stdin);
        line = in.readLine();
    }
    // The Enter key was not echoed, so the line has to be ended here.
    err << '\n';
    err.flush();
    return line;
}

int RunHostAdmin(const HostOptions& options, QTextStream& out, QTextStream& err, const SecretPrompt& prompt)
{
    if (!options.error.isEmpty()) {
        err << options.error << '\n' << HostUsage();
        return ExitUsage;
    }
    try {
        // Exceptions of other types than those caught below pass on to the caller.
        return options.initDb.isEmpty() ? administer(options, out, prompt) : initDatabase(options, out, prompt);
    } catch (const UsageError& e) {
        err << e.text << '\n';
        return ExitUsage;
    } catch (const DatabaseError& e) {
        err << e.Message() << '\n';
        return ExitDatabase;
    } catch (const BusinessError& e) {
        err << e.Message() << '\n';
        return ExitRefused;
    }
}

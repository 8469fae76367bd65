#include "HostCommandLine.h"

#include <QTextStream>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "HostService.h"

const char* const kPasswordVariable = "KVHOST_PASSWORD";

QString HostUsage()
{
    return QStringLiteral(
        "用法：kvhost [--db 数据库文件] [--user 操作员编号] [--call 业务方法 --params 参数文本 [--narrow]]\n"
        "  不带 --call 时启动窗口界面，--user 预选登录的操作员；\n"
        "  带 --call 时操作员的密码由环境变量 KVHOST_PASSWORD 给出。\n"
        "  --db 指定的数据库文件必须已经存在；不带 --db 时使用（并在首次启动时创建）演示数据库。\n"
        "  退出码：0 成功，1 业务拒绝，2 用法错误或登录失败，3 数据库无法使用或已损坏。\n");
}

HostOptions ParseHostOptions(const QStringList& arguments)
{
    HostOptions o;
    bool haveParams = false;
    for (int i = 1; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        QString value;
        bool inlineValue = false;
        const int eq = arg.indexOf('=');
        if (arg.startsWith("--") && eq > 0) {
            value = arg.mid(eq + 1);
            arg = arg.left(eq);
            inlineValue = true;
        }
        auto take = [&]() -> bool {
            if (inlineValue)
                return true;
            if (i + 1 >= arguments.size()) {
                o.error = QString("选项 %1 缺少取值").arg(arg);
                return false;
            }
            value = arguments[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--narrow") {
            o.narrow = true;
        } else if (arg == "--db") {
            if (!take()) return o;
            if (value.trimmed().isEmpty()) {
                o.error = "选项 --db 的取值为空，请给出数据库文件";
                return o;
            }
            o.database = value;
        } else if (arg == "--user") {
            if (!take()) return o;
            bool ok = false;
            o.user = value.toInt(&ok);
            if (!ok || o.user <= 0) {
                o.error = QString("操作员编号“%1”无效").arg(value);
                return o;
            }
        } else if (arg == "--call") {
            if (!take()) return o;
            o.call = value;
        } else if (arg == "--params") {
            if (!take()) return o;
            o.params = value;
            haveParams = true;
        } else {
            o.error = QString("未知的选项：%1").arg(arguments[i]);
            return o;
        }
    }
    if (o.call.isEmpty() && (haveParams || o.narrow))
        o.error = "--params 和 --narrow 只能与 --call 一起使用";
    else if (!o.call.isEmpty() && o.user == 0)
        o.error = "--call 需要用 --user 指定操作员";
    return o;
}

QString DatabaseLocation(const HostOptions& options)
{
    return options.database.isEmpty() ? HostDatabase::DefaultPath() : options.database;
}

OpenMode DatabaseOpenMode(const HostOptions& options)
{
    return options.database.isEmpty() ? OpenMode::CreateDemo : OpenMode::Existing;
}

int RunHostCall(const HostOptions& options, QTextStream& out, QTextStream& err)
{
    if (!options.error.isEmpty()) {
        err << options.error << '\n' << HostUsage();
        return ExitUsage;
    }
    try {
        HostService service(DatabaseLocation(options), DatabaseOpenMode(options));
        // The call acts for the operator only with his password, as the log-in dialog does; it
        // comes from the environment so that it shows neither in the process list nor in the
        // shell's history.
        if (!service.LogIn(options.user, qEnvironmentVariable(kPasswordVariable))) {
            err << QString("操作员 %1 不存在、已停用或密码不正确（密码由环境变量 %2 给出）")
                       .arg(options.user)
                       .arg(QString::fromLatin1(kPasswordVariable))
                << '\n';
            return ExitUsage;
        }
        QString result;
        QString error;
        const int code = service.BusinessMethod(options.call, options.params, result, error, !options.narrow);
        if (code < 0) {
            err << (error.isEmpty() ? QString("业务方法 %1 失败（%2）").arg(options.call).arg(code) : error)
                << '\n';
            return service.LastFailure() == HostService::Failure::Database ? ExitDatabase : ExitRefused;
        }
        if (result.isEmpty())
            out << code << '\n';
        else
            out << result << '\n';
        return ExitOk;
    } catch (const DatabaseError& e) {
        err << e.Message() << '\n';
        return ExitDatabase;
    } catch (const BusinessError& e) {
        err << e.Message() << '\n';
        return ExitUsage;
    }
}

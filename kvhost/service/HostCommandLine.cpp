/*
 * Turns the command line into HostOptions, finds the database to open and runs a single business
 * method for --call. ParseHostOptions reports the first problem in the error field instead of
 * throwing, and RunHostCall looks at that field before anything else. The table of examples serves
 * two purposes: it fills the usage text and tells whether a method needs a parameter text.
 * DatabaseLocation and DatabaseOpenMode rest on the same choice of database, so a caller should
 * take both from the same options.
 */
#include "HostCommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include "BusinessError.h"
#include "DatabaseAddress.h"
#include "HostDatabase.h"
#include "HostService.h"
#include "ParamText.h"

// RunHostCall takes the password from this variable alone, while the administration commands ask
// at the terminal when it is not set.
const char* const kPasswordVariable = "KVHOST_PASSWORD";
const char* const kNewPasswordVariable = "KVHOST_NEW_PASSWORD";

namespace {

// One example parameter text per business method; a method with an empty example takes none.
const struct { const char* method; const char* example; const char* what; } kMethodExamples[] = {
    {"Get_SUBINTR_List", R"(<param ztbh="1" date="20240101" verify="1"/>)", "列出账套的计息设置（只读）"},
    {"View_SUBINTR_Item", R"(<Params ID="1" ztbh="1" verify="1" Action="View"/>)", "查看一条设置（只读）"},
    {"Add_SUBINTR_Item",
     R"(<Param ID="0" verify="1" ztbh="1" begin="2025-01-01" end="" jgid="D001" zhlx="1" jfkm="1221.03" dfkm="6011.02" nll="1.5" jxts="1" jxlx="1" njxts="360"/>)",
     "新增设置"},
    {"Edit_SUBINTR_Item",
     R"(<Param ID="1" verify="1" ztbh="1" begin="2024-01-01" end="" jgid="ALL" zhlx="1" jfkm="1221.03" dfkm="6011.02" nll="1.35" jxts="1" jxlx="1" njxts="360"/>)",
     "修改设置"},
    {"Verify_SUBINTR_Item", R"(<Params id="4" ztbh="1"/>)", "复核待复核的变更"},
    {"Del_SUBINTR_Item", R"(<Params verify="1" id="1" ztbh="1"/>)", "删除设置（启用复核时为删除申请）"},
    {"Undo_SUBINTR_Item", R"(<Params id="4" ztbh="1"/>)", "撤回自己提交的变更"},
    {"GetGLZT_MOM_List", "", "可见的账套（只读）"},
    {"Get_TAXss_List", "", "销售商（只读）"},
    {"GetZTMC_List_Trade", R"(<param ZTBH="1"/>)", "账套名称（只读）"},
    {"Account_KMList_Leaf", R"(<param FundID="1" YWLB="2005"/>)", "账套的末级科目（只读）"},
    {"Get_Account_SysParam", R"(<Param FundID="0" Param="JCSZ_SUBINTSZSFFH"/>)", "系统参数（只读）"},
    {"Get_Dictionary", R"(<Param Name="用户账套"/>)", "字典（只读）"},
    {"Get_DatabaseDate", "", "数据库日期（只读）"},
};

// -1: unknown method; 0: takes no parameter text; 1: needs one.
int methodParams(const QString& method)
{
    // An empty example string marks a method without parameters, so its first character is the
    // zero terminator and the test yields 0. The comparison is case-sensitive.
    for (const auto& m : kMethodExamples)
        if (method == QLatin1String(m.method))
            return *m.example ? 1 : 0;
    // A method the service knows but the table lacks counts as needing a text. A new method
    // without parameters therefore needs an entry with an empty example, or calls without --params
    // are refused.
    return HostService::MethodNames().contains(method) ? 1 : -1;
}

} // namespace

QString HostUsage()
{
    QString text = QStringLiteral(
        "用法：kvhost [--db 数据库文件] [--user 操作员编号] [--call 业务方法 [--params 参数文本] [--narrow]]\n"
        "  不带 --call 时启动窗口界面（需要图形会话），--user 预选登录的操作员；\n"
        "  带 --call 时以该操作员身份调用一个业务方法并输出应答，密码由环境变量 KVHOST_PASSWORD 给出。\n"
        "  --narrow  按 8 位（UTF-8）文本接口调用，与插件的窄文本重载相同；默认按宽文本接口调用。\n"
        "\n业务方法及参数示例：\n");
    // The three values go into one arg call, which fills the places in a single pass; a percent
    // sign inside an example would not be taken for a place.
    for (const auto& m : kMethodExamples)
        text += QString("  %1  %2\n      %3\n")
                    .arg(QString::fromLatin1(m.method), QString::fromUtf8(m.what),
                         *m.example ? QString("--params '%1'").arg(QString::fromUtf8(m.example))
                                    : QStringLiteral("（无需 --params）"));
    text += QStringLiteral(
        "\n新建生产数据库（只有一位管理员，没有演示数据；密码在终端输入，或由环境变量 KVHOST_NEW_PASSWORD 给出）：\n"
        "  kvhost --init-db 文件 [--user 管理员编号，默认 1] [--name 管理员名称]\n"
        "管理（--user 为执行操作的管理员，其密码在终端输入或由 KVHOST_PASSWORD 给出；新密码同上由 KVHOST_NEW_PASSWORD 给出）：\n"
        "  --add-operator 编号 --name 名称 [--administrator]   新增操作员\n"
        "  --disable-operator 编号 / --enable-operator 编号     停用 / 启用操作员\n"
        "  --reset-password 编号                               重置密码\n"
        "  --grant 编号 --book 账套 --rights 0..7|none          账套权限（1 维护、2 删除、4 复核之和；none 为不可见）\n"
        "  --grant-admin 编号 / --revoke-admin 编号             授予 / 取消系统管理员身份\n"
        "  --verify-mode 1|2|3                                 复核方式（JCSZ_SUBINTSZSFFH）\n"
        "  --list-operators                                    列出操作员及其账套权限\n"
        "  --change-password                                   修改自己的密码（任何操作员）\n"
        "\n设置状态（state）：0 未复核，1 复核（生效），2 新增，3 修改，4 删除（2 至 4 待复核），5 作废。\n"
        "--db 指定的数据库文件必须已经存在；不带 --db 时依次使用环境变量 KVHOST_DB、程序目录中 kvhost.ini 的\n"
        "  [Database] Location，都没有时使用（并在首次启动时创建）演示数据库。\n"
        "--db（及 --init-db）也可以是 PostgreSQL 服务器上的数据库：postgresql://用户@主机:端口/数据库名；\n"
        "  数据库的密码不写在命令行上，而由 ~/.pgpass（或 PGPASSFILE 指定的文件）或环境变量 PGPASSWORD 给出。\n"
        "退出码：0 成功，1 业务拒绝，2 用法错误（未知的方法、参数文本无法读取、缺少参数）或登录失败，"
        "3 数据库无法使用或已损坏。\n");
    return text;
}

// Reads options in any order and returns at the first bad one with error set. Rules about
// combinations are checked after the loop, when all options are known. In these checks 0 and empty
// texts mean not given, which is why the branches refuse 0 as a number.
HostOptions ParseHostOptions(const QStringList& arguments)
{
    HostOptions o;
    // Remembers that --params appeared at all, so that even an empty value without --call is
    // reported.
    bool haveParams = false;
    // Argument 0 is the program's name.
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
        // Gives the current option its value: the part after the equals sign, or the next
        // argument. Moving i forward keeps the loop from reading that argument as an option. The
        // next argument is taken whatever it looks like, so --user followed by --call fails as an
        // invalid number.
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
            // An empty database field means that --db was not given. Letting a blank value through
            // could send the command to the database of KVHOST_DB, the ini file or the demo
            // without a word.
            if (value.trimmed().isEmpty()) {
                o.error = "选项 --db 的取值为空，请给出数据库文件";
                return o;
            }
            o.database = value;
        } else if (arg == "--user") {
            if (!take()) return o;
            bool ok = false;
            o.user = value.toInt(&ok);
            // toInt gives 0 for a text that is no number, and 0 stands for a missing --user in the
            // checks below, so neither may get past this point.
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
        } else if (arg == "--init-db") {
            if (!take()) return o;
            // RunHostAdmin takes a non-empty initDb as the sign to create a database; an empty one
            // would lead it to the administrative actions instead.
            if (value.trimmed().isEmpty()) {
                o.error = "选项 --init-db 的取值为空，请给出要新建的数据库文件";
                return o;
            }
            o.initDb = value;
        } else if (arg == "--name") {
            if (!take()) return o;
            o.name = value;
        } else if (arg == "--administrator") {
            o.administrator = true;
        } else if (arg == "--book" || arg == "--verify-mode") {
            if (!take()) return o;
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n <= 0) {
                o.error = QString("选项 %1 的取值“%2”无效").arg(arg, value);
                return o;
            }
            if (arg == "--book") {
                o.book = n;
            } else {
                // A second action is an error; otherwise the later one would silently replace the
                // earlier. The same test guards the other action options.
                if (!o.admin.isEmpty()) {
                    o.error = "一次只能做一项管理操作";
                    return o;
                }
                o.admin = "verify-mode";
                o.mode = n;
            }
        } else if (arg == "--rights") {
            if (!take()) return o;
            // Kept as text because it may be none; administer turns it into a number and checks
            // the range.
            o.rights = value;
        } else if (arg == "--change-password" || arg == "--list-operators") {
            if (!o.admin.isEmpty()) {
                o.error = "一次只能做一项管理操作";
                return o;
            }
            // Without its two dashes the option is the action name that administer compares with,
            // such as list-operators.
            o.admin = arg.mid(2);
        } else if (arg == "--add-operator" || arg == "--disable-operator" || arg == "--enable-operator" ||
                   arg == "--reset-password" || arg == "--grant" || arg == "--grant-admin" || arg == "--revoke-admin") {
            if (!take()) return o;
            if (!o.admin.isEmpty()) {
                o.error = "一次只能做一项管理操作";
                return o;
            }
            bool ok = false;
            // The operator acted upon. It is kept apart from user, the operator who logs in and
            // does the work.
            o.target = value.toInt(&ok);
            if (!ok || o.target <= 0) {
                o.error = QString("操作员编号“%1”无效").arg(value);
                return o;
            }
            o.admin = arg.mid(2);
        } else {
            // Shows the argument as it was typed, since arg may already have lost its value part.
            o.error = QString("未知的选项：%1").arg(arguments[i]);
            return o;
        }
    }
    // Counts the kinds of work asked for: --call with --init-db gives 2 and is refused, and 0 is
    // allowed here. The chain below reports the first rule broken. Its last test refuses options
    // that would have no effect, such as --book without --grant.
    const int commands = int(!o.call.isEmpty()) + int(!o.initDb.isEmpty()) + int(!o.admin.isEmpty());
    if (o.call.isEmpty() && (haveParams || o.narrow))
        o.error = "--params 和 --narrow 只能与 --call 一起使用";
    else if (commands > 1)
        o.error = "--call、--init-db 和管理操作每次只能用一项";
    else if (!o.call.isEmpty() && o.user == 0)
        o.error = "--call 需要用 --user 指定操作员";
    else if (!o.admin.isEmpty() && o.user == 0)
        o.error = QString("--%1 需要用 --user 指定执行操作的操作员").arg(o.admin);
    else if (!o.initDb.isEmpty() && !o.database.isEmpty())
        o.error = "--init-db 本身给出新数据库文件，不能再用 --db";
    else if (o.admin == "add-operator" && o.name.trimmed().isEmpty())
        o.error = "--add-operator 需要用 --name 给出操作员名称";
    else if (o.admin == "grant" && (o.book == 0 || o.rights.isEmpty()))
        o.error = "--grant 需要用 --book 给出账套、用 --rights 给出权限（0 至 7，或 none）";
    else if ((o.administrator && o.admin != "add-operator") ||
             (!o.name.isEmpty() && o.admin != "add-operator" && o.initDb.isEmpty()) ||
             ((o.book || !o.rights.isEmpty()) && o.admin != "grant"))
        o.error = "--name、--administrator、--book 和 --rights 只能与相应的管理操作一起使用";
    return o;
}

namespace {

// --db, else KVHOST_DB, else the ini file beside the executable; empty: the default file.
QString namedDatabase(const HostOptions& options)
{
    // A non-empty field is enough to tell that --db was given, because the parser refuses a blank
    // value.
    return ChooseDatabase(options.database, !options.database.isEmpty(), QCoreApplication::applicationDirPath());
}

} // namespace

QString DatabaseLocation(const HostOptions& options)
{
    const QString named = namedDatabase(options);
    return named.isEmpty() ? HostDatabase::DefaultPath() : named;
}

OpenMode DatabaseOpenMode(const HostOptions& options)
{
    // Creating the demo is reserved for the default file. A named database is opened as an
    // existing one, so that a mistyped name does not end in a fresh demo database.
    return namedDatabase(options).isEmpty() ? OpenMode::CreateDemo : OpenMode::Existing;
}

// Checks the options, the method name and the parameter text before it opens the database, so
// those usage errors are reported even when the database is unavailable. After that it logs in,
// calls the method and maps the outcome to an exit status.
int RunHostCall(const HostOptions& options, QTextStream& out, QTextStream& err)
{
    if (!options.error.isEmpty()) {
        err << options.error << '\n' << HostUsage();
        return ExitUsage;
    }
    const int takesParams = methodParams(options.call);
    if (takesParams < 0) {
        err << QString("未知的业务方法：%1").arg(options.call) << '\n' << HostUsage();
        return ExitUsage;
    }
    if (takesParams > 0 && options.params.trimmed().isEmpty()) {
        err << QString("业务方法 %1 需要用 --params 给出参数文本，例如见 kvhost --help").arg(options.call) << '\n';
        return ExitUsage;
    }
    // Parsed just to see whether it reads; the result is dropped and BusinessMethod below gets the
    // original text. The flag tells Parse that the method takes no parameters.
    try {
        // A text that does not read is a usage error, not a refusal of the business rules.
        ParamText::Parse(options.params, takesParams == 0);
    } catch (const BusinessError& e) {
        err << QString("参数文本无法读取：%1").arg(e.Message()) << '\n';
        return ExitUsage;
    }
    try {
        HostService service(DatabaseLocation(options), DatabaseOpenMode(options));
        // The call acts for the operator only with his password, as the log-in dialog does; it
        // comes from the environment so that it shows neither in the process list nor in the
        // shell's history.
        QString why;
        if (!service.LogIn(options.user, qEnvironmentVariable(kPasswordVariable), &why, "命令行")) {
            // Told apart from a refused log-in, because a script must be able to see that the
            // database failed and not the password.
            if (service.LastFailure() == HostService::Failure::Database) {
                err << why << '\n';
                return ExitDatabase;
            }
            if (service.LastFailure() == HostService::Failure::PasswordChange) {
                err << QString("操作员 %1：%2；请先运行 kvhost --user %1 --change-password").arg(options.user).arg(why)
                    << '\n';
                return ExitUsage;
            }
            // Names the three possible reasons together and does not print the precise one.
            err << QString("操作员 %1 不存在、已停用或密码不正确（密码由环境变量 %2 给出）")
                       .arg(options.user)
                       .arg(QString::fromLatin1(kPasswordVariable));
            // Takes over just the tail of the reason that starts with these two characters, if
            // there is one. The search depends on the wording LogIn uses: when that changes,
            // indexOf gives -1 and the tail is left out.
            const int wait = why.indexOf("请在");
            if (wait >= 0)
                err << "；" << why.mid(wait);
            err << '\n';
            return ExitUsage;
        }
        QString result;
        QString error;
        // The last argument is true for the wide text interface, hence the negation of narrow.
        const int code = service.BusinessMethod(options.call, options.params, result, error, !options.narrow);
        // A negative code means failure. The status then depends on LastFailure: a database
        // problem gives ExitDatabase, anything else counts as a refusal.
        if (code < 0) {
            err << (error.isEmpty() ? QString("业务方法 %1 失败（%2）").arg(options.call).arg(code) : error)
                << '\n';
            return service.LastFailure() == HostService::Failure::Database ? ExitDatabase : ExitRefused;
        }
        // Some calls succeed without a result text; their code is printed so that the output is
        // not blank.
        if (result.isEmpty())
            out << code << '\n';
        else
            out << result << '\n';
        return ExitOk;
    } catch (const DatabaseError& e) {
        err << e.Message() << '\n';
        return ExitDatabase;
    } catch (const BusinessError& e) {
        // Failures of the business method itself are handled above through its code; a
        // BusinessError thrown inside this block ends with the usage status.
        err << e.Message() << '\n';
        return ExitUsage;
    }
}

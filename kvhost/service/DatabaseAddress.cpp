/*
 * Decides which database the host uses and splits its address into parts. ChooseDatabase picks the
 * text from the command line, the environment or the ini file, in that order. Parse treats it as a
 * PostgreSQL address if it starts with a server scheme and as an SQLite path otherwise, and
 * Display builds a readable form from the parts. Server options go through a fixed list of names
 * and end up as one semicolon-separated text.
 */
#include "DatabaseAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>


const char* const kDatabaseVariable = "KVHOST_DB";
const char* const kDatabaseIniFile = "kvhost.ini";

namespace {

// Only percent sequences are decoded; a plus sign stays a plus sign.
QString decode(const QString& s) { return QUrl::fromPercentEncoding(s.toUtf8()); }

// Connect options that pass to libpq as they are. Each one is a single word, because QPSQL
// joins them into libpq's "key=value key=value" text unquoted.
const char* const kPassedOptions[] = {"sslmode", "sslrootcert", "sslcert", "sslkey", "sslcrl",
                                      "connect_timeout", "application_name", "target_session_attrs",
                                      "keepalives", "keepalives_idle", "gssencmode", "channel_binding"};

bool passedOption(const QString& key)
{
    for (const char* k : kPassedOptions)
        if (key == QLatin1String(k))
            return true;
    return false;
}

} // namespace

bool DatabaseAddress::LooksLikeServer(const QString& text)
{
    const QString t = text.trimmed();
    return t.startsWith("postgresql://", Qt::CaseInsensitive) || t.startsWith("postgres://", Qt::CaseInsensitive);
}

QString DatabaseAddress::Display() const
{
    if (kind == SqliteFile)
        return path;
    // An IPv6 host gets its brackets back, as its colons would otherwise run into the port.
    QString host_ = host.isEmpty() ? QString() : host.contains(':') ? '[' + host + ']' : host;
    // A host starting with a slash is a socket directory. Its slashes are encoded so that they do
    // not read as the start of the database name: /tmp becomes %2Ftmp, which Parse decodes again.
    if (host_.startsWith('/'))
        host_ = QString::fromLatin1(QUrl::toPercentEncoding(host_));
    QString text = "postgresql://";
    if (!user.isEmpty())
        text += user + '@';
    text += host_;
    if (port > 0)
        text += ':' + QString::number(port);
    return text + '/' + database;
}

bool DatabaseAddress::Parse(const QString& input, DatabaseAddress& out, QString& error)
{
    // Clears what an earlier call left. A failing Parse can leave some parts filled, so out is
    // meaningful only when true is returned.
    out = DatabaseAddress();
    const QString text = input.trimmed();
    if (!LooksLikeServer(text)) {
        out.kind = SqliteFile;
        // The path keeps the input as given, including outer spaces; only the scheme test uses
        // trimmed text.
        out.path = input;
        return true;
    }
    out.kind = PostgreSql;
    auto fail = [&](const QString& why) {
        error = QString("数据库地址“%1”无效：%2").arg(text.section('?', 0, 0).section('@', -1), why);
        return false;
    };
    QString rest = text.mid(text.indexOf("://") + 3);
    QString query;
    if (const int q = rest.indexOf('?'); q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString authority = rest;
    QString path;
    if (const int slash = rest.indexOf('/'); slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }
    if (const int at = authority.lastIndexOf('@'); at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        // Tested before decoding, so an encoded colon (%3A) counts as part of the user name.
        if (userInfo.contains(':')) {
            error = "数据库地址中不能写密码：请把密码写入 PostgreSQL 的密码文件（~/.pgpass，或由环境变量 "
                    "PGPASSFILE 指定），或放在环境变量 PGPASSWORD 中";
            return false;
        }
        out.user = decode(userInfo);
    }
    QString portText;
    // Brackets keep the colons of an IPv6 address apart from the port's: [::1]:5433 gives host ::1
    // and port text 5433. Without a port the text stays empty and the port is left unset.
    if (authority.startsWith('[')) {
        const int close = authority.indexOf(']');
        if (close < 0)
            return fail("IPv6 地址缺少“]”");
        out.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(':'))
            return fail("主机名后应为“:端口”");
        portText = after.mid(1);
    } else {
        const int colon = authority.lastIndexOf(':');
        // Decoded only after the port is split off, so an encoded colon does not act as the
        // separator.
        out.host = decode(colon >= 0 ? authority.left(colon) : authority);
        if (colon >= 0)
            portText = authority.mid(colon + 1);
    }
    if (out.host.contains(','))
        return fail("只能指定一台服务器");
    // Used for the port in the authority and in the query alike; out.port changes only when the
    // number is within range.
    auto readPort = [&](const QString& t) {
        bool ok = false;
        const int p = t.toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        out.port = p;
        return true;
    };
    if (!portText.isEmpty() && !readPort(portText))
        return fail(QString("端口“%1”应为 1 至 65535 之间的整数").arg(portText));
    out.database = decode(path);
    // Tested after decoding, so fund%2Fold is refused just like fund/old.
    if (out.database.contains('/'))
        return fail("数据库名中不能有“/”");

    // The options are later joined without quoting, so a space, quote or semicolon in a value
    // would split it. An empty value passes.
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.:/@+-]*$"));
    QStringList options;
    for (const QString& pair : query.split('&', Qt::SkipEmptyParts)) {
        const QString key = decode(pair.section('=', 0, 0)).trimmed();
        // Takes everything after the first equals sign, so dbname=a=b names the database a=b.
        const QString value = decode(pair.section('=', 1));
        if (key == "password")
            return fail("不能在地址中写密码：请使用 PostgreSQL 的密码文件（~/.pgpass）或环境变量 PGPASSWORD");
        // Host, port, user and dbname given in the query replace the values before the question
        // mark, and the last one wins when a key is repeated.
        if (key == "host") {
            out.host = value;
        } else if (key == "port") {
            if (!readPort(value))
                return fail(QString("端口“%1”应为 1 至 65535 之间的整数").arg(value));
        } else if (key == "user") {
            out.user = value;
        } else if (key == "dbname") {
            out.database = value;
        } else if (passedOption(key)) {
            if (!word.match(value).hasMatch())
                return fail(QString("参数 %1 的值“%2”含有不允许的字符").arg(key, value));
            options << key + '=' + value;
        } else {
            // Unknown names are refused instead of ignored, so a mistyped option does not go
            // unnoticed.
            return fail(QString("不支持的参数“%1”").arg(key));
        }
    }
    if (out.database.isEmpty())
        return fail("缺少数据库名（postgresql://用户@主机:端口/数据库名）");
    // A server that does not answer is reported after ten seconds instead of never; the server
    // lists the connection under the program's name.
    if (!query.contains("connect_timeout="))
        options.prepend("connect_timeout=10");
    if (!query.contains("application_name="))
        options.append("application_name=kvhost");
    // The semicolon is the separator QPSQL expects. With sslmode=require as the only given option
    // the text is connect_timeout=10;sslmode=require;application_name=kvhost.
    out.options = options.join(';');
    return true;
}

QString ChooseDatabase(const QString& option, bool optionGiven, const QString& iniFolder, QString* source)
{
    // A given option wins even when its text is empty; the flag, not the text, decides. The source
    // pointer may be null throughout.
    if (optionGiven) {
        if (source) *source = "--db";
        return option;
    }
    const QString fromEnvironment = qEnvironmentVariable(kDatabaseVariable);
    // A variable holding only spaces counts as unset.
    if (!fromEnvironment.trimmed().isEmpty()) {
        if (source) *source = QString::fromLatin1(kDatabaseVariable);
        return fromEnvironment;
    }
    const QString ini = QDir(iniFolder).filePath(QString::fromLatin1(kDatabaseIniFile));
    // An empty folder must be ruled out, because QDir would take it as the current directory and
    // pick up whatever kvhost.ini lies there.
    if (!iniFolder.isEmpty() && QFileInfo::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        const QString fromIni = settings.value("Database/Location").toString().trimmed();
        if (!fromIni.isEmpty()) {
            if (source) *source = ini;
            // A relative file path reads from the ini file's folder, as an administrator writes it.
            if (!DatabaseAddress::LooksLikeServer(fromIni) && QFileInfo(fromIni).isRelative())
                return QDir(iniFolder).filePath(fromIni);
            return fromIni;
        }
    }
    // An empty result with an empty source tells the caller that no place named a database.
    if (source) source->clear();
    return QString();
}


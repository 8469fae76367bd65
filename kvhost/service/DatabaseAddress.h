#pragma once
// Where the host's database is: a SQLite file (a plain path, the embedded default) or a
// PostgreSQL server named by a URL
//     postgresql://user@host:port/dbname[?sslmode=...&connect_timeout=...&host=/socket/folder]
// The password never appears in the location: libpq reads it from the password file
// (~/.pgpass or PGPASSFILE) or from PGPASSWORD, so it shows neither in the process list, nor
// in the ini file, nor in any message.

#include <QString>

struct DatabaseAddress {
    enum Kind { SqliteFile, PostgreSql };
    Kind kind = SqliteFile;
    QString path;        // SQLite: the file
    QString host;        // PostgreSQL: name, address or socket folder; empty: libpq's default
    int port = -1;       // -1: libpq's default (5432)
    QString user;        // empty: libpq's default (the system user's name)
    QString database;
    QString options;     // QPSQL connect options, "key=value;key=value"

    bool IsServer() const { return kind == PostgreSql; }
    // The location as operators and log files may see it: the URL without any secret, or the path.
    QString Display() const;

    // A text that starts with postgresql:// or postgres:// is a server; anything else is a
    // file path. Returns false with a Chinese reason when a server URL does not read, or when
    // it carries a password.
    static bool Parse(const QString& text, DatabaseAddress& out, QString& error);
    static bool LooksLikeServer(const QString& text);
};

// The environment variable and the ini file that name the database when --db does not.
extern const char* const kDatabaseVariable;     // KVHOST_DB
extern const char* const kDatabaseIniFile;      // kvhost.ini beside the executable, [Database] Location=

// The database the host uses: the --db value when given, else KVHOST_DB, else the location in
// kvhost.ini beside the executable (iniFolder), else an empty text (the default demo file).
// source receives where it came from, for messages ("--db", "KVHOST_DB", the ini file's path).
QString ChooseDatabase(const QString& option, bool optionGiven, const QString& iniFolder, QString* source = nullptr);


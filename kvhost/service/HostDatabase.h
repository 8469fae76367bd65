#pragma once
// The host's database: one SQLite file (WAL, busy timeout, foreign keys, readable by its owner
// only), marked as ours by an application id, its schema kept by ordered migrations under
// PRAGMA user_version, a demo data set on first creation of the default file, and the
// statement and transaction helpers every business area uses. Everything particular to
// SQLite (pragmas, the locking BEGIN, the file) stays in this unit. The same service runs on a
// PostgreSQL server database when the location is a postgresql:// URL (DatabaseAddress); what
// differs there is in SqlDialect.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include "SqlDialect.h"

// How a database is opened when its file is missing or new.
enum class OpenMode {
    CreateDemo, // created when missing and then filled with the demo data (the default file)
    Create,     // created when missing, empty (tests, benchmarks)
    Existing,   // must exist already (a file named on the command line)
    New,        // must not exist yet; created empty (a new production database)
};

class HostDatabase {
public:
    // Opens the database at location (for SQLite the file's path). A file that is not ours or
    // whose schema is newer than this program is refused untouched. An open of a database
    // whose schema is current only reads; creating and migrating run under the write lock, so
    // hosts starting at once on a new file take turns. Throws DatabaseError with a Chinese
    // text naming the file, SQLite's own text after it.
    HostDatabase(const QString& location, OpenMode mode);
    explicit HostDatabase(const QString& path, bool seedDemo = true)
        : HostDatabase(path, seedDemo ? OpenMode::CreateDemo : OpenMode::Create) {}
    ~HostDatabase();
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    QSqlDatabase& Connection() { return m_db; }
    SqlBackend Backend() const { return m_backend; }
    const QString& Path() const { return m_path; }
    // True when this open created the schema (the file was new).
    bool Created() const { return m_created; }
    int SchemaVersion();
    static int LatestSchemaVersion();
    // The number written into every database this program creates ("KVSH").
    static constexpr int ApplicationId = 0x4B565348;

    // Prepares and runs one statement with bound values; throws DatabaseError on failure.
    QSqlQuery Run(const QString& sql, std::initializer_list<QVariant> values = {});
    QSqlQuery Run(const QString& sql, const QList<QVariant>& values);
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, std::initializer_list<QVariant> values = {});

    // The statement that starts a transaction: writers take the write lock at once.
    QString BeginStatement(bool write) const;
    // "what（数据库 path；SQLite：text）": what the operator reads when the database fails.
    QString Failure(const QString& what, const QSqlError& error) const;

    static QString DefaultPath(); // AppDataLocation/kvhost.sqlite

private:
    void createFile(OpenMode mode);
    void inspectAndMigrate(OpenMode mode);
    void switchToWal();
    void migrate(int from);
    void execRaw(const QString& sql);
    void close();
    void openServer(OpenMode mode);
    int serverSchemaVersion();
    [[noreturn]] void fail(const QString& what, const QSqlError& error) const;
    [[noreturn]] void failQuery(QSqlQuery& q);
    bool reconnect(); // PostgreSQL: a new connection with the same parameters
    friend class Transaction;

    QString m_path;
    SqlBackend m_backend = SqlBackend::Sqlite;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_created = false;
    // PostgreSQL: a statement that failed inside a transaction can only be freed on the server
    // once the transaction has been rolled back; it is kept until then.
    QList<QSqlQuery> m_failedInTransaction;
    bool m_inTransaction = false; // a Transaction is open on the connection
};

// One message = one transaction. On SQLite writers take the write lock at BEGIN (IMMEDIATE) so
// that two processes changing the same setting run one after the other instead of failing at
// commit; on PostgreSQL writers run SERIALIZABLE and a lost race throws SerializationConflict
// (see SqlDialect). Rolled back unless Commit() ran.
class Transaction {
public:
    enum Kind { Read, Write };
    Transaction(HostDatabase& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    HostDatabase& m_db;
    bool m_open = false;
};

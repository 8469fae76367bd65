#pragma once
// The host's database: one SQLite file (WAL, busy timeout, foreign keys) or a PostgreSQL
// server database (see DatabaseLocation and SqlDialect), its schema kept by ordered migrations,
// a demo data set on first creation, and the statement and transaction helpers every business
// area uses.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

#include "SqlDialect.h"

class HostDatabase {
public:
    // Opens (and creates, migrates and seeds when new) the file or server database named by
    // path (a file path or a postgresql:// URL). Throws BusinessError with a Chinese text when
    // it cannot be opened or its schema is newer than this program.
    explicit HostDatabase(const QString& path, bool seedDemo = true);
    ~HostDatabase();
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    QSqlDatabase& Connection() { return m_db; }
    const QString& Path() const { return m_path; }
    SqlBackend Backend() const { return m_backend; }
    int SchemaVersion();
    static int LatestSchemaVersion();

    // Prepares and runs one statement with bound values; throws BusinessError on failure.
    QSqlQuery Run(const QString& sql, std::initializer_list<QVariant> values = {});
    QSqlQuery Run(const QString& sql, const QList<QVariant>& values);
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, std::initializer_list<QVariant> values = {});

    static QString DefaultPath(); // AppDataLocation/kvhost.sqlite

private:
    void migrate(bool seedDemo);
    void migrateServer(bool seedDemo);
    int serverSchemaVersion();
    void openServer();
    void execRaw(const QString& sql);
    [[noreturn]] void fail(const QSqlError& error);

    QString m_path;
    SqlBackend m_backend = SqlBackend::Sqlite;
    QString m_connection;
    QSqlDatabase m_db;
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

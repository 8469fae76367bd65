#pragma once
// The host's database: one SQLite file (WAL, busy timeout, foreign keys), its schema kept by
// ordered migrations under PRAGMA user_version, a demo data set on first creation, and the
// statement and transaction helpers every business area uses.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>

class HostDatabase {
public:
    // Opens (and creates, migrates and seeds when new) the file. Throws BusinessError with a
    // Chinese text when the file cannot be opened or its schema is newer than this program.
    explicit HostDatabase(const QString& path, bool seedDemo = true);
    ~HostDatabase();
    HostDatabase(const HostDatabase&) = delete;
    HostDatabase& operator=(const HostDatabase&) = delete;

    QSqlDatabase& Connection() { return m_db; }
    const QString& Path() const { return m_path; }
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
    void execRaw(const QString& sql);

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
};

// One message = one transaction. Writers take the write lock at BEGIN (IMMEDIATE) so that two
// processes changing the same setting run one after the other instead of failing at commit.
// Rolled back unless Commit() ran.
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

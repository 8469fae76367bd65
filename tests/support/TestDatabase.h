#pragma once
// A fresh, empty database for one test, on the backend this test run names: a SQLite file in a
// temporary folder, or, with KVHOST_TEST_BACKEND=postgresql, a new database on the throwaway
// server that the test fixture started (scripts/pg-server; its folder in KVHOST_TEST_PG_STATE).
// The server database is dropped again when the object goes.

#include <QString>
#include <QTemporaryDir>

class HostDatabase;

class TestDatabase {
public:
    explicit TestDatabase(const QString& fileName = QStringLiteral("host.sqlite"));
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // What HostService and kvhost --db take: the file path or the postgresql:// URL.
    const QString& Location() const { return m_location; }
    // The server database's name (empty on SQLite).
    const QString& Name() const { return m_name; }

    static bool OnServer();        // this run tests PostgreSQL
    static QString ServerUrl(const QString& database); // a database of the test server
    // Runs one statement as the server's superuser on database `database`; false with the
    // error in *error when it fails. For set-up only (creating, dropping, ending connections).
    static bool AdminExec(const QString& database, const QString& sql, QString* error = nullptr);
    static QString BackendName();  // "sqlite" or "postgresql", for messages

    // Every insert into the history fails with `why` (as a full disk would) until stopped:
    // a trigger in the database's own dialect.
    static void FailHistoryInserts(HostDatabase& db, const QString& why);
    static void StopFailingHistoryInserts(HostDatabase& db);

private:
    QTemporaryDir m_dir;
    QString m_location;
    QString m_name;
};

/*
 * Gives each test its own database and removes it afterwards. On SQLite the location is a file in
 * a QTemporaryDir, and m_name stays empty; on PostgreSQL a uniquely named database is created and
 * dropped through AdminExec. Server access goes through serverRoot, which reads the fixture's URL
 * once and prepares the environment libpq reads. The history functions install and remove a
 * trigger that makes inserts fail.
 */
#include "TestDatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "DatabaseAddress.h"
#include "HostDatabase.h"

namespace {

// Numbers the admin connections, because Qt keeps connections in a table by name and a reused name
// would replace an open one.
QAtomicInteger<int> g_admin;

QString stateFile(const char* name)
{
    // ctest's fixture keeps its server under a folder named by ctest's process id (the parent
    // of every test), so that two runs in one build folder do not share one.
    QDir dir(qEnvironmentVariable("KVHOST_TEST_PG_STATE"));
    const QString perRun = QString::number(getppid());
    // The url file decides: without one under the parent's process id, the state folder itself is
    // used.
    if (dir.exists(perRun + "/url"))
        dir.cd(perRun);
    return dir.filePath(QString::fromLatin1(name));
}

// The server's URL as the fixture wrote it, with libpq pointed at its password file. A run that
// asks for PostgreSQL without a server stops at once: a silent skip would pass untested.
QString serverRoot()
{
    // A static initialiser, so the file is read and the environment changed once per process, on
    // first use.
    static const QString root = [] {
        QFile url(stateFile("url"));
        if (!url.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "KVHOST_TEST_BACKEND=postgresql, but the test server is not running "
                                 "(no %s; ctest starts it with the test postgresql/start)\n",
                         qPrintable(url.fileName()));
            std::exit(2);
        }
        qputenv("PGPASSFILE", QFile::encodeName(stateFile("pgpass")));
        // Settings of the developer's own servers would reach the test server too.
        for (const char* name : {"PGPASSWORD", "PGSSLMODE", "PGOPTIONS", "PGSERVICE", "PGSERVICEFILE", "PGTARGETSESSIONATTRS"})
            qunsetenv(name);
        return QString::fromUtf8(url.readAll()).trimmed();
    }();
    return root;
}

} // namespace

// Any other value, or none, means SQLite.
bool TestDatabase::OnServer() { return qEnvironmentVariable("KVHOST_TEST_BACKEND") == QLatin1String("postgresql"); }

QString TestDatabase::BackendName() { return OnServer() ? QStringLiteral("postgresql") : QStringLiteral("sqlite"); }

QString TestDatabase::ServerUrl(const QString& database)
{
    const QString root = serverRoot();
    // Swaps the last path segment: a root ending in "/postgres" with database "kvtest_1" ends in
    // "/kvtest_1".
    return root.left(root.lastIndexOf('/') + 1) + database;
}

bool TestDatabase::AdminExec(const QString& database, const QString& sql, QString* error)
{
    DatabaseAddress where;
    QString why;
    // ServerUrl also runs serverRoot, which sets PGPASSFILE. No password is set on the connection
    // below, so libpq has to find it there.
    if (!DatabaseAddress::Parse(ServerUrl(database), where, why)) {
        if (error) *error = why;
        return false;
    }
    const QString name = QString("test-admin-%1").arg(++g_admin);
    bool ok = false;
    {
        // The scope makes db and the query go away before removeDatabase, which otherwise warns
        // that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(where.host);
        db.setPort(where.port);
        db.setUserName(where.user);
        db.setDatabaseName(where.database);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        } else if (error) {
            *error = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

TestDatabase::TestDatabase(const QString& fileName)
{
    if (!OnServer()) {
        m_location = m_dir.filePath(fileName);
        return;
    }
    // Unique across the test processes that share the server.
    m_name = QString("kvtest_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    QString error;
    // Connects to "postgres", as the new database doesn't exist yet. Without a database no test
    // can run, so the process exits.
    if (!AdminExec("postgres", QString("CREATE DATABASE %1").arg(m_name), &error)) {
        std::fprintf(stderr, "cannot create test database %s: %s\n", qPrintable(m_name), qPrintable(error));
        std::exit(2);
    }
    m_location = ServerUrl(m_name);
}

TestDatabase::~TestDatabase()
{
    // An empty name means SQLite, where m_dir deletes the file. PostgreSQL refuses to drop a
    // database that is in use, or the one the session is connected to; hence FORCE and the
    // "postgres" connection.
    if (!m_name.isEmpty())
        AdminExec("postgres", QString("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

void TestDatabase::FailHistoryInserts(HostDatabase& db, const QString& why)
{
    // Doubles quotes for the SQL literal: "can't" becomes "can''t". The function body is
    // dollar-quoted, so one doubling is enough there too.
    QString quoted = why;
    quoted.replace('\'', "''");
    if (db.Backend() == SqlBackend::Sqlite) {
        db.Run(QString("CREATE TRIGGER history_fails BEFORE INSERT ON history "
                       "BEGIN SELECT RAISE(ABORT, '%1'); END").arg(quoted));
        return;
    }
    // A PostgreSQL trigger can only call a function, so that has to exist first.
    db.Run(QString("CREATE FUNCTION history_fails() RETURNS trigger LANGUAGE plpgsql AS "
                   "$$ BEGIN RAISE EXCEPTION '%1'; END $$").arg(quoted));
    db.Run("CREATE TRIGGER history_fails BEFORE INSERT ON history FOR EACH ROW EXECUTE FUNCTION history_fails()");
}

void TestDatabase::StopFailingHistoryInserts(HostDatabase& db)
{
    if (db.Backend() == SqlBackend::Sqlite) {
        db.Run("DROP TRIGGER history_fails");
        return;
    }
    // The trigger goes first, because PostgreSQL won't drop a function that a trigger still
    // depends on.
    db.Run("DROP TRIGGER history_fails ON history");
    db.Run("DROP FUNCTION history_fails()");
}

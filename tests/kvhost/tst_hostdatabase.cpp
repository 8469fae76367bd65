// The host's SQLite file: what opening it reads and writes, files that are not ours or newer,
// locks held by other hosts, and who may read the files it creates.
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <latch>
#include <sys/stat.h>
#include <thread>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "HostFixture.h"
#include "HostService.h"
#include "OperatorAdministration.h"
#include "PasswordHash.h"

namespace {

// A connection of "another host": plain SQLite, no business service.
class OtherHost {
public:
    explicit OtherHost(const QString& path) : m_name(QString("other-%1").arg(quintptr(this)))
    {
        m_db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        m_db.setDatabaseName(path);
        m_db.open();
    }
    ~OtherHost()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Exec(const QString& sql)
    {
        QSqlQuery q(m_db);
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        while (q.next()) {
        }
        return ok;
    }
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(m_db);
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
    QSqlDatabase m_db;
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The refusal an open gives, or an empty text when it opens.
QString openError(const QString& path, OpenMode mode)
{
    try {
        HostDatabase db(path, mode);
    } catch (const DatabaseError& e) {
        return e.Message();
    }
    return QString();
}

int permissions(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

class tst_HostDatabase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void currentSchemaOpensWithoutTheWriteLock();
    void walWaitsForAnotherHost();
    void missingFileIsAnError();
    void foreignFilesAreRefusedUntouched_data();
    void foreignFilesAreRefusedUntouched();
    void newerSchemaIsRefusedUntouched();
    void ourFileWithoutIdGetsIt();
    void newFilesAreTheOwnersOnly();
    void previousSchemaIsUpgraded();
};

void tst_HostDatabase::currentSchemaOpensWithoutTheWriteLock()
{
    // Another host holds the write lock for a long change: a host starting now must open and
    // read at once instead of queueing behind it.
    HostFixture f(2);
    const int id = f.AddSetting(1);
    QVERIFY(id > 0);
    OtherHost writer(f.DatabasePath());
    QVERIFY(writer.Exec("BEGIN IMMEDIATE"));
    QVERIFY(writer.Exec("UPDATE subintr SET en_nll = 9 WHERE l_id = " + QString::number(id)));
    QElapsedTimer t;
    t.start();
    HostService second(f.DatabasePath(), OpenMode::Existing);
    second.SetCurrentUser(1);
    QString result, error;
    QVERIFY2(second.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20240101\" verify=\"1\"/>", result,
                                   error, true) >= 0, qPrintable(error));
    QVERIFY2(t.elapsed() < 4000, "the open waited for the busy timeout");
    QVERIFY(HostFixture::Rows(result)->RecordCount() == 1);
    // The writer's change is not visible, and nothing was written by the open.
    QVERIFY(!result.contains("9</"));
    QVERIFY(writer.Exec("ROLLBACK"));
}

void tst_HostDatabase::walWaitsForAnotherHost()
{
    // A file of ours in rollback-journal mode, read by another host at the moment this one
    // switches it to WAL: the switch waits for the reader and then succeeds.
    QTemporaryDir dir;
    const QString path = dir.filePath("db.sqlite");
    {
        HostDatabase db(path, OpenMode::Create);
    }
    {
        OtherHost other(path);
        QVERIFY(other.Exec("PRAGMA journal_mode = DELETE"));
    }
    std::latch reading(1);
    std::thread reader([&] {
        OtherHost other(path);
        other.Exec("BEGIN");
        other.Scalar("SELECT COUNT(*) FROM subintr");
        reading.count_down();
        QThread::msleep(400);
        other.Exec("COMMIT");
    });
    reading.wait();
    QString error;
    try {
        HostDatabase db(path, OpenMode::Existing);
        QCOMPARE(db.Scalar("PRAGMA journal_mode").toString(), QString("wal"));
    } catch (const DatabaseError& e) {
        error = e.Message();
    }
    reader.join();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void tst_HostDatabase::missingFileIsAnError()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("typo.sqlite");
    const QString error = openError(path, OpenMode::Existing);
    QVERIFY2(error.contains(QString("数据库文件 %1 不存在").arg(path)), qPrintable(error));
    QVERIFY(!QFile::exists(path));
    QVERIFY(openError("", OpenMode::Create).contains("未指定数据库文件"));
    QVERIFY(openError(dir.path(), OpenMode::Create).contains("是一个目录"));
    // A new production database is never written over an existing file.
    QVERIFY(openError(path, OpenMode::New).isEmpty());
    const QByteArray before = contents(path);
    QVERIFY(openError(path, OpenMode::New).contains("已经存在，不会覆盖"));
    QCOMPARE(contents(path), before);
}

void tst_HostDatabase::foreignFilesAreRefusedUntouched_data()
{
    QTest::addColumn<QString>("setup"); // statements of the other program, or "junk"
    QTest::addColumn<QString>("reason");
    QTest::newRow("another program's id") << "PRAGMA application_id = 42;CREATE TABLE t (x)" << "不是本系统的数据库";
    QTest::newRow("no id, foreign tables") << "CREATE TABLE accounts (x);PRAGMA user_version = 3" << "不是本系统的数据库";
    QTest::newRow("no id, only some of our tables") << "CREATE TABLE subintr (x);PRAGMA user_version = 1" << "不是本系统的数据库";
    QTest::newRow("not a database") << "junk" << "file is not a database";
}

void tst_HostDatabase::foreignFilesAreRefusedUntouched()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("foreign.db");
    if (setup == "junk") {
        QFile junk(path);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
    } else {
        OtherHost other(path);
        for (const QString& sql : setup.split(';'))
            QVERIFY(other.Exec(sql));
    }
    const QByteArray before = contents(path);
    const QString error = openError(path, OpenMode::Existing);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(contents(path), before);
    QVERIFY(!QFile::exists(path + "-wal"));
}

void tst_HostDatabase::newerSchemaIsRefusedUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("newer.sqlite");
    {
        HostDatabase db(path, OpenMode::Create);
    }
    {
        OtherHost newer(path);
        QVERIFY(newer.Exec("PRAGMA journal_mode = DELETE"));
        QVERIFY(newer.Exec(QString("PRAGMA user_version = %1").arg(HostDatabase::LatestSchemaVersion() + 1)));
    }
    const QByteArray before = contents(path);
    const QString error = openError(path, OpenMode::Existing);
    QVERIFY2(error.contains(QString("版本 %1 高于本程序支持的版本 %2").arg(HostDatabase::LatestSchemaVersion() + 1)
                                .arg(HostDatabase::LatestSchemaVersion())), qPrintable(error));
    QVERIFY(error.contains("未做任何改动"));
    // Not even switched to WAL.
    QCOMPARE(contents(path), before);
    QVERIFY(!QFile::exists(path + "-wal"));
    OtherHost look(path);
    QCOMPARE(look.Scalar("PRAGMA journal_mode").toString(), QString("delete"));
}

void tst_HostDatabase::ourFileWithoutIdGetsIt()
{
    // Databases made before the id was written are recognised by their tables and marked.
    QTemporaryDir dir;
    const QString path = dir.filePath("old.sqlite");
    {
        HostDatabase db(path, OpenMode::Create);
        db.Run("PRAGMA application_id = 0");
    }
    HostDatabase db(path, OpenMode::Existing);
    QCOMPARE(db.Scalar("PRAGMA application_id").toInt(), HostDatabase::ApplicationId);
    QVERIFY(!db.Created());
}

void tst_HostDatabase::newFilesAreTheOwnersOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new/kvhost.sqlite");
    HostService service(path, OpenMode::CreateDemo);
    QVERIFY(service.Database().Created());
    // The WAL and shared-memory files exist while a host has the database open.
    service.Database().Run("INSERT INTO dictionary_items VALUES ('x', 1, 'a', 'b')");
    for (const QString& file : {path, path + "-wal", path + "-shm"}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(permissions(file), 0600);
    }
    QCOMPARE(permissions(dir.filePath("new")), 0700);
}

void tst_HostDatabase::previousSchemaIsUpgraded()
{
    // A database of the release before the forced password change: its operators log in as
    // before, and a reset from now on is replaced at the next log-in.
    HostFixture f(2);
    const QString path = f.DatabasePath();
    f.Service().Database().Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_admin) VALUES (9, '管理员', ?, 1)",
                               {PasswordHash::Hash("admin-pass-9")});
    {
        OtherHost old(path);
        QVERIFY(old.Exec("ALTER TABLE operators DROP COLUMN l_must_change"));
        QVERIFY(old.Exec(QString("PRAGMA user_version = %1").arg(HostDatabase::LatestSchemaVersion() - 1)));
    }
    HostService service(path, OpenMode::Existing);
    QCOMPARE(service.Database().SchemaVersion(), HostDatabase::LatestSchemaVersion());
    QVERIFY(service.LogIn(1, "secret-1"));
    service.Administration().ResetPassword(9, 1, "given-pass-1");
    QVERIFY(!service.LogIn(1, "given-pass-1"));
    QCOMPARE(service.LastFailure(), HostService::Failure::PasswordChange);
}

QTEST_MAIN(tst_HostDatabase)
#include "tst_hostdatabase.moc"

#include "HostDatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "BusinessError.h"
#include "DatabaseAddress.h"
#include "DemoSeed.h"

namespace {

QAtomicInteger<quint64> g_connectionCounter;

// Ordered migrations: entry i brings the schema from version i to i + 1. Never edit a
// released entry; add a new one.
const char* const kMigrations[] = {
    // 1: books, distributors, subjects, operators and rights, parameters, dictionaries,
    //    interest settings with their pending versions, and the change history.
    R"SQL(
CREATE TABLE books (
    l_id    INTEGER PRIMARY KEY,
    vc_name TEXT NOT NULL,
    vc_type TEXT NOT NULL DEFAULT '管理账套'
);
CREATE TABLE distributors (
    vc_jgdm TEXT PRIMARY KEY,
    vc_jgmc TEXT NOT NULL
);
CREATE TABLE subjects (
    l_ztbh  INTEGER NOT NULL REFERENCES books(l_id),
    vc_ywlb TEXT NOT NULL DEFAULT '2005',
    vc_code TEXT NOT NULL,
    vc_name TEXT NOT NULL,
    l_jdfx  INTEGER NOT NULL CHECK (l_jdfx IN (1, 2)),
    l_leaf  INTEGER NOT NULL DEFAULT 1 CHECK (l_leaf IN (0, 1)),
    PRIMARY KEY (l_ztbh, vc_ywlb, vc_code)
);
CREATE TABLE operators (
    l_id     INTEGER PRIMARY KEY,
    vc_name  TEXT NOT NULL,
    vc_salt  TEXT,
    vc_hash  TEXT,
    l_active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE book_rights (
    l_operator INTEGER NOT NULL REFERENCES operators(l_id),
    l_ztbh     INTEGER NOT NULL REFERENCES books(l_id),
    l_grant    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (l_operator, l_ztbh)
);
CREATE TABLE form_rights (
    l_operator INTEGER NOT NULL REFERENCES operators(l_id),
    vc_form    TEXT NOT NULL,
    l_grant    INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (l_operator, vc_form)
);
CREATE TABLE sys_params (
    l_fundid INTEGER NOT NULL,
    vc_param TEXT NOT NULL,
    vc_value TEXT NOT NULL,
    vc_desc  TEXT,
    PRIMARY KEY (l_fundid, vc_param)
);
CREATE TABLE dictionary_items (
    vc_dict TEXT NOT NULL,
    l_order INTEGER NOT NULL,
    vc_code TEXT NOT NULL,
    vc_name TEXT NOT NULL,
    PRIMARY KEY (vc_dict, vc_code)
);
CREATE TABLE subintr (
    l_id     INTEGER PRIMARY KEY AUTOINCREMENT,
    l_ztbh   INTEGER NOT NULL REFERENCES books(l_id),
    l_state  INTEGER NOT NULL CHECK (l_state BETWEEN 0 AND 5),
    d_ksrq   TEXT NOT NULL,
    d_jsrq   TEXT,
    vc_jgid  TEXT NOT NULL,
    vc_jgmc  TEXT,
    vc_jxlx  TEXT NOT NULL,
    l_zhlx   INTEGER NOT NULL,
    l_jxts   INTEGER NOT NULL,
    l_njxts  INTEGER NOT NULL,
    en_nll   REAL NOT NULL,
    vc_jfkm  TEXT NOT NULL,
    vc_dfkm  TEXT NOT NULL,
    vc_llr   TEXT,
    vc_fhr   TEXT,
    d_llsj   TEXT,
    d_fhsj   TEXT
);
CREATE INDEX subintr_book ON subintr (l_ztbh, vc_jgid, l_zhlx, vc_jxlx);
CREATE TABLE subintr_pending (
    l_id    INTEGER PRIMARY KEY REFERENCES subintr(l_id) ON DELETE CASCADE,
    l_xgbz  INTEGER NOT NULL CHECK (l_xgbz IN (3, 4)),
    d_ksrq  TEXT NOT NULL,
    d_jsrq  TEXT,
    vc_jgid TEXT NOT NULL,
    vc_jgmc TEXT,
    vc_jxlx TEXT NOT NULL,
    l_zhlx  INTEGER NOT NULL,
    l_jxts  INTEGER NOT NULL,
    l_njxts INTEGER NOT NULL,
    en_nll  REAL NOT NULL,
    vc_jfkm TEXT NOT NULL,
    vc_dfkm TEXT NOT NULL,
    vc_llr  TEXT NOT NULL,
    d_llsj  TEXT NOT NULL
);
CREATE TABLE history (
    l_seq      INTEGER PRIMARY KEY AUTOINCREMENT,
    d_time     TEXT NOT NULL,
    l_operator INTEGER NOT NULL,
    vc_method  TEXT NOT NULL,
    l_id       INTEGER,
    l_ztbh     INTEGER,
    vc_before  TEXT,
    vc_after   TEXT
);
CREATE TRIGGER history_no_update BEFORE UPDATE ON history
BEGIN SELECT RAISE(ABORT, 'history is append-only'); END;
CREATE TRIGGER history_no_delete BEFORE DELETE ON history
BEGIN SELECT RAISE(ABORT, 'history is append-only'); END;
)SQL",
    // 2: every setting and every pending version carries a version number, raised by each
    //    change, so a message can name the version its operator saw; the operators who edited a
    //    pending change since its setting was last in force; history read per setting.
    R"SQL(
ALTER TABLE subintr ADD COLUMN l_version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE subintr_pending ADD COLUMN l_version INTEGER NOT NULL DEFAULT 2;
CREATE TABLE subintr_editors (
    l_id       INTEGER NOT NULL REFERENCES subintr(l_id) ON DELETE CASCADE,
    l_operator INTEGER NOT NULL,
    PRIMARY KEY (l_id, l_operator)
);
CREATE INDEX history_setting ON history (l_id, l_seq);
)SQL",
    // 3: administrators; log-in failures in a row and the time before which the next try
    //    waits; every log-in attempt; overlap checks by index for pending versions too.
    R"SQL(
ALTER TABLE operators ADD COLUMN l_admin INTEGER NOT NULL DEFAULT 0;
ALTER TABLE operators ADD COLUMN l_failures INTEGER NOT NULL DEFAULT 0;
ALTER TABLE operators ADD COLUMN d_retry_after TEXT;
CREATE TABLE login_attempts (
    l_seq      INTEGER PRIMARY KEY AUTOINCREMENT,
    d_time     TEXT NOT NULL,
    l_operator INTEGER NOT NULL,
    l_success  INTEGER NOT NULL CHECK (l_success IN (0, 1)),
    vc_how     TEXT NOT NULL
);
DROP INDEX subintr_book;
CREATE INDEX subintr_period ON subintr (l_ztbh, vc_jgid, l_zhlx, vc_jxlx, d_ksrq);
CREATE INDEX subintr_pending_period ON subintr_pending (vc_jgid, l_zhlx, vc_jxlx, d_ksrq);
)SQL",
    // 4: a pending version names its book, so that the overlap check finds the pending
    //    versions of one book by index without reading those of every other book; the book
    //    is always the setting's own.
    R"SQL(
ALTER TABLE subintr_pending ADD COLUMN l_ztbh INTEGER;
UPDATE subintr_pending SET l_ztbh = (SELECT s.l_ztbh FROM subintr s WHERE s.l_id = subintr_pending.l_id);
DROP INDEX subintr_pending_period;
CREATE INDEX subintr_pending_period ON subintr_pending (l_ztbh, vc_jgid, l_zhlx, vc_jxlx, d_ksrq);
CREATE TRIGGER subintr_pending_book BEFORE INSERT ON subintr_pending WHEN NEW.l_ztbh IS NULL OR NEW.l_ztbh <> (SELECT s.l_ztbh FROM subintr s WHERE s.l_id = NEW.l_id) BEGIN SELECT RAISE(ABORT, 'a pending version belongs to the book of its setting'); END;
CREATE TRIGGER subintr_pending_book_kept BEFORE UPDATE OF l_ztbh ON subintr_pending BEGIN SELECT RAISE(ABORT, 'a pending version belongs to the book of its setting'); END;
)SQL",
    // 5: a password an administrator set is known to him too: the operator replaces it with
    //    one of his own before his next log-in goes through.
    R"SQL(
ALTER TABLE operators ADD COLUMN l_must_change INTEGER NOT NULL DEFAULT 0 CHECK (l_must_change IN (0, 1));
)SQL",
};

// SQLite's primary result codes for a lock another connection holds.
bool isBusy(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */);
}

// How long a first start waits for other hosts switching the same new file to WAL.
const int kWalWaitMs = 15000;

} // namespace

int HostDatabase::LatestSchemaVersion() { return int(std::size(kMigrations)); }

QString HostDatabase::DefaultPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath("kvhost.sqlite");
}

QString HostDatabase::Failure(const QString& what, const QSqlError& error) const
{
    const QString detail = error.text().trimmed();
    const char* const engine = m_backend == SqlBackend::Sqlite ? "SQLite" : "PostgreSQL";
    return detail.isEmpty() ? QString("%1（数据库 %2）").arg(what, m_path)
                            : QString("%1（数据库 %2；%3：%4）").arg(what, m_path, QLatin1String(engine), detail);
}

void HostDatabase::fail(const QString& what, const QSqlError& error) const
{
    if (SqlDialect::IsSerializationConflict(m_backend, error))
        throw SerializationConflict(Failure("数据库正忙，请稍后重试", error));
    throw DatabaseError(Failure(what, error));
}

void HostDatabase::failQuery(QSqlQuery& q)
{
    const QSqlError error = q.lastError();
    if (m_backend == SqlBackend::PostgreSql)
        m_failedInTransaction.append(q);
    fail("数据库操作失败", error);
}

HostDatabase::HostDatabase(const QString& location, OpenMode mode)
    : m_path(location), m_connection(QString("kvhost-%1").arg(++g_connectionCounter))
{
    if (DatabaseAddress::LooksLikeServer(location)) {
        m_backend = SqlBackend::PostgreSql;
        openServer(mode);
        return;
    }
    if (location.trimmed().isEmpty())
        throw DatabaseError("未指定数据库文件");
    const QFileInfo info(location);
    if (info.isDir())
        throw DatabaseError(QString("%1 是一个目录，不是数据库文件").arg(location));
    const bool existed = info.exists();
    if (mode == OpenMode::Existing && !existed)
        throw DatabaseError(QString("数据库文件 %1 不存在（新建数据库请用 kvhost --init-db 文件）").arg(location));
    if (mode == OpenMode::New && existed)
        throw DatabaseError(QString("数据库文件 %1 已经存在，不会覆盖").arg(location));
    if (!existed)
        createFile(mode);

    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    m_db.setDatabaseName(location);
    m_db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!m_db.open()) {
        const QString why = Failure(QString("无法打开数据库文件 %1").arg(location), m_db.lastError());
        close();
        throw DatabaseError(why);
    }
    try {
        execRaw("PRAGMA foreign_keys = ON");
        inspectAndMigrate(mode);
    } catch (...) {
        close();
        throw;
    }
}

void HostDatabase::createFile(OpenMode mode)
{
    // The file exists, empty and readable by its owner only, before SQLite opens it: SQLite
    // gives the WAL and shared-memory files the mode of the database file.
    const QFileInfo info(m_path);
    const QString dir = info.absolutePath();
    if (!QDir(dir).exists()) {
        if (!QDir().mkpath(dir))
            throw DatabaseError(QString("无法创建数据库目录 %1").arg(dir));
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray name = QFile::encodeName(info.absoluteFilePath());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    // Another host created it a moment ago: open it as it is.
    if (errno == EEXIST && mode != OpenMode::New)
        return;
    throw DatabaseError(QString("无法创建数据库文件 %1（%2）").arg(m_path, QString::fromLocal8Bit(strerror(errno))));
}

void HostDatabase::close()
{
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

HostDatabase::~HostDatabase() { close(); }

void HostDatabase::openServer(OpenMode mode)
{
    DatabaseAddress where;
    QString why;
    if (!DatabaseAddress::Parse(m_path, where, why))
        throw DatabaseError(why);
    m_path = where.Display();
    if (!QSqlDatabase::isDriverAvailable(SqlDialect::DriverName(m_backend)))
        throw DatabaseError("本程序缺少 PostgreSQL 数据库驱动（Debian 软件包 libqt6sql6-psql）");
    m_db = QSqlDatabase::addDatabase(SqlDialect::DriverName(m_backend), m_connection);
    m_db.setHostName(where.host);
    if (where.port > 0)
        m_db.setPort(where.port);
    m_db.setUserName(where.user);
    m_db.setDatabaseName(where.database);
    m_db.setConnectOptions(where.options);
    if (!m_db.open()) {
        const QSqlError error = m_db.lastError();
        close();
        throw DatabaseError(SqlDialect::DescribeConnectFailure(where, error));
    }
    try {
        // A host that stops in the middle of a message must not hold its locks for long.
        execRaw("SET idle_in_transaction_session_timeout = '60s'");
        auto judge = [&](int current) {
            if (current < 0)
                throw DatabaseError(QString("数据库 %1 已有其他程序的表，不是本系统的数据库，未做任何改动").arg(m_path));
            if (current > LatestSchemaVersion())
                throw DatabaseError(QString("数据库 %1 的版本 %2 高于本程序支持的版本 %3，请升级程序；数据库未做任何改动")
                                        .arg(m_path)
                                        .arg(current)
                                        .arg(LatestSchemaVersion()));
            if (mode == OpenMode::New && current > 0)
                throw DatabaseError(QString("数据库 %1 已经建立，不会覆盖").arg(m_path));
            // An empty server database is made by the administrator's createdb; the host must
            // not fill it with a schema nobody can log in to.
            if (mode == OpenMode::Existing && current == 0)
                throw DatabaseError(QString("数据库 %1 还是空的：请先用 kvhost --init-db %1 建立（一位管理员，没有演示数据）")
                                        .arg(m_path));
        };
        // A current schema is only read: opening takes no lock that a writer would wait for.
        int current = serverSchemaVersion();
        judge(current);
        if (current == LatestSchemaVersion())
            return;
        // Hosts starting at once on a new database take turns; the later ones find the work
        // done. READ COMMITTED, so the version read after the lock is the one committed then.
        execRaw("BEGIN");
        execRaw(SqlDialect::MigrationLockStatement());
        current = serverSchemaVersion();
        judge(current);
        if (current == 0) {
            execRaw(QString("CREATE TABLE %1 (l_version INTEGER NOT NULL)").arg(SqlDialect::SchemaVersionTable()));
            execRaw(QString("INSERT INTO %1 VALUES (0)").arg(SqlDialect::SchemaVersionTable()));
        }
        for (int v = current; v < LatestSchemaVersion(); ++v) {
            for (const QString& statement : SqlDialect::MigrationStatements(m_backend, v, kMigrations[v]))
                execRaw(statement);
            execRaw(QString("UPDATE %1 SET l_version = %2").arg(SqlDialect::SchemaVersionTable()).arg(v + 1));
        }
        m_created = current == 0;
        if (m_created && mode == OpenMode::CreateDemo)
            SeedDemoData(*this);
        execRaw("COMMIT");
    } catch (...) {
        // Closing the connection rolls back whatever the migration had begun.
        close();
        throw;
    }
}

bool HostDatabase::reconnect()
{
    if (m_backend != SqlBackend::PostgreSql)
        return false;
    m_failedInTransaction.clear();
    m_db.close();
    if (!m_db.open())
        return false;
    QSqlQuery q(m_db);
    return q.exec("SET idle_in_transaction_session_timeout = '60s'");
}

int HostDatabase::serverSchemaVersion()
{
    // One statement, one snapshot: a host creating the schema right now is seen either not at
    // all or finished. -1: tables of another program and no schema version.
    const int otherTables = Scalar("SELECT CASE WHEN to_regclass(?) IS NOT NULL THEN -1 ELSE "
                                   "(SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema()) END",
                                   {SqlDialect::SchemaVersionTable()})
                                .toInt();
    if (otherTables < 0)
        return Scalar(QString("SELECT l_version FROM %1").arg(SqlDialect::SchemaVersionTable())).toInt();
    return otherTables == 0 ? 0 : -1;
}

void HostDatabase::execRaw(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        fail("数据库操作失败", q.lastError());
}

int HostDatabase::SchemaVersion()
{
    return m_backend == SqlBackend::PostgreSql ? serverSchemaVersion() : Scalar("PRAGMA user_version").toInt();
}

void HostDatabase::inspectAndMigrate(OpenMode mode)
{
    // First only read what the file is, so that a host starting on a current database never
    // waits for the write lock and a foreign or newer file is left exactly as it was.
    struct Header {
        qint64 applicationId = 0;
        int version = 0;
        int objects = 0;
        bool ourTables = false;
    };
    auto read = [this](const QString& context) {
        Header h;
        QSqlQuery q(m_db);
        auto scalar = [&](const QString& sql) {
            if (!q.exec(sql) || !q.next())
                throw DatabaseError(Failure(context, q.lastError()));
            return q.value(0);
        };
        h.applicationId = scalar("PRAGMA application_id").toLongLong();
        h.version = scalar("PRAGMA user_version").toInt();
        h.objects = scalar("SELECT COUNT(*) FROM sqlite_master").toInt();
        h.ourTables = scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                             "AND name IN ('subintr', 'subintr_pending', 'operators', 'history')")
                          .toInt() == 4;
        q.finish();
        return h;
    };
    auto judge = [this](const Header& h) {
        const bool empty = h.objects == 0 && h.version == 0;
        // Databases made before the id was written have our tables and a schema version.
        const bool ours = h.applicationId == ApplicationId ||
                          (h.applicationId == 0 && (empty || (h.version >= 1 && h.ourTables)));
        if (!ours)
            throw DatabaseError(QString("文件 %1 不是本系统的数据库，未做任何改动").arg(m_path));
        if (h.version > LatestSchemaVersion())
            throw DatabaseError(QString("数据库 %1 的版本 %2 高于本程序支持的版本 %3，请升级程序；数据库未做任何改动")
                                    .arg(m_path)
                                    .arg(h.version)
                                    .arg(LatestSchemaVersion()));
    };

    Header h;
    {
        Transaction tx(*this, Transaction::Read);
        h = read(QString("无法读取数据库文件 %1，文件可能已损坏或不是数据库").arg(m_path));
        tx.Commit();
    }
    judge(h);
    switchToWal();
    if (h.version == LatestSchemaVersion() && h.applicationId == ApplicationId)
        return;

    Transaction tx(*this, Transaction::Write);
    // Another host may have created or migrated it while this one waited for the lock.
    h = read(QString("无法读取数据库文件 %1").arg(m_path));
    judge(h);
    migrate(h.version);
    execRaw(QString("PRAGMA application_id = %1").arg(ApplicationId));
    m_created = h.version == 0;
    if (m_created && mode == OpenMode::CreateDemo)
        SeedDemoData(*this);
    tx.Commit();
}

void HostDatabase::switchToWal()
{
    // Readers and one writer at a time without blocking each other. Setting the mode needs a
    // moment alone with the file, which other hosts starting at the same time may hold; SQLite
    // does not wait on its own for that, so this does.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery q(m_db);
        if (q.exec("PRAGMA journal_mode") && q.next() && q.value(0).toString().compare("wal", Qt::CaseInsensitive) == 0)
            return;
        q.finish();
        if (q.exec("PRAGMA journal_mode = WAL") && q.next()) {
            const QString mode = q.value(0).toString();
            if (mode.compare("wal", Qt::CaseInsensitive) == 0)
                return;
            throw DatabaseError(QString("数据库 %1 无法使用 WAL 日志模式（SQLite 仍为 %2 模式），"
                                        "请把数据库放在本地磁盘上").arg(m_path, mode));
        }
        const QSqlError e = q.lastError();
        if (!isBusy(e) || waited.elapsed() > kWalWaitMs)
            throw DatabaseError(Failure("无法把数据库切换为 WAL 日志模式", e));
        QThread::msleep(20);
    }
}

void HostDatabase::migrate(int from)
{
    for (int v = from; v < LatestSchemaVersion(); ++v) {
        // Statements are separated by ";\n" at the end of a line; trigger bodies keep their
        // inner "; END;" on one line.
        const QStringList statements =
            QString::fromUtf8(kMigrations[v]).split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
        for (const QString& s : statements)
            if (!s.trimmed().isEmpty())
                execRaw(s);
        execRaw(QString("PRAGMA user_version = %1").arg(v + 1));
    }
}

QSqlQuery HostDatabase::Run(const QString& sql, const QList<QVariant>& values)
{
    // A statement outside any transaction (the inbox's count, a right looked up) on a server
    // connection that was lost opens a new one; inside a transaction the message fails whole.
    if (m_backend == SqlBackend::PostgreSql && !m_inTransaction && !m_db.isOpen())
        reconnect();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A statement without values runs as it is: PostgreSQL prepares no DDL.
    if (values.isEmpty()) {
        if (!q.exec(sql))
            failQuery(q);
        return q;
    }
    if (!q.prepare(sql))
        failQuery(q);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        failQuery(q);
    return q;
}

QSqlQuery HostDatabase::Run(const QString& sql, std::initializer_list<QVariant> values)
{
    return Run(sql, QList<QVariant>(values));
}

QVariant HostDatabase::Scalar(const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = Run(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QString HostDatabase::BeginStatement(bool write) const { return SqlDialect::BeginStatement(m_backend, write); }

Transaction::Transaction(HostDatabase& db, Kind kind) : m_db(db)
{
    QSqlQuery q(db.Connection());
    if (!q.exec(db.BeginStatement(kind == Write))) {
        // A server restarted, or a connection the network dropped: the next message opens a
        // new one, so the host goes on without being restarted. Nothing was begun on the old one.
        const QSqlError error = q.lastError();
        q = QSqlQuery();
        if (!db.reconnect() || !QSqlQuery(db.Connection()).exec(db.BeginStatement(kind == Write)))
            throw DatabaseError(db.Failure("数据库正忙或无法访问，请稍后重试", error));
    }
    m_open = true;
    db.m_inTransaction = true;
}

Transaction::~Transaction()
{
    m_db.m_inTransaction = false;
    if (m_open) {
        QSqlQuery q(m_db.Connection());
        q.exec("ROLLBACK");
        // Statements of a failed transaction could not be freed on the server while it was
        // aborted; none of them is in use any more.
        if (m_db.Backend() == SqlBackend::PostgreSql) {
            m_db.m_failedInTransaction.clear();
            q.exec("DEALLOCATE ALL");
        }
    }
}

void Transaction::Commit()
{
    QSqlQuery q(m_db.Connection());
    const bool committed = q.exec("COMMIT");
    if (committed || m_db.Backend() == SqlBackend::PostgreSql)
        m_db.m_inTransaction = false;
    if (!committed) {
        // A server ends the transaction whatever the outcome; SQLite keeps it open to roll back.
        if (m_db.Backend() == SqlBackend::PostgreSql)
            m_open = false;
        if (SqlDialect::IsSerializationConflict(m_db.Backend(), q.lastError()))
            throw SerializationConflict(m_db.Failure("数据库正忙，请稍后重试", q.lastError()));
        throw DatabaseError(m_db.Failure("数据库提交失败", q.lastError()));
    }
    m_open = false;
}

#include "HostDatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QStandardPaths>

#include "BusinessError.h"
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
};

QString describe(const QSqlError& e) { return e.text().trimmed(); }

} // namespace

int HostDatabase::LatestSchemaVersion() { return int(std::size(kMigrations)); }

QString HostDatabase::DefaultPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath("kvhost.sqlite");
}

HostDatabase::HostDatabase(const QString& path, bool seedDemo)
    : m_path(path), m_connection(QString("kvhost-%1").arg(++g_connectionCounter))
{
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() && !QDir().mkpath(info.absolutePath()))
        throw BusinessError(QString("无法创建数据库目录：%1").arg(info.absolutePath()));
    m_db = QSqlDatabase::addDatabase("QSQLITE", m_connection);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
    if (!m_db.open()) {
        const QString why = describe(m_db.lastError());
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw BusinessError(QString("无法打开数据库 %1：%2").arg(path, why));
    }
    try {
        execRaw("PRAGMA busy_timeout = 5000");
        execRaw("PRAGMA journal_mode = WAL");
        execRaw("PRAGMA foreign_keys = ON");
        migrate(seedDemo);
    } catch (...) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
        throw;
    }
}

HostDatabase::~HostDatabase()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

void HostDatabase::execRaw(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw BusinessError(QString("数据库操作失败：%1").arg(describe(q.lastError())));
}

int HostDatabase::SchemaVersion() { return Scalar("PRAGMA user_version").toInt(); }

void HostDatabase::migrate(bool seedDemo)
{
    Transaction tx(*this, Transaction::Write);
    const int current = SchemaVersion();
    if (current > LatestSchemaVersion())
        throw BusinessError(QString("数据库版本 %1 高于本程序支持的版本 %2，请升级程序")
                                .arg(current)
                                .arg(LatestSchemaVersion()));
    for (int v = current; v < LatestSchemaVersion(); ++v) {
        // Statements are separated by ";\n" at the end of a line; trigger bodies keep their
        // inner "; END;" on one line.
        const QStringList statements =
            QString::fromUtf8(kMigrations[v]).split(QStringLiteral(";\n"), Qt::SkipEmptyParts);
        for (const QString& s : statements)
            if (!s.trimmed().isEmpty())
                execRaw(s);
        execRaw(QString("PRAGMA user_version = %1").arg(v + 1));
    }
    if (current == 0 && seedDemo)
        SeedDemoData(*this);
    tx.Commit();
}

QSqlQuery HostDatabase::Run(const QString& sql, const QList<QVariant>& values)
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw BusinessError(QString("数据库操作失败：%1").arg(describe(q.lastError())));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw BusinessError(QString("数据库操作失败：%1").arg(describe(q.lastError())));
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

Transaction::Transaction(HostDatabase& db, Kind kind) : m_db(db)
{
    QSqlQuery q(db.Connection());
    if (!q.exec(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN"))
        throw BusinessError(
            QString("数据库正忙，请稍后重试（%1）").arg(q.lastError().text().trimmed()));
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) {
        QSqlQuery q(m_db.Connection());
        q.exec("ROLLBACK");
    }
}

void Transaction::Commit()
{
    QSqlQuery q(m_db.Connection());
    if (!q.exec("COMMIT"))
        throw BusinessError(QString("数据库提交失败：%1").arg(q.lastError().text().trimmed()));
    m_open = false;
}

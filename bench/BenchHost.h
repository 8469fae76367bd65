#pragma once
// Set-up shared by the benchmarks of the host service: a service on a throwaway SQLite file, the
// reference data of the books it measures, and many settings of one book.

#include <QDate>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "HostDatabase.h"
#include "HostService.h"

namespace bench {

// A host service on a new, empty SQLite file in a temporary folder that goes with it. Standard
// paths are in test mode, so that the run neither reads nor changes the user's own settings.
class TemporaryHost {
public:
    TemporaryHost() : m_location(location(m_dir)), service(m_location, false) {}
    TemporaryHost(const TemporaryHost&) = delete;
    TemporaryHost& operator=(const TemporaryHost&) = delete;

private:
    static QString location(const QTemporaryDir& dir)
    {
        QStandardPaths::setTestModeEnabled(true);
        return dir.filePath("bench.sqlite");
    }

    QTemporaryDir m_dir;
    QString m_location;

public:
    HostService service;
};

// Book 5 (and with books = 2 book 6 as well) with distributor D1 and its two subjects; operator 1
// makes with every right on them, and with a verifier operator 2 verifies book 5; a setting
// needs verifying (mode 2).
inline void ReferenceData(HostDatabase& db, int books = 1, bool verifier = false)
{
    static const char* const names[] = {"基金五号", "基金六号"};
    for (int b = 0; b < books; ++b)
        db.Run("INSERT INTO books (l_id, vc_name) VALUES (?, ?)", {5 + b, QString::fromUtf8(names[b])});
    db.Run("INSERT INTO distributors VALUES ('D1', '甲银行')");
    for (int b = 0; b < books; ++b)
        db.Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx) VALUES "
               "(?, '1221.03', '应收利息_申购款利息', 1), (?, '6011.02', '利息收入_申购款利息', 2)",
               {5 + b, 5 + b});
    db.Run(verifier ? "INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员'), (2, '复核员')"
                    : "INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员')");
    for (int b = 0; b < books; ++b)
        db.Run("INSERT INTO book_rights VALUES (1, ?, 7)", {5 + b});
    if (verifier)
        db.Run("INSERT INTO book_rights VALUES (2, 5, 4)");
    db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value) VALUES (0, 'JCSZ_SUBINTSZSFFH', '2')");
}

// `count` settings of book 5, two a day from 2000-01-01 (one per interest type), so that none
// overlaps another; every tenth has a pending rate change, and with someOpenEnded every third
// has no end. In one transaction.
inline void Settings(HostDatabase& db, int count, bool someOpenEnded)
{
    Transaction tx(db, Transaction::Write);
    QSqlQuery add(db.Connection());
    add.prepare("INSERT INTO subintr (l_ztbh, l_state, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, "
                "l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, vc_fhr, d_llsj) VALUES "
                "(5, ?, ?, ?, 'D1', '甲银行', ?, 1, 1, 360, ?, '1221.03', '6011.02', '1', '2', '2024-01-01T00:00:00Z')");
    QSqlQuery pending(db.Connection());
    pending.prepare("INSERT INTO subintr_pending (l_id, l_ztbh, l_xgbz, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, "
                    "l_zhlx, l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, d_llsj) "
                    "SELECT l_id, l_ztbh, 3, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, "
                    "en_nll + 0.25, vc_jfkm, vc_dfkm, '1', d_llsj FROM subintr WHERE l_id = ?");
    const QDate first(2000, 1, 1);
    for (int i = 0; i < count; ++i) {
        const QString d = first.addDays(i / 2).toString(Qt::ISODate);
        const bool modified = i % 10 == 0;
        add.addBindValue(modified ? 3 : 1);
        add.addBindValue(d);
        add.addBindValue(someOpenEnded && i % 3 == 0 ? QVariant() : QVariant(d));
        add.addBindValue(i % 2 ? "2" : "1");
        add.addBindValue(1.0 + (i % 400) / 100.0);
        add.exec();
        if (modified) {
            pending.addBindValue(add.lastInsertId());
            pending.exec();
        }
    }
    tx.Commit();
}

// The baseline of the list answer: book 5's current settings from 2000-01-01 on with their
// pending versions, every column read, in one transaction. Returns the non-null cells.
inline qint64 ReadBookRows(HostDatabase& db)
{
    Transaction tx(db, Transaction::Read);
    QSqlQuery q = db.Run("SELECT s.*, p.* FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id "
                         "WHERE s.l_ztbh = ? AND (s.d_jsrq IS NULL OR s.d_jsrq >= ?) ORDER BY s.l_id",
                         {5, QString("2000-01-01")});
    qint64 cells = 0;
    while (q.next())
        for (int c = 0; c < 18; ++c)
            cells += q.value(c).isNull() ? 0 : 1;
    q.finish();
    tx.Commit();
    return cells;
}

} // namespace bench

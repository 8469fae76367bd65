// Get_SUBINTR_List for a book with 100,000 settings against only reading the same rows from the
// database, in the same run; and the size of the answer. Goal: the answer costs at most 3x the read.
#include <QCoreApplication>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "HostDatabase.h"
#include "HostService.h"
#include "OperatorDirectory.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void populate(HostDatabase& db, int settings)
{
    Transaction tx(db, Transaction::Write);
    db.Run("INSERT INTO books (l_id, vc_name) VALUES (5, '基金五号')");
    db.Run("INSERT INTO distributors VALUES ('D1', '甲银行')");
    db.Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx) VALUES "
           "(5, '1221.03', '应收利息_申购款利息', 1), (5, '6011.02', '利息收入_申购款利息', 2)");
    db.Run("INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员')");
    db.Run("INSERT INTO book_rights VALUES (1, 5, 7)");
    db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value) VALUES (0, 'JCSZ_SUBINTSZSFFH', '2')");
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
    for (int i = 0; i < settings; ++i) {
        // One-day periods, so that no two overlap; every tenth setting has a pending change and
        // every third is open-ended.
        const QDate d = first.addDays(i / 2);
        const bool modified = i % 10 == 0;
        add.addBindValue(modified ? 3 : 1);
        add.addBindValue(d.toString(Qt::ISODate));
        add.addBindValue(i % 3 == 0 ? QVariant() : QVariant(d.toString(Qt::ISODate)));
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int settings = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = 5;
    QTemporaryDir dir;
    HostService service(dir.filePath("bench.sqlite"), false);
    const auto t0 = Clock::now();
    populate(service.Database(), settings);
    std::printf("populated %d settings in %.0f ms\n", settings, ms(Clock::now() - t0));
    service.SetCurrentUser(1);

    // Baseline: read the same rows with their pending versions, every column, in one transaction.
    std::vector<double> readTimes, answerTimes;
    qint64 cells = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        {
            Transaction tx(service.Database(), Transaction::Read);
            QSqlQuery q = service.Database().Run(
                "SELECT s.*, p.* FROM subintr s LEFT JOIN subintr_pending p ON p.l_id = s.l_id "
                "WHERE s.l_ztbh = ? AND (s.d_jsrq IS NULL OR s.d_jsrq >= ?) ORDER BY s.l_id",
                {5, QString("2000-01-01")});
            cells = 0;
            while (q.next())
                for (int c = 0; c < 18; ++c)
                    cells += q.value(c).isNull() ? 0 : 1;
            q.finish();
            tx.Commit();
        }
        readTimes.push_back(ms(Clock::now() - start));
    }
    QString answer;
    for (int r = 0; r < rounds; ++r) {
        QString error;
        const auto start = Clock::now();
        const int code = service.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20000101\" verify=\"1\"/>",
                                                answer, error, true);
        answerTimes.push_back(ms(Clock::now() - start));
        if (code < 0) {
            std::fprintf(stderr, "Get_SUBINTR_List failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const double read = median(readTimes), full = median(answerTimes);
    const qsizetype rows = answer.count(QStringLiteral("<z:row "));
    const QByteArray utf8 = answer.toUtf8();
    std::printf("read rows only:     %8.1f ms (median of %d, %lld non-null cells)\n", read, rounds, qint64(cells));
    std::printf("Get_SUBINTR_List:   %8.1f ms (median of %d, %lld rows)\n", full, rounds, qint64(rows));
    std::printf("ratio answer/read:  %8.2f (goal <= 3.00)\n", full / read);
    std::printf("answer size:        %8.2f MB UTF-8, %.0f bytes per row\n", utf8.size() / 1048576.0,
                double(utf8.size()) / double(std::max<qsizetype>(rows, 1)));
    return 0;
}

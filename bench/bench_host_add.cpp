// An addition to a book that holds 100,000 settings, against an addition to an empty book and
// against reading the full book, in the same run. The overlap check of an addition runs under
// the write lock: it must look its neighbours up in the period index, not read the book, so
// an addition costs about the same whatever the book holds and a small part of one read.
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

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void reference(HostDatabase& db)
{
    Transaction tx(db, Transaction::Write);
    db.Run("INSERT INTO books (l_id, vc_name) VALUES (5, '基金五号'), (6, '基金六号')");
    db.Run("INSERT INTO distributors VALUES ('D1', '甲银行')");
    for (int book : {5, 6})
        db.Run("INSERT INTO subjects (l_ztbh, vc_code, vc_name, l_jdfx) VALUES "
               "(?, '1221.03', '应收利息_申购款利息', 1), (?, '6011.02', '利息收入_申购款利息', 2)",
               {book, book});
    db.Run("INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员')");
    db.Run("INSERT INTO book_rights VALUES (1, 5, 7), (1, 6, 7)");
    db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value) VALUES (0, 'JCSZ_SUBINTSZSFFH', '2')");
    tx.Commit();
}

// One-day periods, consecutive per interest type, so that none overlaps another as the
// service keeps them; every tenth has a pending rate change.
void populate(HostDatabase& db, int settings)
{
    Transaction tx(db, Transaction::Write);
    QSqlQuery add(db.Connection());
    add.prepare("INSERT INTO subintr (l_ztbh, l_state, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, "
                "l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, vc_fhr, d_llsj) VALUES "
                "(5, ?, ?, ?, 'D1', '甲银行', ?, 1, 1, 360, ?, '1221.03', '6011.02', '1', '2', '2024-01-01T00:00:00Z')");
    QSqlQuery pending(db.Connection());
    pending.prepare("INSERT INTO subintr_pending (l_id, l_ztbh, l_xgbz, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, "
                    "l_zhlx, l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, d_llsj, l_version) "
                    "SELECT l_id, l_ztbh, 3, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, "
                    "en_nll + 0.25, vc_jfkm, vc_dfkm, '1', d_llsj, 2 FROM subintr WHERE l_id = ?");
    const QDate first(2000, 1, 1);
    for (int i = 0; i < settings; ++i) {
        const QString d = first.addDays(i / 2).toString(Qt::ISODate);
        const bool modified = i % 10 == 0;
        add.addBindValue(modified ? 3 : 1);
        add.addBindValue(d);
        add.addBindValue(d);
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

QString addition(int book, const QDate& day)
{
    const QString d = day.toString(Qt::ISODate);
    return QString("<Param ID=\"0\" verify=\"1\" ztbh=\"%1\" begin=\"%2\" end=\"%2\" jgid=\"D1\" zhlx=\"1\" "
                   "jfkm=\"1221.03\" dfkm=\"6011.02\" nll=\"1.5\" jxts=\"1\" jxlx=\"1\" njxts=\"360\" "
                   "VC_ZTMC=\"\" JGMC=\"甲银行\" JXLXMC=\"申购\" />")
        .arg(book)
        .arg(d);
}

// Times one addition on the book, on a day after everything the book holds.
double addition(HostService& service, int book, QDate& day)
{
    QString result, error;
    const auto start = Clock::now();
    const int code = service.BusinessMethod("Add_SUBINTR_Item", addition(book, day), result, error, true);
    const double took = ms(Clock::now() - start);
    day = day.addDays(1);
    if (code < 0) {
        std::fprintf(stderr, "Add_SUBINTR_Item failed: %s\n", qPrintable(error));
        std::exit(1);
    }
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int settings = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int count = 31;
    QTemporaryDir dir;
    HostService service(dir.filePath("bench.sqlite"), false);
    reference(service.Database());
    const auto t0 = Clock::now();
    populate(service.Database(), settings);
    std::printf("populated %d settings in %.0f ms\n", settings, ms(Clock::now() - t0));
    service.SetCurrentUser(1);

    // Taking turns, so that warming up and the WAL's checkpoints fall on both alike.
    QDate emptyDay(2300, 1, 1), fullDay(2300, 1, 1);
    std::vector<double> emptyTimes, fullTimes;
    for (int i = 0; i < count; ++i) {
        emptyTimes.push_back(addition(service, 6, emptyDay));
        fullTimes.push_back(addition(service, 5, fullDay));
    }
    const double empty = median(emptyTimes), full = median(fullTimes);
    std::vector<double> reads;
    for (int r = 0; r < 5; ++r) {
        QString answer, error;
        const auto start = Clock::now();
        service.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20000101\" verify=\"1\"/>", answer, error, true);
        reads.push_back(ms(Clock::now() - start));
    }
    const double read = median(reads);

    // The plan of the look-ups the overlap check runs.
    QString plan;
    QSqlQuery q = service.Database().Run(
        "EXPLAIN QUERY PLAN SELECT s.l_id FROM subintr s WHERE s.l_ztbh = 5 AND s.vc_jgid = 'D1' AND s.l_zhlx = 1 "
        "AND s.vc_jxlx = '1' AND s.l_state <> 5 AND s.l_id <> 0 AND s.d_ksrq < '2300-01-01' ORDER BY s.d_ksrq DESC LIMIT 1");
    while (q.next())
        plan += q.value(3).toString() + "; ";
    q.finish();

    std::printf("addition, empty book:       %8.2f ms (median of %d)\n", empty, count);
    std::printf("addition, %6d settings:   %8.2f ms (median of %d)\n", settings, full, count);
    std::printf("Get_SUBINTR_List of book:   %8.2f ms (median of 5)\n", read);
    std::printf("ratio addition/read:        %8.3f (goal well below 1: no scan of the book under the write lock)\n", full / read);
    std::printf("ratio full/empty book:      %8.2f (goal about 1: the overlap check uses the index)\n", full / empty);
    std::printf("overlap look-up plan:       %s\n", qPrintable(plan));
    return 0;
}

// An addition to a book that holds 100,000 settings, against an addition to an empty book and
// against reading the full book, in the same run. The overlap check of an addition runs under
// the write lock: it must look its neighbours up in the period index, not read the book, so
// an addition costs about the same whatever the book holds and a small part of one read.
#include <QCoreApplication>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchHost.h"
#include "BenchTiming.h"

namespace {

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
    const auto start = bench::Clock::now();
    const int code = service.BusinessMethod("Add_SUBINTR_Item", addition(book, day), result, error, true);
    const double took = bench::Ms(bench::Clock::now() - start);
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
    const int settings = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int count = 31;
    bench::TemporaryHost host;
    HostService& service = host.service;
    {
        Transaction tx(service.Database(), Transaction::Write);
        bench::ReferenceData(service.Database(), 2);
        tx.Commit();
    }
    const auto t0 = bench::Clock::now();
    bench::Settings(service.Database(), settings, false);
    std::printf("populated %d settings in %.0f ms\n", settings, bench::Ms(bench::Clock::now() - t0));
    service.SetCurrentUser(1);

    // Taking turns, so that warming up and the WAL's checkpoints fall on both alike.
    QDate emptyDay(2300, 1, 1), fullDay(2300, 1, 1);
    std::vector<double> emptyTimes, fullTimes;
    for (int i = 0; i < count; ++i) {
        emptyTimes.push_back(addition(service, 6, emptyDay));
        fullTimes.push_back(addition(service, 5, fullDay));
    }
    const double empty = bench::Median(emptyTimes), full = bench::Median(fullTimes);
    std::vector<double> reads;
    for (int r = 0; r < 5; ++r) {
        QString answer, error;
        const auto start = bench::Clock::now();
        service.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20000101\" verify=\"1\"/>", answer, error, true);
        reads.push_back(bench::Ms(bench::Clock::now() - start));
    }
    const double read = bench::Median(reads);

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

// Get_SUBINTR_List for a book with 100,000 settings against only reading the same rows from the
// database, in the same run; and the size of the answer. Goal: the answer costs at most 3x the read.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchHost.h"
#include "BenchTiming.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int settings = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int rounds = 5;
    bench::TemporaryHost host;
    HostService& service = host.service;
    const auto t0 = bench::Clock::now();
    bench::ReferenceData(service.Database());
    bench::Settings(service.Database(), settings, true);
    std::printf("populated %d settings in %.0f ms\n", settings, bench::Ms(bench::Clock::now() - t0));
    service.SetCurrentUser(1);

    // Baseline: read the same rows with their pending versions, every column, in one transaction.
    std::vector<double> readTimes, answerTimes;
    qint64 cells = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        cells = bench::ReadBookRows(service.Database());
        readTimes.push_back(bench::Ms(bench::Clock::now() - start));
    }
    QString answer;
    for (int r = 0; r < rounds; ++r) {
        QString error;
        const auto start = bench::Clock::now();
        const int code = service.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20000101\" verify=\"1\"/>",
                                                answer, error, true);
        answerTimes.push_back(bench::Ms(bench::Clock::now() - start));
        if (code < 0) {
            std::fprintf(stderr, "Get_SUBINTR_List failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    const double read = bench::Median(readTimes), full = bench::Median(answerTimes);
    const qsizetype rows = answer.count(QStringLiteral("<z:row "));
    const QByteArray utf8 = answer.toUtf8();
    std::printf("read rows only:     %8.1f ms (median of %d, %lld non-null cells)\n", read, rounds, qint64(cells));
    std::printf("Get_SUBINTR_List:   %8.1f ms (median of %d, %lld rows)\n", full, rounds, qint64(rows));
    std::printf("ratio answer/read:  %8.2f (goal <= 3.00)\n", full / read);
    std::printf("answer size:        %8.2f MB UTF-8, %.0f bytes per row\n", utf8.size() / 1048576.0,
                double(utf8.size()) / double(std::max<qsizetype>(rows, 1)));
    return 0;
}

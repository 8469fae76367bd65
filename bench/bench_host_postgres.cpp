// The business service on a PostgreSQL server (the throwaway server `make bench` starts; its
// folder in KVHOST_TEST_PG_STATE), measured against baselines from the same run:
// - Get_SUBINTR_List for a book with 100,000 settings against reading the same rows with a plain
//   query (goal: at most 3x, as on SQLite);
// - verification messages per second from 8 processes at once against one process, each process
//   with its own connection, every message its own serialisable transaction.
// Without a server it says so and exits 0.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchHost.h"
#include "BenchTiming.h"
#include "HostDatabase.h"
#include "HostService.h"
#include "TestDatabase.h"

namespace {

// `count` settings of book 5 in state `state` (one-day periods, so none overlaps another); in
// the list set every tenth has a pending modification and every third is open-ended, as in the
// SQLite benchmark of the same answer.
void settings(HostDatabase& db, int count, int state, bool withPending)
{
    db.Run(QString("INSERT INTO subintr (l_ztbh, l_state, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, "
                   "l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, vc_fhr, d_llsj) "
                   "SELECT 5, CASE WHEN %2 AND i % 10 = 0 THEN 3 ELSE %3 END, "
                   "to_char(DATE '2000-01-01' + i / 2, 'YYYY-MM-DD'), "
                   "CASE WHEN i % 3 = 0 THEN NULL ELSE to_char(DATE '2000-01-01' + i / 2, 'YYYY-MM-DD') END, "
                   "'D1', '甲银行', CASE WHEN i % 2 = 1 THEN '2' ELSE '1' END, 1, 1, 360, 1.0 + (i % 400) / 100.0, "
                   "'1221.03', '6011.02', '1', CASE WHEN %3 = 1 THEN '2' END, '2024-01-01T00:00:00Z' "
                   "FROM generate_series(0, %1 - 1) AS i")
               .arg(count)
               .arg(withPending ? "TRUE" : "FALSE")
               .arg(state));
    if (withPending)
        db.Run("INSERT INTO subintr_pending (l_id, l_ztbh, l_xgbz, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, "
               "l_jxts, l_njxts, en_nll, vc_jfkm, vc_dfkm, vc_llr, d_llsj) "
               "SELECT l_id, l_ztbh, 3, d_ksrq, d_jsrq, vc_jgid, vc_jgmc, vc_jxlx, l_zhlx, l_jxts, l_njxts, en_nll + 0.25, "
               "vc_jfkm, vc_dfkm, '1', d_llsj FROM subintr WHERE l_state = 3");
    db.Run("ANALYZE");
}

int listBenchmark(int count)
{
    TestDatabase database;
    HostService service(database.Location(), false);
    bench::ReferenceData(service.Database(), 1, true);
    QElapsedTimer populated;
    populated.start();
    settings(service.Database(), count, 1, true);
    std::printf("populated %d settings in %lld ms\n", count, populated.elapsed());
    service.SetCurrentUser(1);

    qint64 cells = 0;
    const double read = bench::BestSeconds([&] { cells = bench::ReadBookRows(service.Database()); }, 5);
    QString answer, error;
    int code = 0;
    const double full = bench::BestSeconds([&] {
        code = service.BusinessMethod("Get_SUBINTR_List", "<param ztbh=\"5\" date=\"20000101\" verify=\"1\"/>",
                                      answer, error, true);
    }, 5);
    if (code < 0) {
        std::fprintf(stderr, "Get_SUBINTR_List failed: %s\n", qPrintable(error));
        return 1;
    }
    const qsizetype rows = answer.count(QStringLiteral("<z:row "));
    std::printf("PostgreSQL, %lld rows, best of 5 (%lld non-null cells read):\n", qint64(rows), qint64(cells));
    bench::ReportRatio("Get_SUBINTR_List vs plain query of the rows", full, read, double(rows), "row", 1e6, "us");
    std::printf("ratio answer/read: %.2f (goal <= 3.00)\n", full / read);
    return 0;
}

// One process of the throughput run: verifies the settings [first, last) and prints the count.
int verifyWorker(const QString& location, int first, int last)
{
    HostService service(location, OpenMode::Existing);
    service.SetCurrentUser(2);
    int verified = 0;
    for (int id = first; id < last; ++id) {
        QString result, error;
        if (service.BusinessMethod("Verify_SUBINTR_Item", QString("<Params id=\"%1\" ztbh=\"5\"/>").arg(id), result,
                                   error, true) >= 0)
            ++verified;
        else
            std::fprintf(stderr, "verify %d: %s\n", id, qPrintable(error));
    }
    std::printf("%d\n", verified);
    return verified == last - first ? 0 : 1;
}

// Seconds for `processes` worker processes to verify `perProcess` pending additions each.
double verifyRun(const QString& self, int processes, int perProcess, qint64* rollbacks)
{
    TestDatabase database;
    const int total = processes * perProcess;
    {
        HostService service(database.Location(), false);
        bench::ReferenceData(service.Database(), 1, true);
        settings(service.Database(), total, 2, false);
    }
    const QString conflicts = QString("SELECT xact_rollback FROM pg_stat_database WHERE datname = '%1'").arg(database.Name());
    auto rolledBack = [&] {
        HostDatabase db(database.Location(), OpenMode::Existing);
        return db.Scalar(conflicts).toLongLong();
    };
    const qint64 before = rolledBack();
    std::vector<std::unique_ptr<QProcess>> workers;
    QElapsedTimer timer;
    timer.start();
    for (int p = 0; p < processes; ++p) {
        workers.push_back(std::make_unique<QProcess>());
        workers.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Interleaved ranges: neighbouring settings are verified by different processes at once.
        workers.back()->start(self, {"--verify-worker", database.Location(), QString::number(1 + p * perProcess),
                                     QString::number(1 + (p + 1) * perProcess)});
    }
    bool ok = true;
    for (auto& w : workers) {
        w->waitForFinished(600000);
        ok = ok && w->exitStatus() == QProcess::NormalExit && w->exitCode() == 0;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Stats reach the view a moment after the transactions end.
    QThread::msleep(700);
    *rollbacks = rolledBack() - before;
    return ok ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args[1] == "--verify-worker") {
        // The driver's notes about statements of a lost race would bury the figures.
        QLoggingCategory::setFilterRules("default.warning=false");
        return verifyWorker(args[2], args[3].toInt(), args[4].toInt());
    }
    if (qEnvironmentVariableIsEmpty("KVHOST_TEST_PG_STATE")) {
        std::printf("no PostgreSQL server (make bench starts one with scripts/pg-server): skipped\n");
        return 0;
    }
    qputenv("KVHOST_TEST_BACKEND", "postgresql");
    const int count = args.size() > 1 ? std::max(1, args[1].toInt()) : 100000;
    if (listBenchmark(count) != 0)
        return 1;

    const int perProcess = 300;
    qint64 rollbacksOne = 0, rollbacksEight = 0;
    const double one = verifyRun(app.applicationFilePath(), 1, 8 * perProcess, &rollbacksOne);
    const double eight = verifyRun(app.applicationFilePath(), 8, perProcess, &rollbacksEight);
    if (one < 0 || eight < 0) {
        std::fprintf(stderr, "a verification failed\n");
        return 1;
    }
    const int messages = 8 * perProcess;
    std::printf("Verify_SUBINTR_Item, %d messages:\n", messages);
    std::printf("  1 process:   %7.0f messages/s (%lld rolled back)\n", messages / one, rollbacksOne);
    std::printf("  8 processes: %7.0f messages/s (%lld rolled back and run again)\n", messages / eight, rollbacksEight);
    std::printf("  throughput 8 processes / 1 process: %.2f\n", one / eight);
    return 0;
}

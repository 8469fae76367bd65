// Log-in with the operator's Argon2id hash against a log-in with a first-release salted
// SHA-256 hash, in the same run. Argon2id is meant to be slow for a guesser and still quick for
// the operator: the goal is 50 to 250 ms per log-in.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchHost.h"
#include "BenchTiming.h"
#include "OperatorDirectory.h"
#include "PasswordHash.h"

namespace {

double logIns(HostService& service, int id, const QString& password, int rounds)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        const bool ok = service.LogIn(id, password);
        times.push_back(bench::Ms(bench::Clock::now() - start));
        if (!ok) {
            std::fprintf(stderr, "log-in of operator %d failed\n", id);
            std::exit(1);
        }
    }
    return bench::Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::TemporaryHost host;
    HostService& service = host.service;
    HostDatabase& db = service.Database();
    db.Run("INSERT INTO operators (l_id, vc_name) VALUES (1, '制单员'), (2, '复核员')");
    service.Operators().SetPassword(1, "bench-password");
    const int rounds = 9;
    std::vector<double> hashes;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        PasswordHash::Hash("bench-password");
        hashes.push_back(bench::Ms(bench::Clock::now() - start));
    }
    const double argon = logIns(service, 1, "bench-password", rounds);
    // The first-release hash is upgraded at its first log-in: time each on a fresh legacy row.
    std::vector<double> legacy;
    for (int r = 0; r < rounds; ++r) {
        db.Run("UPDATE operators SET vc_salt = 's', vc_hash = ? WHERE l_id = 2", {PasswordHash::LegacySha256("bench-password", "s")});
        legacy.push_back(logIns(service, 2, "bench-password", 1));
    }
    const double sha = logIns(service, 2, "bench-password", 1); // now Argon2id as well
    std::vector<double> shaOnly;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        PasswordHash::Verify(PasswordHash::LegacySha256("bench-password", "s"), "s", "bench-password");
        shaOnly.push_back(bench::Ms(bench::Clock::now() - start));
    }
    std::printf("Argon2id hash (t=%llu, %zu MiB):  %8.1f ms (median of %d)\n", PasswordHash::OpsLimit,
                PasswordHash::MemLimit >> 20, bench::Median(hashes), rounds);
    std::printf("log-in, Argon2id:                 %8.1f ms (median of %d; goal 50 to 250 ms)\n", argon, rounds);
    std::printf("log-in, first-release SHA-256:    %8.1f ms (median of %d; includes its upgrade to Argon2id)\n",
                bench::Median(legacy), rounds);
    std::printf("log-in after the upgrade:         %8.1f ms\n", sha);
    std::printf("SHA-256 check alone:              %8.3f ms\n", bench::Median(shaOnly));
    std::printf("ratio Argon2id/SHA-256 check:     %8.0f\n", argon / std::max(bench::Median(shaOnly), 1e-6));
    return 0;
}

#pragma once
// Timing shared by the benchmarks: the best of a few runs, the median of timed runs, and one
// line per case that puts our figure beside its baseline from the same run.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double BestSeconds(F&& f, int repeat = 3)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// Prints seconds per unit scaled to the time unit given (1e6 with "us", 1e9 with "ns").
inline void ReportRatio(const char* what, double ours, double base, double units, const char* unit,
                        double scale, const char* timeUnit)
{
    std::printf("%-44s %9.1f %s/%s   baseline %9.1f %s/%s   ratio %.2f\n", what, ours * scale / units, timeUnit,
                unit, base * scale / units, timeUnit, unit, ours / base);
}

} // namespace bench

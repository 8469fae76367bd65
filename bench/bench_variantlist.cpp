// Selecting many rows looks each key up in a TVariantList. IndexOf goes through a hash, so a
// selection of n keys costs n look-ups of constant time; the baseline is the linear scan of
// the same list (what a plain list would do), run on the same keys in the same run.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "ruZevUtils.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int LinearIndexOf(const QList<Variant>& items, const Variant& v)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i] == v)
            return i;
    return -1;
}

// Select n keys [id, book], then ask for each again: hashed time and linear time.
void Run(int n, bool withLinear)
{
    TVariantList list;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i)
        list.Add(VarArrayOf({i, 5 + i % 3}));
    const auto t1 = Clock::now();
    long long found = 0;
    for (int i = 0; i < n; ++i)
        found += list.IndexOf(VarArrayOf({i, 5 + i % 3}));
    const auto t2 = Clock::now();
    double linear = 0;
    if (withLinear) {
        // The scan is quadratic; time a sample of keys and scale to n.
        const int sample = qMin(n, 2000);
        const QList<Variant> plain = list.Items();
        const auto s0 = Clock::now();
        for (int k = 0; k < sample; ++k) {
            const int i = int((qint64(k) * n) / sample);
            found += LinearIndexOf(plain, VarArrayOf({i, 5 + i % 3}));
        }
        linear = Ms(Clock::now() - s0) * n / sample;
    }
    std::printf("n=%7d  add %8.2f ms  hashed IndexOf %8.2f ms  (%.3f us/key)", n, Ms(t1 - t0), Ms(t2 - t1),
                Ms(t2 - t1) * 1000 / n);
    if (withLinear)
        std::printf("  linear scan ~%10.1f ms  ratio %.0fx", linear, linear / qMax(Ms(t2 - t1), 1e-6));
    std::printf("  [%lld]\n", found % 7);
}

// Deleting from the front keeps the hash right; its cost grows with the list like the shift.
void RunDeletes(int n)
{
    TVariantList list;
    for (int i = 0; i < n; ++i)
        list.Add(i);
    const auto t0 = Clock::now();
    const int deletes = qMin(n, 1000);
    for (int k = 0; k < deletes; ++k)
        list.Delete(0);
    const auto t1 = Clock::now();
    std::printf("n=%7d  %d deletes at the front %8.2f ms (%.1f us each)  IndexOf(last)=%d\n", n, deletes,
                Ms(t1 - t0), Ms(t1 - t0) * 1000 / deletes, list.IndexOf(n - 1));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("TVariantList: selection of n keys, hashed look-up against a linear scan\n");
    for (int n : {1000, 10000, 100000})
        Run(n, true);
    std::printf("scaling of the hashed look-up (time per key should stay flat):\n");
    for (int n : {100000, 400000})
        Run(n, false);
    for (int n : {10000, 100000})
        RunDeletes(n);
    return 0;
}

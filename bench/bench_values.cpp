// Cost of the platform's values in the list's hot paths: copying record-set cells, hashing
// NodeIDs for Locate and the selection list, showing money, and reading column description texts.
// Each figure is set against a Qt baseline measured in the same run.
#include "Classes.h"
#include "DateUtils.h"
#include "FormatFloat.h"
#include "Variant.h"

#include <QHash>
#include <QVariant>
#include <chrono>
#include <cstdio>

#include "BenchTiming.h"
#include <vector>

namespace {

// Results of the timed loops are stored here; a volatile write cannot be dropped, so the optimiser
// cannot discard the work that led to it.
volatile size_t g_sink;

// units is the number of items one timed run handles, so it must match the loop counts of both
// ours and base; otherwise the per-item figures mean nothing.
void report(const char* what, double ours, double base, double units, const char* unit)
{
    bench::ReportRatio(what, ours, base, units, unit, 1e9, "ns");
}

} // namespace

int main()
{
    // kCells is 1,600,000, the divisor for the three cell measurements below.
    constexpr int kRows = 100000, kCols = 16, kCells = kRows * kCols;
    std::printf("sizeof(Variant) = %zu, sizeof(QVariant) = %zu\n", sizeof(Variant), sizeof(QVariant));

    // A record set's worth of cells, in the mix of a settings list.
    std::vector<Variant> cells;
    std::vector<QVariant> qcells;
    cells.reserve(kCells);
    qcells.reserve(kCells);
    for (int i = 0; i < kCells; ++i) {
        // Remainders 5, 6 and 7 fall to default, so three cells in eight are text and one in eight
        // each is int, double, money, date and null.
        switch (i % 8) {
        case 0: cells.emplace_back(i); qcells.emplace_back(i); break;
        case 1: cells.emplace_back(i * 0.25); qcells.emplace_back(i * 0.25); break;
        // QVariant has no currency kind, so the baseline holds the same amount as a plain double.
        case 2: cells.push_back(Variant::FromCurrency(i * 0.01)); qcells.emplace_back(i * 0.01); break;
        case 3: cells.push_back(Variant::FromDate(45292 + i % 365)); qcells.emplace_back(double(45292 + i % 365)); break;
        case 4: cells.push_back(Variant::Null()); qcells.emplace_back(); break;
        default: {
            const QString s = QStringLiteral("销售商%1").arg(i % 500);
            cells.emplace_back(s);
            qcells.emplace_back(s);
        }
        }
    }
    // The vector is built and destroyed inside the lambda, so allocation and release of the whole
    // table count as part of the copy.
    const double copyOurs = bench::BestSeconds([&] { std::vector<Variant> c(cells); g_sink = c.size(); });
    const double copyBase = bench::BestSeconds([&] { std::vector<QVariant> c(qcells); g_sink = c.size(); });
    report("copy 100000 x 16 cells into a new table", copyOurs, copyBase, kCells, "cell");
    {
        // Without the new table's page faults: the cost of the copies themselves.
        std::vector<Variant> dst(kCells);
        // Both targets have their full size before timing starts. A repeated run assigns over the
        // cells of the run before, so letting go of the old values is included.
        std::vector<QVariant> qdst(kCells);
        const double ours = bench::BestSeconds([&] { std::copy(cells.begin(), cells.end(), dst.begin()); g_sink = dst.size(); });
        const double base = bench::BestSeconds([&] { std::copy(qcells.begin(), qcells.end(), qdst.begin()); g_sink = qdst.size(); });
        report("copy-assign 100000 x 16 cells", ours, base, kCells, "cell");
    }

    // Adding up the lengths makes the loop depend on every text. The date cells are doubles on the
    // Qt side, so there the baseline formats a number.
    const double textOurs = bench::BestSeconds([&] { size_t n = 0; for (const Variant& v : cells) n += v.ToString().size(); g_sink = n; });
    const double textBase = bench::BestSeconds([&] { size_t n = 0; for (const QVariant& v : qcells) n += v.toString().size(); g_sink = n; });
    report("cell to text", textOurs, textBase, kCells, "cell");

    // NodeIDs [L_ID, L_ZTBH] in a hash index, looked up once each.
    std::vector<Variant> keys;
    std::vector<QPair<qint64, QString>> qkeys;
    for (int i = 0; i < kRows; ++i) {
        // The first part alone makes each key unique, while the second repeats after 97 rows: i =
        // 100 gives [100, "3"]. Both key sets carry the same pairs.
        keys.push_back(VarArrayOf({i, QString::number(i % 97)}));
        qkeys.push_back({i, QString::number(i % 97)});
    }
    // A fresh hash per run keeps each insert a real insertion, and reserve keeps growth out of the
    // timing. The reported time per key covers one insert, one lookup and the teardown.
    const double hashOurs = bench::BestSeconds([&] {
        QHash<Variant, int> h;
        h.reserve(kRows);
        for (int i = 0; i < kRows; ++i) h.insert(keys[i], i);
        size_t found = 0;
        for (int i = 0; i < kRows; ++i) found += h.contains(keys[i]);
        g_sink = found;
    });
    const double hashBase = bench::BestSeconds([&] {
        QHash<QPair<qint64, QString>, int> h;
        h.reserve(kRows);
        for (int i = 0; i < kRows; ++i) h.insert(qkeys[i], i);
        size_t found = 0;
        for (int i = 0; i < kRows; ++i) found += h.contains(qkeys[i]);
        g_sink = found;
    });
    report("hash index build + lookup, 2-field keys", hashOurs, hashBase, kRows, "key");

    // Money columns.
    const QString money = QStringLiteral(",0.00;-,0.00");
    // The amounts run from -500000 to 734487.655 and change sign between i = 40502 and 40503, so
    // both the positive and the negative section of the format are used.
    const double fmtOurs = bench::BestSeconds([&] { size_t n = 0; for (int i = 0; i < kRows; ++i) n += FormatFloat(money, i * 12.345 - 5e5).size(); g_sink = n; });
    // The baseline also gives two decimals but writes no thousands separators, so it does somewhat
    // less work.
    const double fmtBase = bench::BestSeconds([&] { size_t n = 0; for (int i = 0; i < kRows; ++i) n += QString::number(i * 12.345 - 5e5, 'f', 2).size(); g_sink = n; });
    report("FormatFloat money vs QString::number 'f'", fmtOurs, fmtBase, kRows, "value");

    const double f2sOurs = bench::BestSeconds([&] { size_t n = 0; for (int i = 0; i < kRows; ++i) n += FloatToStr(i * 0.37).size(); g_sink = n; });
    // Seventeen significant digits are enough to carry a double to text and back unchanged.
    const double f2sBase = bench::BestSeconds([&] { size_t n = 0; for (int i = 0; i < kRows; ++i) n += QString::number(i * 0.37, 'g', 17).size(); g_sink = n; });
    report("FloatToStr vs QString::number 'g' 17", f2sOurs, f2sBase, kRows, "value");

    // Column description texts, read for every column on every refresh.
    const QString columnText = QStringLiteral("WIDTH=100;TITLE=销售商名称;ALIGN=CENTER;INDEX=3");
    // One list is reused for 10,000 texts, with its delimiter set before the first is split. The
    // count of parts feeds the sink.
    const double columnOurs = bench::BestSeconds([&] {
        TStringList l;
        l.Delimiter = u';';
        size_t n = 0;
        for (int i = 0; i < kRows / 10; ++i) { l.SetDelimitedText(columnText); n += l.Count(); }
        g_sink = n;
    });
    const double columnBase = bench::BestSeconds([&] {
        size_t n = 0;
        for (int i = 0; i < kRows / 10; ++i) n += columnText.split(u';').size();
        g_sink = n;
    });
    // The unit count repeats the loops' kRows / 10, which gives the time per description text.
    report("column text read vs QString::split", columnOurs, columnBase, kRows / 10, "text");
    return 0;
}

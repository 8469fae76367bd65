// Search-as-you-type over local rows: one typed character in a box over 50,000 rows that lists
// 100 of them, against the plain filter of the same rows (the part of the keystroke that the
// rows cost). The rest of the keystroke is rebuilding and fitting the list.
//
//   bench_combo_search [rows] [repeats]

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "RowsetBuilder.h"
#include "kvComboBoxValueEn.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F> double TimeMs(F&& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rowCount = argc > 1 ? std::max(1, atoi(argv[1])) : 50000;
    const int repeats = argc > 2 ? std::max(1, atoi(argv[2])) : 30;

    static const char* names[] = {"现金", "银行存款", "应付账款", "应收利息", "申购款", "赎回款"};
    QList<QList<Variant>> rows;
    rows.reserve(rowCount);
    for (int i = 0; i < rowCount; ++i)
        rows.append({QString("%1").arg(100000 + i), QString("%1%2").arg(names[i % 6]).arg(i % 977)});

    TkvComboBoxValueEn box;
    box.KeyField = "vc_code";
    box.DisplayFields = {"vc_code", "vc_name"};
    box.ConnecttDBQuery = false;
    box.ViewRecordCount = 100;
    box.DataSet()->SetRecordset(MakeRecordset({"vc_code:string", "vc_name:string"}, rows));
    box.LocalSource = &box;
    box.resize(220, box.sizeHint().height());
    box.show();
    QCoreApplication::processEvents();

    const QString filter = TkvComboBoxValueEn::SearchFilter(box.DisplayFields, "7");
    TADODataSet* ds = box.DataSet();
    int matched = 0;
    auto plainFilter = [&] {
        ds->SetFiltered(false);
        ds->SetFilter(filter);
        ds->SetFiltered(true);
        matched = ds->RecordCount();
    };
    auto keystroke = [&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
        QApplication::sendEvent(&box, &press);
    };

    // Warm both paths once (first layout of the list, the filter parser's caches).
    plainFilter();
    box.SetText("");
    keystroke();

    std::vector<double> filterMs, keyMs;
    for (int r = 0; r < repeats; ++r) {
        filterMs.push_back(TimeMs(plainFilter));
        box.SetDroppedDown(false);
        box.SetText("");
        ds->SetFiltered(false);
        keyMs.push_back(TimeMs(keystroke));
    }
    box.SetDroppedDown(false);

    const double f = Median(filterMs), k = Median(keyMs);
    std::printf("rows %d, matching %d, listed %d, repeats %d\n", rowCount, matched,
                box.Items().Count(), repeats);
    std::printf("plain filter     %8.3f ms (median)\n", f);
    std::printf("typed character  %8.3f ms (median)\n", k);
    std::printf("keystroke / filter = %.2f (list rebuild and fitting cost %.3f ms, %.2fx the filter)\n",
                k / f, k - f, (k - f) / f);
    return 0;
}

// The list frame at list scale: select-all and a Shift range over every row (100,000 against
// 10,000 rows), the find command's filtering with three conditions against a plain loop over
// the same field texts, and, with many rows selected, pruning the selection and an idle update
// of the delete and verify actions (10,000 against 1,000 selected). Figures are printed with
// their baselines from the same run; nothing is asserted.

#include <QApplication>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "BenchTiming.h"
#include "Base_ListFrame.h"
#include "Forms.h"
#include "psADOData.h"

namespace {

RecordsetPtr MakeList(int rows)
{
    auto rs = _Recordset::Create();
    rs->AddColumn("L_ID", adInteger);
    rs->AddColumn("L_ZTBH", adInteger);
    rs->AddColumn("VC_MC", adVarWChar);
    rs->AddColumn("state", adInteger);
    rs->AddColumn("D_KSRQ", adDate);
    rs->AddColumn("EN_NLL", adDouble);
    rs->Reserve(rows);
    const TDateTime base = 39448; // 2008-01-01
    for (int i = 1; i <= rows; ++i)
        rs->AppendRow({i, i % 7 + 1, QStringLiteral("设置%1号").arg(i), i % 6, Variant::FromDate(base + i % 365),
                       (i % 1000) / 100.0});
    return rs;
}

// A frame on a shown window whose refresh answers a list of the given size.
struct Bench {
    TForm window;
    TBaseListFrame* frame;
    TADODataSet ds;
    int rows;
    explicit Bench(int n) : rows(n)
    {
        frame = new TBaseListFrame(&window);
        for (const char* f : {"L_ID", "L_ZTBH", "VC_MC", "D_KSRQ", "EN_NLL"})
            frame->FindColumn(f, true)->SetWidth(90);
        frame->SetLookField("L_ID;L_ZTBH");
        frame->OnRefresh = [this](TADODataSet*& d) {
            ds.SetRecordset(MakeList(rows));
            d = &ds;
        };
        window.resize(900, 500);
        frame->setGeometry(0, 0, 900, 500);
        window.show();
        QApplication::processEvents();
        frame->RefreshList();
        frame->SetMultiSelect(true);
        frame->SetVerifyEnabled(true);
    }
    // A point on a data row of the grid, for the mouse handler.
    QPoint dataPoint() const
    {
        TDBGridEh* g = frame->DBGridEh1;
        return g->viewport()->mapTo(g, QPoint(g->columnViewportPosition(2) + 5, g->rowHeight(0) * 2 + 3));
    }
    // Both start from an empty selection (clearing the previous one is not timed).
    double selectAll()
    {
        return bench::BestSeconds([&] { frame->SelectAllOrNone(); }, 1);
    }
    // A plain click on the first row anchors (untimed), a Shift-click on the last selects all.
    double shiftRange()
    {
        const QPoint p = dataPoint();
        ds.SetRecNo(1);
        frame->GridMouseDown(frame->DBGridEh1, mbLeft, TShiftState{ssLeft}, p.x(), p.y());
        ds.SetRecNo(rows);
        return bench::BestSeconds([&] { frame->GridMouseDown(frame->DBGridEh1, mbLeft, TShiftState{ssShift, ssLeft}, p.x(), p.y()); }, 1);
    }
    template <class F> double best(F&& f)
    {
        double b = 1e300;
        for (int i = 0; i < 3; ++i) {
            // The previous selection's memory goes back before the clock starts, so each run
            // pays for its own allocations only.
            frame->SelectedList->Clear();
            malloc_trim(0);
            b = std::min(b, f());
        }
        return b;
    }
    void selectFirst(int n)
    {
        frame->SelectedList->Clear();
        for (int i = 1; i <= n; ++i)
            frame->SelectedList->Add(VarArrayOf({i, i % 7 + 1}));
    }
};

void Scaling()
{
    Bench small(10000), large(100000);
    const double allSmall = small.best([&] { return small.selectAll(); });
    const double allLarge = large.best([&] { return large.selectAll(); });
    if (large.frame->SelectedList->Count() != 100000)
        std::printf("select-all selected %d\n", large.frame->SelectedList->Count());
    const double rangeSmall = small.best([&] { return small.shiftRange(); });
    const double rangeLarge = large.best([&] { return large.shiftRange(); });
    if (large.frame->SelectedList->Count() != 100000)
        std::printf("shift range selected %d\n", large.frame->SelectedList->Count());
    bench::ReportRatio("select-all 100,000 / 10,000 rows (<= 12)", allLarge, allSmall, 1, "run", 1e3, "ms");
    bench::ReportRatio("Shift range 100,000 / 10,000 rows (<= 12)", rangeLarge, rangeSmall, 1, "run", 1e3, "ms");

    // Pruning and an idle update with 10,000 and 1,000 selected, on 100,000 rows. The verify
    // update does what an owner's rule does: looks each selected setting up by its key.
    TpsADOData keys;
    keys.SetRecordset(large.ds.Recordset()->Clone(adLockReadOnly));
    keys.SetIndexFields("L_ID,L_ZTBH");
    int pending = 0;
    large.frame->acVerify->OnUpdate = [&](QObject* s) {
        pending = 0;
        const RecordsetPtr rs = keys.Recordset();
        const int stateCol = rs->FieldIndex("state");
        for (const Variant& id : large.frame->SelectedList->Items())
            if (keys.Locate(id) && rs->Value(stateCol).ToInt() != 1)
                ++pending;
        static_cast<TAction*>(s)->SetEnabled(pending > 0);
    };
    auto prune = [&](int n) {
        return bench::BestSeconds([&] {
            large.selectFirst(n);
            large.frame->PruneSelection();
        });
    };
    auto idle = [&](int n) {
        large.selectFirst(n);
        return bench::BestSeconds([&] { ApplicationIdle(); });
    };
    const double fillOnly1k = bench::BestSeconds([&] { large.selectFirst(1000); });
    const double fillOnly10k = bench::BestSeconds([&] { large.selectFirst(10000); });
    const double prune1k = prune(1000) - fillOnly1k;
    const double prune10k = prune(10000) - fillOnly10k;
    const double idle1k = idle(1000);
    const double idle10k = idle(10000);
    bench::ReportRatio("PruneSelection 10,000 / 1,000 selected (~10)", prune10k, prune1k, 1, "run", 1e3, "ms");
    bench::ReportRatio("idle update 10,000 / 1,000 selected (~10)", idle10k, idle1k, 1, "run", 1e3, "ms");
}

void Find()
{
    // Three conditions: the name contains "1", the rate is above 2, the date after 2008-03-01.
    const int rows = 100000;
    TADODataSet ds;
    double plain = 0, ours = 0;
    int kept = 0;
    for (int round = 0; round < 3; ++round) {
        ds.SetRecordset(MakeList(rows));
        TField* name = ds.FieldByName("VC_MC");
        TField* rate = ds.FieldByName("EN_NLL");
        TField* date = ds.FieldByName("D_KSRQ");
        // Baseline: the same field texts read record by record, compared trivially.
        int sink = 0;
        plain += bench::BestSeconds(
            [&] {
                for (int pos = 0; pos < ds.RecordCount(); ++pos) {
                    TActiveRecordScope scope(ds, pos + 1);
                    sink += name->AsString().contains(u'1') + (rate->AsString().size() > 1) + (date->AsString() > "2008");
                }
            },
            1);
        std::vector<TFindCondition> conditions(3);
        conditions[0] = {name, false, false, "1", "4", {}};
        conditions[1] = {rate, false, false, "2", "6", {}};
        conditions[2] = {date, false, true, "20080301", "6", {}};
        ours += bench::BestSeconds([&] { TBaseListFrame::ApplyFindConditions(&ds, conditions); }, 1);
        kept = ds.RecordCount() + (sink & 0);
    }
    std::printf("find kept %d of %d records\n", kept, rows);
    bench::ReportRatio("find, 3 conditions / plain loop (<= 3)", ours, plain, rows, "row", 1e9, "ns");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Scaling();
    Find();
    return 0;
}

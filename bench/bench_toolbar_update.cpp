// The settings window's tool bar follows the selection at every idle moment: the update
// handlers of view, add, edit, delete, verify and undo judge each selected setting by its book's
// rights, its state and its modifier. With 10,000 of 100,000 settings selected, one idle update
// is timed against a plain loop that looks the same keys up in a hash and reads the same three
// fields four times (the four rule-based handlers); the same with 1,000 selected shows that the
// cost follows the selection, not the list.
#include <QApplication>
#include <QHash>
#include <cstdio>

#include "ActnList.h"
#include "BenchTiming.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "kvSUBINTRList.h"
#include "kvSUBINTRSet.h"

namespace {

constexpr int kRows = 100000;

QString ListAnswer()
{
    QList<QList<Variant>> rows;
    rows.reserve(kRows);
    for (int i = 1; i <= kRows; ++i)
        rows.append({i, 5, "2024-01-01", Variant::Null(), "ALL", "ALL", "通用配置", "1", 1, 1, 360, 1.5,
                     "1221.03", "6011.02", "应收利息", "利息收入", QString::number(1 + i % 4), Variant::Null(), i % 6});
    return MakeRowsetXml({"L_ID:int", "L_ZTBH:int", "D_KSRQ:date", "D_JSRQ:date", "VC_JGID", "VC_JGNAME", "VC_JGMC",
                          "VC_JXLX", "L_ZHLX:int", "L_JXTS:int", "L_NJXTS:int", "EN_NLL:double", "VC_JFKM", "VC_DFKM",
                          "VC_JFKMMC", "VC_DFKMMC", "VC_LLR", "VC_FHR", "state:int"},
                         rows);
}

// The least any judgement of the same keys has to do: find the row, read book, state, modifier.
long long PlainLoop(const TVariantList& selected, const QHash<qint64, int>& rowOf, const _Recordset& rs)
{
    const int book = rs.FieldIndex("L_ZTBH"), state = rs.FieldIndex("state"), llr = rs.FieldIndex("VC_LLR");
    long long sum = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (int i = 0; i < selected.Count(); ++i) {
            const Variant& key = selected.Get(i);
            const int pos = rowOf.value(key[0].ToInt(), -1);
            if (pos < 0)
                continue;
            sum += rs.ValueAt(pos, book).ToInt() + rs.ValueAt(pos, state).ToInt() +
                   rs.ValueAt(pos, llr).ToString().size();
        }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ScriptedHost host;
    host.SetUserID(3);
    host.SetBooks({{5, "基金五号", 7}});
    host.Answer("Get_Account_SysParam", MakeRowsetXml({"vc_value"}, {{"2"}}));
    host.Answer("GetGLZT_MOM_List", MakeRowsetXml({"l_id:int", "vc_name"}, {{5, "基金五号"}}));
    host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm", "vc_jgmc"}, {}));
    host.Answer("Get_SUBINTR_List", ListAnswer());

    TFrmSUBINTRSet window;
    window.show();
    window.cbztbh->SetValue("5");
    auto* list = qobject_cast<TFramSUBINTRList*>(window.CurrentFrame());
    if (!list || list->ADODataSet1->RecordCount() != kRows) {
        std::fprintf(stderr, "the list did not load\n");
        return 1;
    }
    list->SetMultiSelect(true);
    const RecordsetPtr rs = list->ADODataSet1->Recordset();
    QHash<qint64, int> rowOf;
    for (int pos = 0; pos < kRows; ++pos)
        rowOf.insert(rs->ValueAt(pos, 0).ToInt(), pos);

    std::printf("tool-bar idle update, %d settings listed\n", kRows);
    for (int selected : {1000, 10000}) {
        list->SelectedList->Clear();
        for (int i = 0; i < selected; ++i) {
            const int id = 1 + int((qint64(i) * kRows) / selected);
            list->SelectedList->Add(VarArrayOf({id, 5}));
        }
        ApplicationIdle(); // the first update builds the key index of the rows once
        const double ours = bench::BestSeconds([] { ApplicationIdle(); }, 5);
        long long sink = 0;
        const double base = bench::BestSeconds([&] { sink += PlainLoop(*list->SelectedList, rowOf, *rs); }, 5);
        char what[80];
        std::snprintf(what, sizeof what, "idle update, %d selected", selected);
        bench::ReportRatio(what, ours, base, selected, "key", 1e6, "us");
        if (sink == 42)
            std::printf("\n");
    }
    return 0;
}

// Cost of refreshing the settings list of 100,000 settings after a verification (the list is
// read again, its sort kept, the selection pruned and the verified setting found again by its
// key) against the first load of the same list into a fresh frame.
#include <QApplication>

#include "BenchTiming.h"

#include "ADODataSet.h"
#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "kvSUBINTRList.h"

namespace {

QString BigList(int rows)
{
    const QStringList cols{"L_ID:int",        "L_ZTBH:int",       "D_KSRQ:date",      "D_JSRQ:date",
                           "VC_JGID:string",  "VC_JGNAME:string", "VC_JXLX:string",   "L_ZHLX:int",
                           "L_JXTS:int",      "L_NJXTS:int",      "EN_NLL:double",    "VC_JFKMMC:string",
                           "VC_DFKMMC:string", "VC_LLR:string",   "VC_FHR:string",    "state:int",
                           "L_VERSION:int"};
    QList<QList<Variant>> data;
    data.reserve(rows);
    for (int i = 1; i <= rows; ++i)
        data.append({i, 5, "2024-01-01", Variant::Null(), QString("D%1").arg(i % 40), QString("D%1").arg(i % 40),
                     QString::number(1 + i % 2), 1 + i % 2, 30, 360, 1.5 + (i % 7) * 0.25, "应收利息_申购款",
                     "利息收入_申购款", QString::number(i % 5), Variant::Null(), i % 4 == 0 ? 3 : 1, i});
    return MakeRowsetXml(cols, data);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kRows = 100000;

    ScriptedHost host;
    host.Answer("GetGLZT_MOM_List", MakeRowsetXml({"l_id:int", "vc_name:string"}, {{5, "基金A"}}));
    QList<QList<Variant>> distributors;
    for (int i = 0; i < 40; ++i)
        distributors.append({QString("D%1").arg(i), QString("销售商%1").arg(i)});
    host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"}, distributors));
    host.Answer("Get_SUBINTR_List", BigList(kRows));
    host.Answer("Verify_SUBINTR_Item", QString(), 0);
    auto query = [](QString& p) {
        p = QStringLiteral("<param ztbh=\"5\" date=\"20240131\" verify=\"1\"/>");
        return true;
    };

    const double first = bench::BestSeconds([&] {
        TFramSUBINTRList frame;
        frame.SetOnGetParams(query);
        frame.SetVerifyEnabled(true);
        frame.resize(1200, 600);
        frame.show();
        frame.RefreshList();
        QCoreApplication::processEvents();
        frame.hide();
    });

    TFramSUBINTRList frame;
    frame.SetOnGetParams(query);
    frame.SetVerifyEnabled(true);
    frame.resize(1200, 600);
    frame.show();
    frame.RefreshList();
    frame.ADODataSet1->SetSort("EN_NLL DESC");
    const Variant verified(QList<Variant>{kRows / 2, 5});
    frame.ADODataSet1->Locate("L_ID;L_ZTBH", verified);
    const double again = bench::BestSeconds([&] {
        // What the list does once the checker verified the setting: read the list again and
        // find the setting by its key.
        frame.RefreshData(verified);
        QCoreApplication::processEvents();
    });
    if (frame.ADODataSet1->FieldByName("L_ID")->AsVariant().ToInt() != kRows / 2)
        std::abort();
    bench::ReportRatio("settings list, refresh after a verify", again, first, kRows / 1000.0, "1k rows", 1e3, "ms");
    return 0;
}

// Cost of opening the settings edit dialog on a loaded setting (the distributors, the book's
// subjects and a pending modification beside its verified version, read from a scripted host,
// the changed fields marked) against a plain Qt dialog with the same controls filled with the
// same items and values.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "BenchTiming.h"

#include "RowsetBuilder.h"
#include "ScriptedHost.h"
#include "kvSUBINTRList_Edit.h"

// Prepares scripted answers once, then times three loops that each build 50 forms: the real dialog
// loaded and shown, a hand-built QDialog, and the real dialog shown without LoadSetting. The plain
// loop is the base of both reported ratios. Each form is a local of its loop pass, so construction
// and destruction are timed, while building the answers and name lists is not. No ratio fails the
// run; only a failed load ends it early.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kDistributors = 60;
    constexpr int kSubjects = 200;
    constexpr int kForms = 50;

    ScriptedHost host;
    host.SetBooks({{5, "5_基金A", 7}});
    QList<QList<Variant>> distributors;
    QStringList distributorNames;
    for (int i = 0; i < kDistributors; ++i) {
        distributors.append({QString("D%1").arg(i), QString("销售商%1").arg(i)});
        distributorNames << QString("销售商%1").arg(i);
    }
    host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"}, distributors));
    QList<QList<Variant>> subjects;
    QStringList subjectNames;
    for (int i = 0; i < kSubjects; ++i) {
        // The first value alternates 1, 2, 1, 2, so each gets 100 of the 200 subjects: 1221.0 and
        // 1221.2 carry 1, 1221.1 carries 2.
        subjects.append({1 + i % 2, QString("1221.%1").arg(i), QString("科目%1").arg(i)});
        subjectNames << QString("科目%1").arg(i);
    }
    host.Answer("Account_KMList_Leaf", MakeRowsetXml({"l_jdfx:int", "vc_code:string", "vc_name:string"}, subjects));
    // Rows are positional: each one below must give 14 values in exactly this order.
    const QStringList columns{"L_ID:int",      "L_ZTBH:int",  "d_ksrq:date",    "d_jsrq:date",    "VC_JGID:string",
                              "L_ZHLX:int",    "VC_JXLX:string", "L_JXTS:int",  "L_NJXTS:int",    "EN_NLL:decimal",
                              "VC_JFKM:string", "VC_DFKM:string", "l_xgbz:int", "L_VERSION:int"};
    // Both rows share the key 7/5 but differ in end date (null in the first), distributor, 360
    // against 365, rate and the VC_JFKM subject, which gives the dialog changes to mark.
    host.Answer("View_SUBINTR_Item",
                MakeRowsetXml(columns, {{7, 5, "2024-01-01", Variant::Null(), "D1", 1, "1", 30, 360, 1.5, "1221.0",
                                         "1221.1", 1, 3},
                                        {7, 5, "2024-01-01", "2024-12-31", "D2", 1, "1", 30, 365, 2.25, "1221.2",
                                         "1221.1", 3, 4}}));

    const double dialog = bench::BestSeconds([&] {
        for (int i = 0; i < kForms; ++i) {
            TFrmSUBINTRList_Edit form;
            form.FIsVerifyEnabled = true;
            form.FKeys[0] = "7";
            form.FKeys[1] = "5";
            form.SetMode(TFrmSUBINTRList_Edit::emVerify);
            // Without this stop, a failed load would be timed as if it were a loaded form.
            if (!form.LoadSetting())
                std::abort();
            form.show();
            form.hide();
        }
    });
    const double plain = bench::BestSeconds([&] {
        for (int i = 0; i < kForms; ++i) {
            QDialog form;
            form.resize(649, 315);
            for (int k = 0; k < 11; ++k)
                (new QLabel(QStringLiteral("＊计息天数"), &form))->setGeometry(10 + 320 * (k % 2), 48 + 32 * (k / 2), 82, 14);
            auto combo = [&](int x, int y, const QStringList& items, int current) {
                auto* c = new QComboBox(&form);
                c->setGeometry(x, y, 200, 20);
                c->addItems(items);
                c->setCurrentIndex(current);
            };
            combo(96, 48, {"5_基金A"}, 0);
            // Index 3 is D2, the second row's distributor, because the extra first entry shifts D0
            // to index 1.
            combo(416, 48, QStringList("<通用配置>") + distributorNames, 3);
            combo(96, 112, {"总清算账户", "直销账户"}, 0);
            combo(96, 160, {"申购", "赎回"}, 0);
            // Index 1 mirrors 1221.2, the second subject carrying 1; the next combo's index 0
            // mirrors 1221.1, the first carrying 2.
            combo(96, 192, subjectNames.mid(0, kSubjects / 2), 1);
            combo(416, 192, subjectNames.mid(kSubjects / 2), 0);
            for (int x : {96, 416}) {
                auto* d = new QDateTimeEdit(&form);
                d->setGeometry(x, 80, 200, 20);
                d->setCalendarPopup(true);
                d->setDate(QDate(2024, 1, 1));
            }
            // Only the first entry names std::tuple; the list's element type is deduced from it
            // and the braced entries convert.
            for (const auto& [x, y, text] : {std::tuple{416, 160, "30"}, {96, 224, "2.25"}, {416, 224, "365"}})
                (new QLineEdit(QString::fromLatin1(text), &form))->setGeometry(x, y, 200, 20);
            (new QRadioButton(QStringLiteral("查看原始数据"), &form))->setGeometry(24, 282, 113, 17);
            (new QRadioButton(QStringLiteral("查看修改数据"), &form))->setGeometry(152, 282, 113, 17);
            (new QPushButton(QStringLiteral("复核"), &form))->setGeometry(445, 282, 85, 25);
            (new QPushButton(QStringLiteral("取消"), &form))->setGeometry(537, 282, 85, 25);
            form.show();
            form.hide();
        }
    });
    bench::ReportRatio("edit dialog on a pending change, open+show+free", dialog, plain, kForms, "form", 1e6, "us");
    // The part of it that is the load: the same dialog opened without loading the setting.
    const double unloaded = bench::BestSeconds([&] {
        for (int i = 0; i < kForms; ++i) {
            TFrmSUBINTRList_Edit form;
            form.SetMode(TFrmSUBINTRList_Edit::emVerify);
            form.show();
            form.hide();
        }
    });
    // With the same base as above, the ratios subtract: 5.0 before and 3.0 here would put the load
    // at 2.0 plain dialogs.
    bench::ReportRatio("  of which the dialog without the load", unloaded, plain, kForms, "form", 1e6, "us");
    return 0;
}

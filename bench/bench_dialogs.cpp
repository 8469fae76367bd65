// Cost of opening the filter-conditions dialog (fifty row controls placed, ordered and laid
// out) against a plain Qt dialog with the same controls and no platform services, and of the
// required-field check over a full edit-dialog's worth of fields.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLineEdit>
#include <chrono>
#include <cstdio>

#include "BenchTiming.h"

#include "BaseListFrame_Select.h"
#include "MsgBoxResponder.h"
#include "kvCalendar.h"
#include "kvComboBox.h"

namespace {

void report(const char* what, double ours, double base, double units, const char* unit)
{
    bench::ReportRatio(what, ours, base, units, unit, 1e6, "us");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kForms = 50;

    const double select = bench::BestSeconds([&] {
        for (int i = 0; i < kForms; ++i) {
            TSelectForm form;
            form.show();
            form.hide();
        }
    });
    const double plain = bench::BestSeconds([&] {
        for (int i = 0; i < kForms; ++i) {
            QDialog form;
            for (int k = 0; k < 10; ++k) {
                (new QComboBox(&form))->setGeometry(22, 40 + 30 * k, 114, 20);
                (new QComboBox(&form))->setGeometry(150, 40 + 30 * k, 73, 20);
                (new QLineEdit(&form))->setGeometry(237, 40 + 30 * k, 129, 21);
                (new QLineEdit(&form))->setGeometry(237, 40 + 30 * k, 129, 20);
                (new QLineEdit(&form))->setGeometry(237, 40 + 30 * k, 129, 20);
            }
            form.show();
            form.hide();
        }
    });
    report("filter dialog create+show+free", select, plain, kForms, "form");

    // The two kinds of row control that weigh most in the dialog, each against its bare Qt
    // widget: the twenty value combos and the ten date pickers of one dialog.
    constexpr int kRowSets = 50;
    const double combos = bench::BestSeconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 20; ++k)
                new TkvComboBoxValue(&owner);
        }
    });
    const double plainCombos = bench::BestSeconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 20; ++k)
                new QComboBox(&owner);
        }
    });
    report("20 value combos create+free", combos, plainCombos, kRowSets, "set");
    const double pickers = bench::BestSeconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 10; ++k)
                new TkvfDateTimePicker(&owner);
        }
    });
    const double plainPickers = bench::BestSeconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 10; ++k)
                new QDateTimeEdit(&owner);
        }
    });
    report("10 date pickers create+free", pickers, plainPickers, kRowSets, "set");

    // The required check over twelve filled fields, against reading their texts directly.
    TBaseDialogForm form;
    QList<QWidget*> fields;
    for (int k = 0; k < 12; ++k) {
        auto* e = new TEdit(&form);
        e->setGeometry(96 + 320 * (k % 2), 48 + 32 * (k / 2), 200, 20);
        e->setText("x");
        auto* l = new TLabel(&form);
        l->setCaption("＊字段");
        l->move(20 + 320 * (k % 2), 52 + 32 * (k / 2));
        fields << e;
    }
    constexpr int kChecks = 20000;
    volatile bool sink = true;
    const double check = bench::BestSeconds([&] {
        for (int i = 0; i < kChecks; ++i)
            sink = form.CheckRequiredControls(fields) && sink;
    });
    const double direct = bench::BestSeconds([&] {
        for (int i = 0; i < kChecks; ++i) {
            bool all = true;
            for (QWidget* w : fields)
                all = all && !static_cast<QLineEdit*>(w)->text().isEmpty();
            sink = all && sink;
        }
    });
    report("required check, 12 filled fields", check, direct, kChecks, "check");
    return sink ? 0 : 1;
}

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

#include "BaseListFrame_Select.h"
#include "MsgBoxResponder.h"
#include "kvCalendar.h"
#include "kvComboBox.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F> double seconds(F&& f, int repeat = 3)
{
    double best = 1e300;
    for (int r = 0; r < repeat; ++r) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

void report(const char* what, double ours, double base, double units, const char* unit)
{
    std::printf("%-44s %9.1f us/%s   baseline %9.1f us/%s   ratio %.2f\n", what, ours * 1e6 / units, unit,
                base * 1e6 / units, unit, ours / base);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kForms = 50;

    const double select = seconds([&] {
        for (int i = 0; i < kForms; ++i) {
            TSelectForm form;
            form.show();
            form.hide();
        }
    });
    const double plain = seconds([&] {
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
    const double combos = seconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 20; ++k)
                new TkvComboBoxValue(&owner);
        }
    });
    const double plainCombos = seconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 20; ++k)
                new QComboBox(&owner);
        }
    });
    report("20 value combos create+free", combos, plainCombos, kRowSets, "set");
    const double pickers = seconds([&] {
        for (int i = 0; i < kRowSets; ++i) {
            QWidget owner;
            for (int k = 0; k < 10; ++k)
                new TkvfDateTimePicker(&owner);
        }
    });
    const double plainPickers = seconds([&] {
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
    const double check = seconds([&] {
        for (int i = 0; i < kChecks; ++i)
            sink = form.CheckRequiredControls(fields) && sink;
    });
    const double direct = seconds([&] {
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

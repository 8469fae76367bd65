/*
 * Prepares a dialog's look and tab order, then serves its fields through one classification:
 * KindOf sorts a control into a kind, and the empty check, the loading from a record and the
 * comparison with a record each switch on it. Setup builds the controls and FormCreate finishes
 * them, either at once or when a derived constructor is ready. Loading and marking take the same
 * lists of controls and field names, so a dialog can fill its fields from one record and then mark
 * where another differs. A new kind of control has to be added to KindOf and to those three
 * switches together.
 */
#include "Base_DlgForm.h"

#include <cmath>

#include "ControlKinds.h"
#include "DateTimePicker.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "kvComboBoxValueEn.h"
#include "kvMsgBox.h"
#include "kvPubUtils.h"
#include "psADOData.h"
#include "ruZevUtils.h"

namespace {

// The kinds of control the services know, in the order they are tried. The host pickers
// derive from the platform picker here, so they are recognised before it.
enum class Kind { ValueCombo, ValueComboEn, CustomCombo, Currency, Edit, DatePicker, HostDatePicker, MonthCalendar, Other };

// The first match wins, so derived classes must be tested before their bases. The callers cast
// ValueCombo to TkvCustomComboBox and MonthCalendar to TkvfCommonCalendar; testing those general
// classes earlier would hide the special kinds.
Kind KindOf(const QWidget* c)
{
    if (qobject_cast<const TkvComboBoxValue*>(c)) return Kind::ValueCombo;
    if (qobject_cast<const TkvComboBoxValueEn*>(c)) return Kind::ValueComboEn;
    if (qobject_cast<const TkvCustomComboBox*>(c)) return Kind::CustomCombo;
    if (qobject_cast<const TCurrencyEdit*>(c)) return Kind::Currency;
    if (IsEditFamily(c)) return Kind::Edit;
    if (qobject_cast<const TkvfMonthCalendar*>(c)) return Kind::MonthCalendar;
    if (qobject_cast<const TkvfCommonCalendar*>(c)) return Kind::HostDatePicker;
    if (qobject_cast<const TDateTimePicker*>(c)) return Kind::DatePicker;
    return Kind::Other;
}

// What counts as empty depends on the kind: an amount of 0 is empty, and a platform date picker is
// empty only if it has a check box that is off. Month calendars and unknown controls are never
// empty, so a required check cannot stop at them.
bool IsEmptyControl(QWidget* c)
{
    switch (KindOf(c)) {
    case Kind::ValueCombo:
    case Kind::CustomCombo: return qobject_cast<TkvCustomComboBox*>(c)->Value().isEmpty();
    case Kind::ValueComboEn: return qobject_cast<TkvComboBoxValueEn*>(c)->Value().isEmpty();
    case Kind::Currency: return qobject_cast<TCurrencyEdit*>(c)->Value() == 0;
    case Kind::Edit: return EditText(c).isEmpty();
    case Kind::DatePicker: {
        auto* p = qobject_cast<TDateTimePicker*>(c);
        return p->ShowCheckbox() && !p->Checked();
    }
    case Kind::HostDatePicker: return qobject_cast<TkvfCommonCalendar*>(c)->Value().IsNull();
    case Kind::MonthCalendar:
    case Kind::Other: return false;
    }
    return false;
}

// The first property found decides alone: a control with ReadOnly false counts as open even if it
// is disabled. CheckRequiredControls therefore also tests CanFocus before it complains. Both
// spellings of the enabled property are tried because Qt property names are case-sensitive.
bool ClosedToInput(const QWidget* c)
{
    if (HasPublishedProperty(c, "ReadOnly"))
        return PublishedProperty(c, "ReadOnly").toBool();
    if (HasPublishedProperty(c, "Enabled"))
        return !PublishedProperty(c, "Enabled").toBool();
    if (HasPublishedProperty(c, "enabled"))
        return !PublishedProperty(c, "enabled").toBool();
    return !CanFocus(c);
}

bool SameNumber(double a, double b)
{
    const double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-16, 1e-16);
    return std::fabs(a - b) <= tolerance;
}

} // namespace

TBaseDialogForm::TBaseDialogForm(QWidget* owner) : TForm(owner)
{
    Setup();
    FormCreate(this);
}

// For derived dialogs: leaves FormCreate to the derived constructor, which calls it once its own
// controls exist. Run from here, the tab sorting and the skin would miss them.
TBaseDialogForm::TBaseDialogForm(QWidget* owner, DeferCreate) : TForm(owner)
{
    Setup();
}

TBaseDialogForm::~TBaseDialogForm() = default;

void TBaseDialogForm::Setup()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setupUi(this);
    setBorderStyle(bsDialog);
    setPosition(poMainFormCenter);
    setColor(clBtnFace);
    // Binds the base version, as FormShow is not virtual; a derived dialog with its own FormShow
    // must assign OnShow again.
    OnShow = [this](QObject* sender) { FormShow(sender); };
}

void TBaseDialogForm::FormCreate(QObject*)
{
    // A picture already supplied by the form description is kept, together with its geometry.
    if (!ImageTool->HasPicture()) {
        ImageTool->setGeometry(10, 3, 32, 40);
        ImageTool->LoadFromResourceName(QStringLiteral("MAP_TOOLS"));
        ImageTool->setStretch(true);
        ImageTool->setTransparent(true);
    }
    SortTabOrder();
    SkinDialog(this, 0);
}

// Orders the form's own child controls by top edge, then by left edge. The tops are compared
// exactly: a control at (200, 10) comes before one at (10, 11), so controls meant as one line need
// equal tops.
void TBaseDialogForm::SortTabOrder()
{
    QList<QWidget*> controls = WindowedChildren(this);
    if (controls.size() > 1)
        doListSort(controls, [](QWidget* a, QWidget* b) {
            if (!a || !b || a == b)
                return 0;
            if (a->y() != b->y())
                return a->y() < b->y() ? -1 : 1;
            if (a->x() != b->x())
                return a->x() < b->x() ? -1 : 1;
            return 0;
        });
    SetTabOrders(controls);
}

void TBaseDialogForm::FormShow(QObject*)
{
    LabelTitle->hide();
    ImageTool->hide();
    Bevel1->hide();
    Bevel2->hide();
    // The window system draws the frame of a Qt window itself; nothing to recompute here.
}

// Enter moves to the next control, but only in a normal form with a dialog border, and not in a
// memo that takes line breaks itself. The characters " & ' < > are dropped while an edit control
// is active. Clearing key is what swallows the keystroke.
void TBaseDialogForm::FormKeyPress(QObject*, QChar& key)
{
    QWidget* active = ActiveControl();
    if (key == QChar(13)) {
        if (FormStyle() != fsNormal || BorderStyle() != bsDialog)
            return;
        if (auto* memo = qobject_cast<TMemo*>(active); memo && memo->WantReturns())
            return;
        key = QChar();
        SelectNext(true);
        return;
    }
    static const QString markup = QStringLiteral("\"&'<>");
    if (markup.contains(key) && qobject_cast<TCustomEdit*>(active))
        key = QChar();
}

// Applies whichever parts the control supports. Switching back to editable sets the tab stop and
// clWindow regardless of what the control had before; panels keep their colour, and buttons are
// enabled or disabled instead.
void TBaseDialogForm::SetControlReadOnly(QWidget* control, bool readOnly)
{
    if (IsWindowed(control))
        SetTabStop(control, !readOnly);
    if (HasPublishedProperty(control, "ReadOnly"))
        SetPublishedProperty(control, "ReadOnly", readOnly);
    if (!IsPanel(control) && HasPublishedProperty(control, "Color"))
        SetPublishedProperty(control, "Color", QVariant::fromValue<TColor>(readOnly ? RGB(240, 240, 240) : clWindow));
    if (IsSpeedButton(control) || IsPushButton(control))
        control->setEnabled(!readOnly);
}

void TBaseDialogForm::SetAllControlsReadOnly()
{
    WalkReadOnly(this);
}

// Goes down through nested containers. A group box is not altered itself but its contents are; the
// head and foot strips are the reverse, altered themselves but not entered.
void TBaseDialogForm::WalkReadOnly(QWidget* parent)
{
    for (QWidget* child : WindowedChildren(parent)) {
        if (!IsGroupBox(child))
            SetControlReadOnly(child, true);
        if (child != PanelHead && child != PanelFoot && IsContainer(child))
            WalkReadOnly(child);
    }
}

QLabel* TBaseDialogForm::FindCaptionLabel(const QWidget* control)
{
    const QWidget* parent = control ? control->parentWidget() : nullptr;
    if (!parent)
        return nullptr;
    const QRect c = control->geometry();
    QLabel* best = nullptr;
    for (QObject* o : parent->children()) {
        auto* label = qobject_cast<QLabel*>(o);
        if (!label || label == control)
            continue;
        const QRect l = label->geometry();
        // The label must start left of the control and their vertical spans must meet. For a
        // control at y 40 with height 20, a label at y 43 with height 12 fits, and one ending
        // exactly at 40 still does. Of several, the one starting furthest right wins, and on a tie
        // the first child found.
        if (l.x() < c.x() && l.y() + l.height() >= c.y() && c.y() + c.height() > l.y())
            if (!best || l.x() > best->x())
                best = label;
    }
    return best;
}

double TBaseDialogForm::VariantToNumber(const Variant& v)
{
    return v.IsNumeric() ? v.ToDouble() : 0.0;
}

bool TBaseDialogForm::CheckRequiredControls(const QList<QWidget*>& controls)
{
    for (QWidget* c : controls) {
        if (!c || !IsWindowed(c) || ClosedToInput(c))
            continue;
        // A control that cannot take the focus is passed over even when empty, since the operator
        // could not be led to it.
        if (!IsEmptyControl(c) || !CanFocus(c))
            continue;
        c->setFocus();
        // The hint is only the fallback name; a caption label found beside the control replaces
        // it. The full-width asterisk is then taken out, so a label "名称＊" is named "名称" in the
        // message.
        QString name = Hint(c);
        if (QLabel* label = FindCaptionLabel(c))
            name = label->text();
        name = name.trimmed().remove(QStringLiteral("＊"));
        kvMsgBox(QStringLiteral("请输入『%1』").arg(name), QStringLiteral("提示"), 48);
        return false;
    }
    return true;
}

Variant TBaseDialogForm::FieldValue(const _Recordset& recordset, const QString& fieldName)
{
    const int col = recordset.FieldIndex(fieldName);
    if (col < 0) {
        kvMsgBox(QStringLiteral("未找到字段『%1』").arg(fieldName), QStringLiteral("错误"), 16);
        return Variant::Null();
    }
    return TpsADOData::GetFieldValue(recordset, col);
}

// A missing field is reported by FieldValue and then treated as Null, so loading goes on with the
// next pair and each missing name brings its own message.
void TBaseDialogForm::LoadControlsFromRecord(const RecordsetPtr& recordset, const QList<QWidget*>& controls,
                                             const QStringList& fieldNames)
{
    if (!recordset)
        return;
    const qsizetype pairs = std::min(controls.size(), fieldNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QWidget* c = controls[i];
        if (!c || !IsWindowed(c))
            continue;
        const Variant v = FieldValue(*recordset, fieldNames[i]);
        switch (KindOf(c)) {
        case Kind::ValueCombo:
        case Kind::CustomCombo: qobject_cast<TkvCustomComboBox*>(c)->SetValue(v.ToString()); break;
        case Kind::ValueComboEn: qobject_cast<TkvComboBoxValueEn*>(c)->SetValue(v.ToString()); break;
        case Kind::Currency: qobject_cast<TCurrencyEdit*>(c)->setValue(VariantToNumber(v)); break;
        case Kind::Edit: SetEditText(c, v.ToString()); break;
        case Kind::DatePicker: {
            auto* p = qobject_cast<TDateTimePicker*>(c);
            // A Null field leaves the picker's date as it was and shows the absence through the
            // check box and the format. The check mark is set after the date so that it has the
            // last word.
            if (!v.IsNull())
                p->SetDateTime(v.ToDateTime());
            if (p->ShowCheckbox())
                p->SetChecked(!v.IsNull());
            p->SetFormat(v.IsNull() ? QStringLiteral("'") : QString());
            // Keeps the format in step when the operator ticks or clears the box. A handler the
            // dialog attached itself is left alone and then has to call DatePickerChange if it
            // wants the same effect.
            if (!p->OnChange)
                p->OnChange = [this](QObject* sender) { DatePickerChange(sender); };
            break;
        }
        case Kind::HostDatePicker:
        case Kind::MonthCalendar: qobject_cast<TkvfCommonCalendar*>(c)->SetValue(v); break;
        case Kind::Other: break;
        }
    }
}

// Compares each control with its field by the rules of its kind and turns the differing control
// and its caption red. Nothing here restores the colour, so marks from an earlier call remain.
void TBaseDialogForm::MarkChangedControls(const RecordsetPtr& recordset, const QList<QWidget*>& controls,
                                          const QStringList& fieldNames)
{
    if (!recordset)
        return;
    const qsizetype pairs = std::min(controls.size(), fieldNames.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        QWidget* c = controls[i];
        if (!c || !IsWindowed(c))
            continue;
        const Variant v = FieldValue(*recordset, fieldNames[i]);
        bool unchanged = true;
        switch (KindOf(c)) {
        case Kind::ValueCombo:
        case Kind::CustomCombo: unchanged = qobject_cast<TkvCustomComboBox*>(c)->Value() == v.ToString(); break;
        case Kind::ValueComboEn: unchanged = qobject_cast<TkvComboBoxValueEn*>(c)->Value() == v.ToString(); break;
        case Kind::Currency: unchanged = SameNumber(qobject_cast<TCurrencyEdit*>(c)->Value(), VariantToNumber(v)); break;
        case Kind::Edit: unchanged = EditText(c) == v.ToString(); break;
        case Kind::DatePicker: {
            auto* p = qobject_cast<TDateTimePicker*>(c);
            // For a Null field only a ticked check box counts as a change; a picker without a
            // check box is then always unchanged.
            unchanged = v.IsNull() ? !(p->ShowCheckbox() && p->Checked()) : v.ToDateTime() == p->DateTime();
            break;
        }
        case Kind::HostDatePicker: {
            auto* p = qobject_cast<TkvfCommonCalendar*>(c);
            const TDateTime d = kvVarToDateTime(v);
            // Both sides as the picker shows them: a date (or a time) as text, or Null.
            auto asShown = [p](TDateTime t) {
                return Variant(p->Kind() == dtkTime ? kvTimeToStr(t) : kvDateToStr(t));
            };
            // A date value of 0 stands for no date. Comparing the shown text ignores what the
            // picker does not display: in a date picker, 45000.25 and 45000 are the same day and
            // count as unchanged.
            const Variant field = d == 0 ? Variant::Null() : asShown(d);
            const Variant value = p->Value();
            const Variant picker = value.IsNullOrEmpty() ? Variant::Null() : asShown(kvVarToDateTime(value));
            unchanged = VarCompareValue(field, picker) == 0;
            break;
        }
        case Kind::MonthCalendar: {
            auto* p = qobject_cast<TkvfCommonCalendar*>(c);
            const TDateTime d = kvVarToDateTime(v);
            // A calendar always shows some date, so a field without one is compared with the
            // calendar's own value and is never marked.
            const Variant shown = d == 0 ? p->Value() : Variant::FromDate(d);
            unchanged = VarCompareValue(shown, p->Value()) == 0;
            break;
        }
        case Kind::Other: break;
        }
        if (unchanged)
            continue;
        if (HasPublishedProperty(c, "Font") || HasPublishedProperty(c, "font"))
            SetFontColor(c, clRed);
        if (QLabel* label = FindCaptionLabel(c))
            SetFontColor(label, clRed);
    }
}

// Makes the same choice of format as loading does, but from the current check mark instead of the
// field's value.
void TBaseDialogForm::DatePickerChange(QObject* sender)
{
    if (auto* p = qobject_cast<TDateTimePicker*>(sender))
        p->SetFormat(p->Checked() ? QString() : QStringLiteral("'"));
}

/*
 * Builds ten rows of field, comparison and value on one panel and shows as many as ConditionCount
 * says. Each row stacks three value editors in the same place; ApplyFieldType shows the one that
 * fits the field's type, and that visibility later tells FormShow and RowValueText where the row's
 * value lives. FormShow restores stored conditions, the add button opens further rows, and
 * BBtnOKClick writes the rows in use back under keys numbered from 1. The field boxes and
 * FieldTypes must be filled before the dialog is shown, because restoring looks the stored fields
 * up in them.
 */
#include "BaseListFrame_Select.h"

#include <QFile>
#include <algorithm>

#include "ControlKinds.h"
#include "FormatFloat.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "kvIniFile.h"
#include "kvPubUtils.h"
#include "ruZevUtils.h"

namespace {

const QString kSection = QStringLiteral("LastSelect");

struct Comparison {
    const char* value;
    const char* text;
};
// Codes and texts of the comparisons; the list frame gives each code its meaning.
constexpr Comparison kComparisons[] = {
    {"99", ""}, {"0", "等于"}, {"1", "不等于"}, {"2", "开头是"}, {"3", "结尾是"},
    {"4", "包含"}, {"5", "不包含"}, {"6", "大于"}, {"7", "小于"},
};
constexpr int kStringComparisons[] = {0, 1, 2, 3, 4, 5, 6};   // 99, 0 … 5
constexpr int kOrderedComparisons[] = {0, 1, 2, 7, 8};        // 99, 0, 1, 6, 7

// Replaces the box's entries with those picked by index into kComparisons and selects the second
// one, which is code "0" in both index lists because the blank "99" comes first. The comparison
// chosen before is lost, so a stored one must be set after this call.
template <size_t N>
void FillComparisons(TkvComboBoxValue* box, const int (&entries)[N])
{
    box->Clear();
    for (int i : entries)
        box->AddItemValue(QString::fromUtf8(kComparisons[i].text), QString::fromLatin1(kComparisons[i].value));
    box->SetItemIndex(1);
}

QString Key(const char* name, int n)
{
    return QString::fromLatin1(name) + QString::number(n);
}

} // namespace

TSelectForm::TSelectForm(QWidget* owner) : TBaseDialogForm(owner, DeferCreate{})
{
    // Both this class and its base inherit a setupUi, so the qualified name is needed to run this
    // dialog's own description.
    Ui::SelectForm::setupUi(this);
    setObjectName(QStringLiteral("SelectForm"));
    // The foot strip and its anchored buttons follow the new width before their own
    // positions are set below.
    RealignControls(this);
    setPosition(poScreenCenter);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11);
    setFont(formFont);
    QFont rowFont(QStringLiteral("宋体"));
    rowFont.setPixelSize(12);
    PanelMiddle->setFont(rowFont);
    BBtnOK->move(186, BBtnOK->y());
    BBtnOK->setModalResult(mrOk);
    BBtnOK->OnClick = [this](QObject* sender) { BBtnOKClick(sender); };
    BBtnCancel->move(290, BBtnCancel->y());
    LabelDesc->setCaption(QString());
    ToolButton1->OnClick = [this](QObject* sender) { ToolButton1Click(sender); };
    BuildRows();
    // Replaces the handler the base set up. FormShow is not virtual, so without this assignment
    // only the base version would run.
    OnShow = [this](QObject* sender) { FormShow(sender); };
    // Comes after BuildRows so that the base's skinning and tab sorting run on a form that already
    // has its rows.
    FormCreate(this);
}

TSelectForm::~TSelectForm() = default;

void TSelectForm::BuildRows()
{
    for (int k = 1; k <= MaxConditions; ++k) {
        // Rows are 30 pixels apart: row 1 sits at 40, row 10 at 310. GrowByOneRow enlarges the
        // form by the same step.
        const int top = 40 + 30 * (k - 1);
        zd[k] = new TkvComboBoxValue(PanelMiddle);
        zd[k]->setObjectName(Key("zd", k));
        zd[k]->setGeometry(22, top, 114, 20);
        zd[k]->SetDropDownCount(16);
        zd[k]->OnChange = [this, k](QObject*) { zdChange(k); };

        tj[k] = new TkvComboBoxValue(PanelMiddle);
        tj[k]->setObjectName(Key("tj", k));
        tj[k]->setGeometry(150, top, 73, 20);
        tj[k]->SetDropDownCount(16);
        // Starting lists only: row 1 gets codes 0 to 7, the others 0 to 5, all without the blank
        // entry. ApplyFieldType replaces them as soon as a row's type is applied.
        const int described = k == 1 ? 8 : 6;
        for (int i = 1; i <= described; ++i)
            tj[k]->AddItemValue(QString::fromUtf8(kComparisons[i].text), QString::fromLatin1(kComparisons[i].value));
        if (k >= 5)
            tj[k]->SetItemIndex(0);

        Edit[k] = new TEdit(PanelMiddle);
        Edit[k]->setObjectName(Key("Edit", k));
        Edit[k]->setGeometry(237, top, k == 5 ? 128 : 129, 21);

        cEdit[k] = new TCurrencyEdit(PanelMiddle);
        cEdit[k]->setObjectName(Key("cEdit", k));
        cEdit[k]->setGeometry(237, top, 129, 20);
        cEdit[k]->setDisplayFormat(QStringLiteral(",0.00;-,0.00"));

        dEdit[k] = new TkvfDateTimePicker(PanelMiddle);
        dEdit[k]->setObjectName(Key("dEdit", k));
        dEdit[k]->setGeometry(237, top, 129, 20);
        dEdit[k]->SetKind(dtkDate);

        const bool shown = k == 1;
        zd[k]->setVisible(shown);
        tj[k]->setVisible(shown);
        Edit[k]->setVisible(shown);
        cEdit[k]->hide();
        dEdit[k]->hide();
    }
    // Tab orders of the description: the first three text edits, the field and comparison
    // boxes of rows 1 to 4, Edit4, then rows 5 to 10 box by box, the number edits, the date
    // pickers and the add button.
    QList<QWidget*> order;
    // Five boxes for each of the ten rows plus the add button, 51 in all; the groups below add up
    // to 3 + 8 + 1 + 18 + 10 + 10 + 1.
    order.reserve(5 * MaxConditions + 1);
    for (int k = 1; k <= 3; ++k)
        order << Edit[k];
    for (int k = 1; k <= 4; ++k)
        order << zd[k] << tj[k];
    order << Edit[4];
    for (int k = 5; k <= MaxConditions; ++k)
        order << zd[k] << tj[k] << Edit[k];
    for (int k = 1; k <= MaxConditions; ++k)
        order << cEdit[k];
    for (int k = 1; k <= MaxConditions; ++k)
        order << dEdit[k];
    order << ToolButton1;
    SetTabOrders(order);
}

void TSelectForm::FormCreate(QObject* sender)
{
    TBaseDialogForm::FormCreate(sender);
    PanelHead->hide();
    ConditionCount = 1;
    SetHeight(150);
}

void TSelectForm::zdChange(int k)
{
    ApplyFieldType(k);
}

// Refills the comparisons and leaves exactly one of the row's three editors shown. A type other
// than "string" and "number" is treated as a date. The date picker restarts at the account date on
// each call, so a stored date has to be set afterwards.
void TSelectForm::ApplyFieldType(int k)
{
    if (k < 1 || k > MaxConditions)
        return;
    const int index = zd[k]->ItemIndex();
    // A row whose field box has no chosen entry (or more entries than types) edits text.
    const QString type = index >= 0 && index < FieldTypes.size() ? FieldTypes[index] : QStringLiteral("string");
    if (type == QLatin1String("string")) {
        FillComparisons(tj[k], kStringComparisons);
        Edit[k]->show();
        cEdit[k]->hide();
        dEdit[k]->hide();
        return;
    }
    FillComparisons(tj[k], kOrderedComparisons);
    Edit[k]->hide();
    if (type == QLatin1String("number")) {
        cEdit[k]->show();
        dEdit[k]->hide();
        return;
    }
    cEdit[k]->hide();
    dEdit[k]->show();
    dEdit[k]->SetDateTime(GetAccountDate());
    dEdit[k]->SetShowCheckbox(true);
    dEdit[k]->SetChecked(true);
}

// Moving up by half the added height keeps the form's middle in place: top 300 and height 150
// become top 285 and height 180, with the middle at 375 both times.
void TSelectForm::GrowByOneRow()
{
    SetHeight(Height() + 30);
    SetTop(Top() - 15);
}

void TSelectForm::ToolButton1Click(QObject*)
{
    if (ConditionCount >= MaxConditions)
        return;
    const int n = ++ConditionCount;
    zd[n]->show();
    tj[n]->show();
    Edit[n]->show();
    // The new row still has its starting comparisons; this fits them and the editor to whatever
    // its field box has selected.
    ApplyFieldType(n);
    GrowByOneRow();
    if (ConditionCount == MaxConditions)
        ToolButton1->setEnabled(false);
}

// Restores the stored conditions. Without a settings file or with a count of 0 the dialog stays as
// it was. A negative count passes that test but the loop then runs zero times.
void TSelectForm::FormShow(QObject* sender)
{
    TBaseDialogForm::FormShow(sender);
    const QString fileName = IniFilename();
    if (!QFile::exists(fileName))
        return;
    const TkvIniFile ini(fileName);
    int count = ini.ReadInteger(kSection, QStringLiteral("iCount"), 0);
    if (count == 0)
        return;
    // A damaged count must not keep the dialog reading keys that are not there: no condition
    // lies beyond the highest numbered field name of the section.
    int last = 0;
    for (const QString& key : ini.ReadSection(kSection)) {
        bool number = false;
        // The prefix is 9 characters long, so "FieldName12" yields 12; a key with a non-numeric
        // tail leaves number false and is ignored. With iCount 50 and FieldName3 as the highest
        // key, only 3 conditions are read.
        const int n = key.startsWith(QLatin1String("FieldName"), Qt::CaseInsensitive) ? key.mid(9).toInt(&number) : 0;
        if (number && n > last)
            last = n;
    }
    count = std::min(count, last);
    // Only fields the list still offers come back; the rows close up behind dropped ones.
    const QStringList offered = zd[1]->Values().ToQStringList();
    int row = 1;
    for (int q = 1; q <= count; ++q) {
        const QString name = ini.ReadString(kSection, Key("FieldName", q), QString());
        if (name.isEmpty() || !offered.contains(name))
            continue;
        if (row > MaxConditions)
            break;
        ConditionCount = row;
        // q numbers the stored condition and r the row it lands in. If FieldName1 is no longer
        // offered, condition 2 fills row 1, so keys are read with q and controls addressed with r.
        const int r = row++;
        zd[r]->show();
        tj[r]->show();
        Edit[r]->show();
        zd[r]->SetValue(name);
        // Must follow the choice of field, whose type it reads, and precede the comparison and
        // value, which it would otherwise reset.
        ApplyFieldType(r);
        tj[r]->SetValue(ini.ReadString(kSection, Key("FieldTJ", q), QStringLiteral("0")));
        const QString value = ini.ReadString(kSection, Key("FieldValue", q), QString());
        // isHidden reports the editor's own hide or show state, whereas isVisible would also
        // depend on whether the dialog is on screen at that moment.
        if (!Edit[r]->isHidden()) {
            Edit[r]->setText(value);
        } else if (!cEdit[r]->isHidden()) {
            double number = 0;
            if (!TryStrToFloat(value, number))
                number = 0;
            cEdit[r]->setValue(number);
        } else if (!dEdit[r]->isHidden()) {
            try {
                dEdit[r]->SetDateTime(kvStrToDateTime(value, GetAccountDate()));
            } catch (...) {
                // An unreadable date keeps the account date the row was given.
            }
        }
        GrowByOneRow();
    }
    if (ConditionCount == MaxConditions)
        ToolButton1->setEnabled(false);
}

// Returns the value of the editor ApplyFieldType left shown, as text that FormShow can parse again
// for the same type.
QString TSelectForm::RowValueText(int k) const
{
    if (!Edit[k]->isHidden())
        return Edit[k]->text();
    if (!cEdit[k]->isHidden())
        return FloatToStr(cEdit[k]->Value());
    if (!dEdit[k]->isHidden())
        return kvDateToStr(dEdit[k]->DateTime());
    return QString();
}

// Stores the rows only if the settings file already exists; it is not created here. Keys of
// earlier, higher rows stay in the section, but iCount limits the next restore: after saving 2
// conditions over 10, min(2, 10) = 2 are read.
void TSelectForm::BBtnOKClick(QObject*)
{
    const QString fileName = IniFilename();
    if (!QFile::exists(fileName))
        return;
    TkvIniFile ini(fileName);
    ini.WriteInteger(kSection, QStringLiteral("iCount"), ConditionCount);
    for (int n = 1; n <= ConditionCount; ++n) {
        ini.WriteString(kSection, Key("FieldName", n), zd[n]->Value());
        ini.WriteString(kSection, Key("FieldTJ", n), tj[n]->Value());
        ini.WriteString(kSection, Key("FieldValue", n), RowValueText(n));
    }
}

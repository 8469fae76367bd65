#pragma once
// The filter-conditions dialog "筛选条件设置" of the list frame's find command: up to ten
// rows of field, comparison and value; the value editor (text, number or date) and the
// comparisons offered follow the type of the row's field. The conditions confirmed with OK
// are remembered in section "LastSelect" of the host's settings file and offered again.
//
// The list frame fills zd1 … zd10 with the offered fields, sets FieldTypes (one type per
// entry: "string", "number" or "date"), calls zd1Change, shows the dialog and after OK reads
// rows 1 … ConditionCount.

#include <QStringList>

#include "Base_DlgForm.h"
#include "ui_BaseListFrame_Select.h"

class TkvComboBoxValue;
class TkvfDateTimePicker;

class TSelectForm : public TBaseDialogForm, public Ui::SelectForm {
    Q_OBJECT
public:
    static constexpr int MaxConditions = 10;

    explicit TSelectForm(QWidget* owner = nullptr);
    ~TSelectForm() override;

    int ConditionCount = 1;
    QStringList FieldTypes;

    // Row k's components, k = 1 … 10 (index 0 is unused): zd[k] is named "zd<k>", and so on.
    TkvComboBoxValue* zd[MaxConditions + 1] = {};
    TkvComboBoxValue* tj[MaxConditions + 1] = {};
    TEdit* Edit[MaxConditions + 1] = {};
    TCurrencyEdit* cEdit[MaxConditions + 1] = {};
    TkvfDateTimePicker* dEdit[MaxConditions + 1] = {};

    // Handlers of the form description.
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void ToolButton1Click(QObject* sender);
    void BBtnOKClick(QObject* sender);
    // zd<k>Change for row k.
    void zdChange(int k);
    void zd1Change(QObject*) { zdChange(1); }

    // Sets up row k for the type of its chosen field.
    void ApplyFieldType(int k);

private:
    void BuildRows();
    void GrowByOneRow();
    QString RowValueText(int k) const;
};

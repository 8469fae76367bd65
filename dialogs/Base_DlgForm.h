#pragma once
// The common modal dialog: a head strip with a one-line description, a foot strip with OK and
// Cancel, tab stops in reading order, the host's dialog skin, and the services derived dialogs
// use on their fields by kind: read-only display, the required-field check, loading fields
// from a record and marking in red what a pending change altered.
//
// A derived dialog constructs the base with DeferCreate, runs its own form description
// (setupUi), calls RealignControls(this) so that the strips and their anchored buttons take
// the new size, then sets what it overrides (button positions, captions) and calls its own
// FormCreate, which runs the base FormCreate first. Its FormShow, set as OnShow, runs the
// base FormShow first.

#include <QList>
#include <QStringList>

#include "CurrencyEdit.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Recordset.h"
#include "StdCtrls.h"
#include "Variant.h"
#include "ui_Base_DlgForm.h"

class TBaseDialogForm : public TForm, public Ui::BaseDlgForm {
    Q_OBJECT
public:
    explicit TBaseDialogForm(QWidget* owner = nullptr);
    ~TBaseDialogForm() override;

    // Handlers of the form description.
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    // Not attached by default; a dialog that wants Enter to move on attaches it to OnKeyPress
    // and turns key preview on.
    void FormKeyPress(QObject* sender, QChar& key);

    void SetControlReadOnly(QWidget* control, bool readOnly);
    // Every field of the dialog body; the foot's buttons stay usable.
    void SetAllControlsReadOnly();
    // True when no listed control that is open to input is empty; otherwise the first empty
    // one gets the focus and the operator is told to fill it in.
    bool CheckRequiredControls(const QList<QWidget*>& controls);
    // Controls and field names pair up by position (as many pairs as the shorter list).
    void LoadControlsFromRecord(const RecordsetPtr& recordset, const QList<QWidget*>& controls,
                                const QStringList& fieldNames);
    void MarkChangedControls(const RecordsetPtr& recordset, const QList<QWidget*>& controls,
                             const QStringList& fieldNames);

    // The label that captions a control: to its left, overlapping its rows, in the same parent;
    // the nearest wins.
    static QLabel* FindCaptionLabel(const QWidget* control);
    // Null and non-numbers 0, numbers their value.
    static double VariantToNumber(const Variant& v);
    void SortTabOrder();
    void DatePickerChange(QObject* sender);

protected:
    struct DeferCreate {};
    TBaseDialogForm(QWidget* owner, DeferCreate);

private:
    void Setup();
    void WalkReadOnly(QWidget* parent);
    // The field's value of the current row, or Null after telling the operator it is missing.
    Variant FieldValue(const _Recordset& recordset, const QString& fieldName);
};

#pragma once
// The dialog in which one interest setting is viewed, added, edited or verified
// ("TA申购款计息记录"), and the four module functions that open it. Each function creates the
// dialog, sets its mode, fills it, runs it modally and frees it; true means the dialog closed
// with OK, which happens only after its business method succeeded.
//
// When the host's answers carry the setting's version (L_VERSION), the edit and the
// verification name the version the operator saw, so the host can refuse a change made on
// an outdated screen.

#include <QString>

#include "Base_DlgForm.h"
#include "Recordset.h"
#include "Variant.h"
#include "ui_kvSUBINTRList_Edit.h"

class TFrmSUBINTRList_Edit : public TBaseDialogForm, public Ui::FrmSUBINTRList_Edit {
    Q_OBJECT
public:
    enum TEditMode : unsigned char { emView = 0, emAdd = 1, emEdit = 2, emVerify = 3 };

    explicit TFrmSUBINTRList_Edit(QWidget* owner = nullptr);
    ~TFrmSUBINTRList_Edit() override;

    // Handlers of the form description.
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void cbZtChange(QObject* sender);
    void cbbXssChange(QObject* sender);
    void dtpEndClick(QObject* sender);
    void btnjfkmClick(QObject* sender);
    void btndfkmClick(QObject* sender);
    void RadioButton2Click(QObject* sender);
    void BBtnOKClick(QObject* sender);

    void SetMode(int mode);
    // Loads the setting of FKeys; false when the host refused or sent no rows.
    bool LoadSetting();
    // The business method's result; -1 when nothing was sent (view mode).
    int SaveSetting();
    bool BuildSaveParams(QString& params);
    void FillDistributors();
    bool SelectSubject(QString& code, QString& text, const QString& jdfx, const QString& leafOnly);

    int FID = 0;
    bool FIsVerifyEnabled = false;
    unsigned char FMode = emView;
    RecordsetPtr FOrigData;
    QString FKeys[2];

    // The version of the setting as loaded (Null when the host sends none).
    Variant FVersion = Variant::Null();
    // A message that named the version was refused: the setting may have changed meanwhile,
    // so the list behind the dialog has to be read again.
    bool FRefusedVersioned = false;

private:
    QList<QWidget*> RecordControls() const;
    void ShowEndDate(const Variant& value, bool keepDateWhenNull);
    void FillSubjectBox(TkvComboBoxValue* box, const QStringList& texts, const QStringList& values);
    // The verify and save messages with the loaded version as their last attribute.
    QString Versioned(const QString& params) const;

    QString m_subjectsAsked; // the book whose subjects were last asked for
};

// The module functions. NodeID is the setting's key [L_ID, L_ZTBH].
bool AddSetting(const QString& bookCode, Variant& nodeID);
bool EditSetting(const Variant& nodeID);
bool ViewSetting(const Variant& nodeID);
bool VerifySetting(const Variant& nodeID);
// The same, also telling whether a change the dialog sent was refused while naming the
// version the operator saw (the list should then be read again to show the new state).
bool EditSetting(const Variant& nodeID, bool& refusedVersioned);
bool VerifySetting(const Variant& nodeID, bool& refusedVersioned);

/*
 * Runs the dialog for one interest setting and the module functions that open it. OpenSetting
 * creates the dialog, stores the key, sets the mode and only then loads, because loading reads all
 * three; AddSetting skips the load and presets the book and the dates. OK checks the input, and
 * SaveSetting sends the message that belongs to the mode; a negative answer keeps the dialog open.
 * The book drives the two subject lists, and the distributor drives whether the account type can
 * be chosen. For a pending modification the loaded recordset stays in FOrigData, so the radio
 * buttons can switch between the two states by changing its filter.
 */
#include "kvSUBINTRList_Edit.h"

#include <QDateTimeEdit>
#include <cmath>
#include <memory>

#include "ControlKinds.h"
#include "DateTimePicker.h"
#include "Dllinterface.h"
#include "MainForm.h"
#include "XMLOperator.h"
#include "kvMsgBox.h"
#include "kvPubUtils.h"
#include "kvSUBINTRMessages.h"

namespace {

// Display format of an end date that is not ticked. A ticked one gets an empty format instead, so
// each change of the tick has to be followed by a change of the format.
const QString kBlankFormat = QStringLiteral("'");

// The whole day of a date-time (dates before 1899-12-30 are negative).
double WholeDay(TDateTime dt) { return std::floor(dt); }

// The text of a field of the current row; "" when the column is missing or Null.
QString FieldText(const _Recordset& rs, int col)
{
    return col < 0 ? QString() : rs.Value(col).ToString();
}

// Element i of a NodeID as text: a scalar NodeID is its own element 0.
QString KeyElement(const Variant& nodeID, int i)
{
    // With the array [12, "A01"] the elements are "12" and "A01"; with the scalar 12 element 0 is
    // "12" and element 1 is empty, so the book part of the key is then missing.
    if (nodeID.IsArray())
        return i < nodeID.ArrayCount() ? nodeID[i].ToString() : QString();
    return i == 0 && !nodeID.IsNullOrEmpty() ? nodeID.ToString() : QString();
}

using TCustEntryFunc = int (*)(const QString& method, const QString& params, Variant& result, QString& error);

} // namespace

// The base gets DeferCreate and this constructor calls FormCreate itself as its last step:
// FormCreate fills boxes that exist only after setupUi, and the handlers are connected by then.
TFrmSUBINTRList_Edit::TFrmSUBINTRList_Edit(QWidget* owner) : TBaseDialogForm(owner, DeferCreate{})
{
    Ui::FrmSUBINTRList_Edit::setupUi(this);
    setObjectName(QStringLiteral("FrmSUBINTRList_Edit"));
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(13);
    setFont(formFont);
    PanelHead->resize(PanelHead->width(), 27);
    // The radio buttons stand in the foot beside OK and Cancel; the bottom line above the foot.
    VerifyPanel->setParent(PanelFoot);
    VerifyPanel->move(8, 8);
    VerifyPanel->hide();
    Bevel2->setGeometry(0, PanelFoot->y() - 4, width(), 4);
    Bevel2->setShape(bsBottomLine);
    RealignControls(this);
    BBtnOK->move(445, BBtnOK->y());
    BBtnCancel->move(537, BBtnCancel->y());

    for (TkvfDateTimePicker* p : {dtpBegin, dtpEnd}) {
        p->SetKind(dtkDate);
        p->Edit()->setCalendarPopup(true);
    }
    dtpEnd->SetFormat(kBlankFormat);
    // The second text is the code that is stored and sent, the first one only what the operator
    // reads. The first entry is the default set in FormCreate and the one cbbXssChange falls back
    // to.
    cbbZhlx->AddItemValue(QStringLiteral("总清算账户"), QStringLiteral("1"));
    cbbZhlx->AddItemValue(QStringLiteral("直销账户"), QStringLiteral("2"));
    cbbJxlx->AddItemValue(QStringLiteral("申购"), QStringLiteral("1"));
    cbbJxlx->AddItemValue(QStringLiteral("赎回"), QStringLiteral("2"));
    SetTabStop(btnjfkm, false);
    SetTabStop(btndfkm, false);

    cbZt->OnChange = [this](QObject* sender) { cbZtChange(sender); };
    cbbXss->OnChange = [this](QObject* sender) { cbbXssChange(sender); };
    dtpEnd->OnClick = [this](QObject* sender) { dtpEndClick(sender); };
    // The check box can also be switched with the space bar, which is no click.
    dtpEnd->OnChange = [this](QObject* sender) { dtpEndClick(sender); };
    btnjfkm->OnClick = [this](QObject* sender) { btnjfkmClick(sender); };
    btndfkm->OnClick = [this](QObject* sender) { btndfkmClick(sender); };
    RadioButton1->OnClick = [this](QObject* sender) { RadioButton2Click(sender); };
    RadioButton2->OnClick = [this](QObject* sender) { RadioButton2Click(sender); };
    BBtnOK->OnClick = [this](QObject* sender) { BBtnOKClick(sender); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    FormCreate(this);
}

TFrmSUBINTRList_Edit::~TFrmSUBINTRList_Edit() = default;

// Runs once, from the constructor, while FMode is still emView. The verification switch is taken
// from the active MDI child; without such a child, or without the property on it, it stays off
// until OpenSetting forces it.
void TFrmSUBINTRList_Edit::FormCreate(QObject* sender)
{
    TBaseDialogForm::FormCreate(sender);
    FKeys[0].clear();
    FKeys[1].clear();
    FIsVerifyEnabled = false;
    if (QWidget* child = ActiveMDIChild(); child && HasPublishedProperty(child, "IsVerifyEnabled"))
        FIsVerifyEnabled = PublishedProperty(child, "IsVerifyEnabled").toBool();
    FillDistributors();
    cbbJxlx->SetItemIndex(0);
    cbbZhlx->SetItemIndex(0);
}

void TFrmSUBINTRList_Edit::FormShow(QObject* sender)
{
    TBaseDialogForm::FormShow(sender);
    // Done after the base handler, so the line above the foot is visible whatever that handler
    // did.
    Bevel2->show();
}

// Fills the distributor box with the entry for all distributors followed by the host's rows. When
// the message fails the box stays empty and the account type is not locked here.
void TFrmSUBINTRList_Edit::FillDistributors()
{
    RecordsetPtr rows;
    if (SendSubIntrMessage(SubIntrMsg::DistributorsInDialog, QString(), rows) < 0)
        return;
    // Both lists in one go: the box rebuilds its list once.
    cbbXss->Items().BeginUpdate();
    // Values and Items are parallel lists: entry i of one belongs to entry i of the other, so
    // every addition has to go to both. This entry comes first, which makes it the one selected by
    // SetItemIndex(0) below, even when the host sends no rows.
    cbbXss->Values().Add(QString::fromUtf8(SubIntrAllDistributors));
    cbbXss->Items().Add(QString::fromUtf8(SubIntrAllDistributorsText));
    if (rows && rows->RecordCount() > 0) {
        const int cName = rows->FieldIndex(QStringLiteral("VC_JGMC"));
        const int cCode = rows->FieldIndex(QStringLiteral("vc_jgdm"));
        for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
            cbbXss->Values().Add(FieldText(*rows, cCode));
            cbbXss->Items().Add(FieldText(*rows, cName));
        }
    }
    cbbXss->Items().EndUpdate();
    cbbXss->SetItemIndex(0);
    // Locked explicitly, because cbbXssChange does nothing before SetMode has set add or edit.
    // From then on that handler locks and frees the box.
    SetControlReadOnly(cbbZhlx, true);
}

// Must run before LoadSetting, which reads FMode to choose the action it asks for and, when
// verifying, replaces the captions set here.
void TFrmSUBINTRList_Edit::SetMode(int mode)
{
    FMode = static_cast<unsigned char>(mode);
    switch (FMode) {
    case emView:
        LabelTitle->setCaption(QStringLiteral("TA申购款计息记录－查看"));
        LabelDesc->setCaption(QStringLiteral("查看TA申购款计息记录"));
        // Without this button a view never reaches SaveSetting, which would answer -1 for this
        // mode anyway.
        BBtnOK->hide();
        BBtnCancel->setCaption(QStringLiteral("关闭"));
        SetAllControlsReadOnly();
        cbZt->SetEntryID(0);
        break;
    case emAdd:
        LabelTitle->setCaption(QStringLiteral("TA申购款计息记录－新增"));
        LabelDesc->setCaption(QStringLiteral("维护TA申购款计息记录"));
        cbZt->SetEntryID(1);
        break;
    case emEdit:
        LabelTitle->setCaption(QStringLiteral("TA申购款计息记录－编辑"));
        LabelDesc->setCaption(QStringLiteral("维护TA申购款计息记录"));
        // The book is part of the setting's key [L_ID, L_ZTBH], so an edit may not move the
        // setting to another book. Adding leaves the box open.
        SetControlReadOnly(cbZt, true);
        cbZt->SetEntryID(1);
        break;
    case emVerify:
        LabelTitle->setCaption(QStringLiteral("TA申购款计息记录－复核"));
        LabelDesc->setCaption(QStringLiteral("复核TA申购款计息记录"));
        BBtnOK->setCaption(QStringLiteral("复核"));
        SetAllControlsReadOnly();
        cbZt->SetEntryID(0);
        break;
    default: break;
    }
    setCaption(LabelTitle->text());
}

QList<QWidget*> TFrmSUBINTRList_Edit::RecordControls() const
{
    // The order is a contract with the lists of column names in LoadSetting and RadioButton2Click:
    // control i shows column i. edtNjxts pairs with L_NJXTS and edtTs with L_JXTS. The book and
    // the end date are left out because both need steps of their own.
    return {cbbXss, dtpBegin, cbbZhlx, cbbJxlx, edtNjxts, edtTs, edtLl, cbbJFKM, cbbDfkm};
}

// Shows an end date, or its absence as an unticked picker. With takeStartWhenNull the picker also
// takes over the start date, so dtpBegin has to be loaded first; without it the picker keeps the
// date it had.
void TFrmSUBINTRList_Edit::ShowEndDate(const Variant& value, bool takeStartWhenNull)
{
    if (value.IsNull() || value.IsEmpty()) {
        if (takeStartWhenNull)
            dtpEnd->SetDateTime(dtpBegin->DateTime());
        dtpEnd->SetChecked(false);
        dtpEnd->SetFormat(kBlankFormat);
    } else {
        dtpEnd->SetChecked(true);
        dtpEnd->SetDateTime(value.ToDateTime());
        dtpEnd->SetFormat(QString());
    }
}

// Asks for the setting of FKeys and fills the controls from the first row that remains after
// filtering. FIsVerifyEnabled must be final by now: it goes into the request and decides whether
// the rows are filtered.
bool TFrmSUBINTRList_Edit::LoadSetting()
{
    RecordsetPtr rs;
    const TSubIntrViewAction action = FMode == emEdit ? TSubIntrViewAction::Edit : TSubIntrViewAction::View;
    if (SendSubIntrMessage(SubIntrMsg::View, SubIntrViewParams(FKeys[0], FKeys[1], FIsVerifyEnabled, action), rs) < 0)
        return false;
    if (!rs)
        return false;
    // Counted before the filter is set, because the comparison further down needs the number of
    // rows the host sent. With two rows for a pending modification, n stays 2 while the filter
    // leaves the pending one to be shown. A single row is shown unfiltered, whatever its state.
    const int n = rs->RecordCount();
    if (FIsVerifyEnabled && n > 1)
        rs->SetFilter(QString::fromLatin1(SubIntrPendingFilter));
    // Stays 0 when the column is missing or Null; the caption then remains the one from SetMode.
    int f = 0;
    const bool shown = rs->RecordCount() > 0;
    if (shown) {
        rs->MoveFirst();
        LoadControlsFromRecord(rs, {cbZt}, {QStringLiteral("l_ztbh")});
        // The book's subjects are listed before the subject fields are set.
        cbZtChange(cbZt);
        LoadControlsFromRecord(rs, RecordControls(),
                               {QStringLiteral("VC_JGID"), QStringLiteral("d_ksrq"), QStringLiteral("L_ZHLX"),
                                QStringLiteral("VC_JXLX"), QStringLiteral("L_NJXTS"), QStringLiteral("L_JXTS"),
                                QStringLiteral("EN_NLL"), QStringLiteral("VC_JFKM"), QStringLiteral("VC_DFKM")});
        const int cEnd = rs->FieldIndex(QStringLiteral("d_jsrq"));
        ShowEndDate(cEnd < 0 ? Variant::Null() : rs->Value(cEnd), true);
        const int cFlag = rs->FieldIndex(QString::fromLatin1(SubIntrField::L_XGBZ));
        if (cFlag >= 0 && !rs->IsNull(cFlag))
            f = rs->Value(cFlag).ToInt();
        const int cVersion = rs->FieldIndex(QStringLiteral("L_VERSION"));
        // The version shown on the screen is kept here and named by the edit and verify messages.
        // A missing column gives Null, and the messages then go out without a version.
        FVersion = cVersion < 0 ? Variant::Null() : rs->Value(cVersion);
        if (FIsVerifyEnabled && FMode == emVerify) {
            switch (f) {
            case xgPendingAdd: setCaption(QStringLiteral("TA申购款计息－新增复核")); break;
            case xgPendingModify: setCaption(QStringLiteral("TA申购款计息－修改复核")); break;
            case xgPendingDelete: setCaption(QStringLiteral("TA申购款计息－删除复核")); break;
            default: break;
            }
            LabelTitle->setCaption(Caption());
        }
    }
    // Only a modification has a verified state to compare with. The controls keep the pending
    // values loaded above; the filter now selects the verified row, against which
    // MarkChangedControls marks the differences.
    if (FIsVerifyEnabled && n > 1 && f == xgPendingModify) {
        rs->SetFilter(QString::fromLatin1(SubIntrVerifiedFilter));
        if (rs->RecordCount() > 0) {
            rs->MoveFirst();
            // Shares the recordset instead of copying it, so the filter set by RadioButton2Click
            // acts on these same rows. This is the only place that sets it; in all other cases the
            // handler returns at once.
            FOrigData = rs;
            VerifyPanel->show();
            MarkChangedControls(rs,
                                {cbZt, cbbXss, dtpBegin, dtpEnd, cbbZhlx, cbbJxlx, edtNjxts, edtTs, edtLl, cbbJFKM,
                                 cbbDfkm},
                                {QStringLiteral("l_ztbh"), QStringLiteral("VC_JGID"), QStringLiteral("d_ksrq"),
                                 QStringLiteral("d_jsrq"), QStringLiteral("L_ZHLX"), QStringLiteral("VC_JXLX"),
                                 QStringLiteral("L_NJXTS"), QStringLiteral("L_JXTS"), QStringLiteral("EN_NLL"),
                                 QStringLiteral("vc_jfkm"), QStringLiteral("vc_dfkm")});
        }
    }
    // An answer without a row showed nothing: there is nothing to save or verify.
    return shown;
}

// Serves both radio buttons: RadioButton2 shows the pending state, RadioButton1 the verified one.
// If the filter leaves no row, the controls keep what they show.
void TFrmSUBINTRList_Edit::RadioButton2Click(QObject*)
{
    if (!FOrigData)
        return;
    FOrigData->SetFilter(QString::fromLatin1(RadioButton2->isChecked() ? SubIntrPendingFilter : SubIntrVerifiedFilter));
    if (FOrigData->RecordCount() == 0)
        return;
    FOrigData->MoveFirst();
    QList<QWidget*> controls{cbZt};
    controls.append(RecordControls());
    LoadControlsFromRecord(FOrigData, controls,
                           {QStringLiteral("L_ZTBH"), QStringLiteral("VC_JGID"), QStringLiteral("d_ksrq"),
                            QStringLiteral("L_ZHLX"), QStringLiteral("VC_JXLX"), QStringLiteral("L_NJXTS"),
                            QStringLiteral("L_JXTS"), QStringLiteral("EN_NLL"), QStringLiteral("VC_JFKM"),
                            QStringLiteral("VC_DFKM")});
    const int cEnd = FOrigData->FieldIndex(QStringLiteral("d_jsrq"));
    // False: a state without an end date only clears the tick and leaves the picker's date alone.
    ShowEndDate(cEnd < 0 ? Variant::Null() : FOrigData->Value(cEnd), false);
}

// Loads the subjects of the chosen book and splits them by direction: l_jdfx 1 goes to the debit
// box, 2 to the credit box, and rows with another direction are skipped. With no book, a failed
// message or an empty answer both boxes keep their entries.
void TFrmSUBINTRList_Edit::cbZtChange(QObject*)
{
    const QString book = cbZt->Value();
    if (book.isEmpty())
        return;
    // Setting the book from code reports the change, and the loading steps then ask once
    // more: one question per chosen book is enough.
    if (book == m_subjectsAsked)
        return;
    m_subjectsAsked = book;
    RecordsetPtr rows;
    if (SendSubIntrMessage(SubIntrMsg::Subjects, SubIntrSubjectsQuery(book), rows) < 0)
        return;
    if (!rows || rows->RecordCount() == 0)
        return;
    QStringList debitTexts, debitValues, creditTexts, creditValues;
    const int cDir = rows->FieldIndex(QStringLiteral("l_jdfx"));
    const int cName = rows->FieldIndex(QStringLiteral("vc_name"));
    const int cCode = rows->FieldIndex(QStringLiteral("vc_code"));
    for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
        const QString dir = FieldText(*rows, cDir);
        if (dir == u'1') {
            debitTexts << FieldText(*rows, cName);
            debitValues << FieldText(*rows, cCode);
        } else if (dir == u'2') {
            creditTexts << FieldText(*rows, cName);
            creditValues << FieldText(*rows, cCode);
        }
    }
    FillSubjectBox(cbbJFKM, debitTexts, debitValues);
    FillSubjectBox(cbbDfkm, creditTexts, creditValues);
}

// Replaces the entries of a box. Texts and values must have the same length and order, because
// entry i of one belongs to entry i of the other.
void TFrmSUBINTRList_Edit::FillSubjectBox(TkvComboBoxValue* box, const QStringList& texts, const QStringList& values)
{
    box->Clear();
    box->Items().BeginUpdate();
    for (const QString& v : values)
        box->Values().Add(v);
    for (const QString& t : texts)
        box->Items().Add(t);
    box->Items().EndUpdate();
    box->RefreshList(true);
}

void TFrmSUBINTRList_Edit::cbbXssChange(QObject*)
{
    // View and verify have all controls read-only; without this test a change of distributor while
    // loading could free the account type again.
    if (FMode != emAdd && FMode != emEdit)
        return;
    // The decision rests on the displayed name, not on the code: only a distributor whose name
    // contains 直销 may have its account type chosen. For others it goes back to the first entry,
    // code 1, so that a choice made earlier for a direct distributor is not saved with them.
    if (cbbXss->Text().contains(QStringLiteral("直销"))) {
        SetControlReadOnly(cbbZhlx, false);
    } else {
        SetControlReadOnly(cbbZhlx, true);
        cbbZhlx->SetItemIndex(0);
    }
}

void TFrmSUBINTRList_Edit::dtpEndClick(QObject*)
{
    dtpEnd->SetFormat(dtpEnd->Checked() ? QString() : kBlankFormat);
}

void TFrmSUBINTRList_Edit::btnjfkmClick(QObject*)
{
    QString code, text;
    // The result can be ignored: text is filled only on success, so an empty text means cancelled
    // or failed and the box keeps its choice. "1" is the debit direction, as in cbZtChange.
    SelectSubject(code, text, QStringLiteral("1"), QStringLiteral("True"));
    if (!text.isEmpty())
        cbbJFKM->SetChoiceText(text);
}

void TFrmSUBINTRList_Edit::btndfkmClick(QObject*)
{
    QString code, text;
    // "2" is the credit direction, as in cbZtChange.
    SelectSubject(code, text, QStringLiteral("2"), QStringLiteral("True"));
    if (!text.isEmpty())
        cbbDfkm->SetChoiceText(text);
}

// Lets the operator pick a subject in CustForm.dll, limited to the current book and the given
// direction. The incoming code is passed along in the request; code and text are changed only when
// a choice comes back.
bool TFrmSUBINTRList_Edit::SelectSubject(QString& code, QString& text, const QString& jdfx, const QString& leafOnly)
{
    // The cast is not checked by the compiler, so TCustEntryFunc has to match the signature the
    // library exports. A missing library entry ends the selection without a message.
    auto entry = reinterpret_cast<TCustEntryFunc>(GetLibProcAddress(QStringLiteral("CustForm.dll"), "CustEntryFunc"));
    if (!entry)
        return false;
    const QString params = SubIntrSelectKMParams(code, cbZt->Value(), leafOnly, jdfx);
    Variant result;
    QString error;
    const int rc = entry(QStringLiteral("Select_KM"), params, result, error);
    // Zero counts as no choice here, unlike the business messages, where only a negative result is
    // a failure. A message appears only if the library supplied an error text.
    if (rc <= 0) {
        if (!error.isEmpty())
            kvMsgBox(error, QStringLiteral("调用dll"), 48);
        return false;
    }
    const TXMLOperator answer(result.IsArray() ? QString() : result.ToString());
    if (!answer.IsValid())
        return false;
    const Variant value = answer.GetElementAttr(QString(), QStringLiteral("Value"));
    if (value.IsNull())
        return false;
    code = value.ToString();
    text = answer.GetElementAttr(QString(), QStringLiteral("ValueText")).ToString();
    return true;
}

void TFrmSUBINTRList_Edit::BBtnOKClick(QObject*)
{
    if (!CheckRequiredControls({cbZt, cbbXss, dtpBegin, cbbZhlx, cbbJxlx, edtTs, edtNjxts, cbbJFKM, cbbDfkm, edtLl}))
        return;
    // Only whole days are compared, since the pickers may carry a time: an end of 45000.25 against
    // a start of 45000.75 compares 45000 with 45000 and is accepted as the same day. An unticked
    // end date is not checked at all.
    if (dtpEnd->Checked() && WholeDay(dtpEnd->DateTime()) < WholeDay(dtpBegin->DateTime())) {
        kvMsgBox(QStringLiteral("结束日期不能小于开始日期,请重新设置！"), QStringLiteral("提示"), 48);
        if (CanFocus(dtpEnd))
            dtpEnd->setFocus();
        return;
    }
    // Zero is a success too. After a refusal the dialog stays open with the operator's input, so
    // he can correct it and try again.
    if (SaveSetting() >= 0)
        setModalResult(mrOk);
}

QString TFrmSUBINTRList_Edit::Versioned(const QString& params) const
{
    return SubIntrWithVersion(params, FVersion);
}

// Sends the message of the current mode and returns its result, which BBtnOKClick tests for being
// negative.
int TFrmSUBINTRList_Edit::SaveSetting()
{
    QString params;
    QString answer;
    int rc = -1;
    switch (FMode) {
    case emAdd:
        BuildSaveParams(params);
        rc = SendSubIntrMessage(SubIntrMsg::Add, params, answer);
        // The result of a successful add is the new setting's ID; AddSetting builds the NodeID
        // from it.
        if (rc >= 0)
            FID = rc;
        // Returns before the version test below: a new setting has no version that could be
        // outdated.
        return rc;
    case emEdit:
        BuildSaveParams(params);
        rc = SendSubIntrMessage(SubIntrMsg::Edit, Versioned(params), answer);
        break;
    case emVerify:
        rc = SendSubIntrMessage(SubIntrMsg::VerifyInDialog, Versioned(SubIntrVerifyParams(FKeys[0], FKeys[1])), answer);
        break;
    default: return -1;
    }
    // Any negative result counts, whatever its cause, as long as the message named a version. The
    // flag stays set if a later attempt succeeds, so the caller still learns of the refusal.
    if (rc < 0 && !FVersion.IsNullOrEmpty())
        FRefusedVersioned = true;
    return rc;
}

// Collects the values as they stand on the screen, not as they were loaded. Names of the book, the
// distributor and the interest type travel beside their codes.
bool TFrmSUBINTRList_Edit::BuildSaveParams(QString& params)
{
    TSubIntrSaveValues v;
    // Still 0 for a setting being added; for an edit it is the number taken from the NodeID.
    v.id = FID;
    v.verify = FIsVerifyEnabled;
    v.ztbh = cbZt->Value();
    v.begin = dtpBegin->DateTime();
    v.hasEnd = dtpEnd->Checked();
    v.end = dtpEnd->DateTime();
    v.jgid = cbbXss->Value();
    v.zhlx = cbbZhlx->Value();
    v.jfkm = cbbJFKM->Value();
    v.dfkm = cbbDfkm->Value();
    v.nll = edtLl->Value();
    v.jxts = edtTs->Value();
    v.jxlx = cbbJxlx->Value();
    v.njxts = edtNjxts->Value();
    v.ztmc = cbZt->Text();
    v.jgmc = cbbXss->Text();
    v.jxlxmc = cbbJxlx->Text();
    params = SubIntrSaveParams(v);
    return true;
}

// ---- module functions ----

namespace {

// Common path of view, edit and verify. The result tells whether the dialog closed with OK;
// refusedVersioned may be null when the caller does not care about a refusal.
bool OpenSetting(const Variant& nodeID, int mode, bool forceVerify, bool* refusedVersioned)
{
    auto dlg = std::make_unique<TFrmSUBINTRList_Edit>(nullptr);
    // Verification must not depend on the active MDI child, from which the constructor took the
    // switch. It has to be set before LoadSetting, which uses it.
    if (forceVerify)
        dlg->FIsVerifyEnabled = true;
    dlg->FKeys[0] = KeyElement(nodeID, 0);
    bool isNumber = false;
    // The key is kept twice: the text in FKeys goes into the view and verify messages, the number
    // in FID into the save message.
    dlg->FID = dlg->FKeys[0].toInt(&isNumber);
    if (!isNumber)
        dlg->FID = 0;
    dlg->FKeys[1] = KeyElement(nodeID, 1);
    dlg->SetMode(mode);
    // A setting that could not be shown must not be changed or verified: the operator would
    // approve or overwrite what he never saw. He can still read the message and close.
    if (!dlg->LoadSetting() && (mode == TFrmSUBINTRList_Edit::emEdit || mode == TFrmSUBINTRList_Edit::emVerify))
        dlg->BBtnOK->setEnabled(false);
    const bool ok = dlg->ShowModal() == mrOk;
    if (refusedVersioned)
        *refusedVersioned = dlg->FRefusedVersioned;
    return ok;
}

} // namespace

bool AddSetting(const QString& bookCode, Variant& nodeID)
{
    auto dlg = std::make_unique<TFrmSUBINTRList_Edit>(nullptr);
    dlg->SetMode(TFrmSUBINTRList_Edit::emAdd);
    dlg->cbZt->SetValue(bookCode);
    const TDateTime day = GetAccountDate();
    dlg->dtpBegin->SetDateTime(day);
    dlg->dtpEnd->SetDateTime(day);
    dlg->dtpEnd->SetChecked(false);
    dlg->dtpEnd->SetFormat(kBlankFormat);
    // Makes sure the subjects are loaded even if setting the book reported no change; if it did,
    // the remembered book prevents a second request.
    dlg->cbZtChange(dlg->cbZt);
    if (dlg->ShowModal() != mrOk)
        return false;
    // The book is read from the box, not from bookCode, because the operator may have chosen
    // another one. After a cancel nodeID is left untouched.
    nodeID = Variant(QList<Variant>{Variant(dlg->FID), Variant(dlg->cbZt->Value())});
    return true;
}

bool EditSetting(const Variant& nodeID) { return OpenSetting(nodeID, TFrmSUBINTRList_Edit::emEdit, false, nullptr); }
bool ViewSetting(const Variant& nodeID) { return OpenSetting(nodeID, TFrmSUBINTRList_Edit::emView, false, nullptr); }
bool VerifySetting(const Variant& nodeID) { return OpenSetting(nodeID, TFrmSUBINTRList_Edit::emVerify, true, nullptr); }

bool EditSetting(const Variant& nodeID, bool& refusedVersioned)
{
    return OpenSetting(nodeID, TFrmSUBINTRList_Edit::emEdit, false, &refusedVersioned);
}

bool VerifySetting(const Variant& nodeID, bool& refusedVersioned)
{
    return OpenSetting(nodeID, TFrmSUBINTRList_Edit::emVerify, true, &refusedVersioned);
}

/*
 * Drives a grid over one data set and hands adding, opening, editing, deleting and verifying to
 * handlers set from outside. When a changing handler reports success, RefreshData reloads the list
 * through OnRefresh, prunes the selection and puts the cursor back on the record with the same
 * key. Keys are read from the fields named in m_lookField; SelectedList, present only while
 * multi-select is on, holds such keys and is shared by clicking, painting and the commands. The
 * feature switches add and remove their own columns and adjust the frozen-column count to match.
 * Finding removes failing records from the data set in hand instead of asking for a new list.
 */
#include "Base_ListFrame.h"

#include <QFontMetrics>
#include <QMdiSubWindow>
#include <algorithm>
#include <optional>

#include "BaseListFrame_Select.h"
#include "Clipbrd.h"
#include "ColumnSpec.h"
#include "ControlKinds.h"
#include "CurrencyEdit.h"
#include "DateUtils.h"
#include "FormatFloat.h"
#include "Screen.h"
#include "StdCtrls.h"
#include "WaitForm.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "kvPubUtils.h"

namespace {

// The first two name columns the frame makes for itself and draws from its own state; the other
// three are also looked for as fields of the data, so their spelling has to agree with what the
// query returns.
const QString kSerialField = QStringLiteral("_SerialNO");
const QString kSelectField = QStringLiteral("_Select");
const QString kStateField = QStringLiteral("state");
const QString kModifierField = QStringLiteral("VC_LLR");
const QString kVerifierField = QStringLiteral("VC_FHR");

// Handlers the frame puts on the grid and its popup menu, recognisable afterwards so that
// switching a feature off removes only what is still the frame's.
struct FrameTitleClick {
    TBaseListFrame* frame;
    void operator()(TColumnEh* column) const { frame->GridTitleClick(column); }
};
// A named type instead of a lambda, because a stored handler can only be asked for its target by a
// type that can be written down.
struct FrameMouseDown {
    TBaseListFrame* frame;
    void operator()(QObject* s, TMouseButton b, TShiftState sh, int x, int y) const { frame->GridMouseDown(s, b, sh, x, y); }
};
struct FramePopup {
    TBaseListFrame* frame;
    void operator()(QObject* s) const { frame->GridPopupMenuPopup(s); }
};

// True only when the stored callable is exactly a Handler and belongs to this frame. An empty
// handler, a lambda put there by someone else or the same type made for another frame gives false,
// and the caller then leaves it in place.
template <class Handler, class Fn>
bool IsFrameHandler(const Fn& fn, const TBaseListFrame* frame)
{
    const Handler* h = fn.template target<Handler>();
    return h && h->frame == frame;
}

// Closes the wait window on every way out.
struct WaitFormScope {
    explicit WaitFormScope(const QString& text) { ShowWaitForm(text); }
    ~WaitFormScope() { CloseWaitForm(); }
    // A copy would close the wait window a second time, and too early for the first scope.
    WaitFormScope(const WaitFormScope&) = delete;
    WaitFormScope& operator=(const WaitFormScope&) = delete;
};

// Reads the key fields of the data set's active record: field objects, or the record set's
// own columns (full precision, hidden columns) when the keys must come from there.
class KeyReader {
public:
    // Resolves the key names once, so that Read can be called for many records without looking
    // them up again. In the record-set branch an unknown key raises here, before any record has
    // been read.
    KeyReader(TADODataSet* ds, const QStringList& keyFields, bool fromRecordset) : m_ds(ds), m_fromRecordset(fromRecordset)
    {
        if (fromRecordset) {
            m_rs = ds->Recordset();
            for (const QString& k : keyFields)
                m_cols.push_back(m_rs->FieldIndexOrThrow(k));
        } else {
            for (const QString& k : keyFields)
                m_fields.push_back(ds->FieldByName(k));
        }
    }
    // One key field gives the bare value, several give an array in the order of keyFields. That is
    // the shape Locate is later handed together with the field list, so with the key "a;b" the id
    // is an array of two values, a first.
    Variant Read() const
    {
        const size_t n = m_fromRecordset ? m_cols.size() : m_fields.size();
        if (n == 1)
            return one(0);
        QList<Variant> values;
        values.reserve(qsizetype(n));
        for (size_t i = 0; i < n; ++i)
            values.append(one(i));
        return VarArrayOf(values);
    }

private:
    // Both branches follow the data set's active record, so a TActiveRecordScope around Read
    // decides which record is read.
    Variant one(size_t i) const
    {
        if (m_fromRecordset)
            return m_rs->ValueAt(m_ds->ActivePosition(), m_cols[i]);
        return m_fields[i]->AsVariant();
    }
    TADODataSet* m_ds;
    bool m_fromRecordset;
    RecordsetPtr m_rs;
    std::vector<int> m_cols;
    std::vector<TField*> m_fields;
};

// A number as the operator or a field writes it; grouping commas are allowed.
bool ReadNumber(const QString& text, double& out)
{
    // "1,234.50" is read as 1234.5. Text that is blank, or holds nothing but commas, is refused
    // rather than taken as zero.
    QString t = text.trimmed();
    t.remove(u',');
    return !t.isEmpty() && TryStrToFloat(t, out);
}

} // namespace

TBaseListFrame::TBaseListFrame(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    setFont(TFont(QStringLiteral("宋体"), -13).toQFont());

    dsData = new TDataSource(this);
    dsData->setObjectName(QStringLiteral("dsData"));
    ImageList = new TImageList(36, 34, this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ActionList1 = new TActionList(this);
    ActionList1->SetName(QStringLiteral("ActionList1"));
    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName(QStringLiteral("PopupMenu1"));
    // The actions come first: CreateMenu copies the action pointers into its table, and they have
    // no value until CreateActions has run.
    CreateActions();
    CreateMenu();

    const TFont gridFont(QStringLiteral("宋体"), -13);
    DBGridEh1->SetDataSource(dsData);
    DBGridEh1->SetFooterColor(clWindow);
    DBGridEh1->SetFont(gridFont);
    DBGridEh1->SetTitleFont(gridFont);
    DBGridEh1->SetFooterFont(gridFont);
    DBGridEh1->SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs, dgConfirmDelete,
                           dgCancelOnExit});
    DBGridEh1->SetOptionsEh({dghFixed3D, dghHighlightFocus, dghClearSelection, dghRowHighlight});
    DBGridEh1->SetPopupMenu(PopupMenu1);
    DBGridEh1->OnDblClick = [this](QObject* s) { GridListDblClick(s); };
    DBGridEh1->OnDrawColumnCell = [this](QObject* s, const TRect& r, int dc, TColumnEh* c, TGridDrawState st) {
        DBGridEh1DrawColumnCell(s, r, dc, c, st);
    };
    DBGridEh1->OnGetCellParams = [this](QObject* s, TColumnEh* c, TFont& f, TColor& bg, TGridDrawState st) {
        DBGridEh1GetCellParams(s, c, f, bg, st);
    };
    DBGridEh1->OnKeyDown = [this](QObject* s, quint16& key, TShiftState shift) { DBGridEh1KeyDown(s, key, shift); };

    // Every action shows its caption as its hint unless it has one.
    for (TAction* a : ActionList1->ActionsList())
        if (a->Hint().isEmpty() && !a->Caption().isEmpty())
            a->SetHint(a->Caption());
}

TBaseListFrame::~TBaseListFrame()
{
    // The grid outlives nothing of the frame's: drop its handlers before members go.
    DBGridEh1->OnDblClick = nullptr;
    DBGridEh1->OnDrawColumnCell = nullptr;
    DBGridEh1->OnGetCellParams = nullptr;
    DBGridEh1->OnKeyDown = nullptr;
    DBGridEh1->OnTitleClick = nullptr;
    DBGridEh1->OnTitleBtnClick = nullptr;
    DBGridEh1->OnMouseDown = nullptr;
    // The popup menu and the data source were created as children of the frame too, so the grid
    // lets go of both before the children are destroyed.
    DBGridEh1->SetPopupMenu(nullptr);
    DBGridEh1->SetDataSource(nullptr);
}

// Builds the actions from one table, so a new action is a new row plus its member. A row without
// an update handler keeps the enabled state given here; acOpen, acEdit, acDel and acFind have
// theirs worked out again by acSelectUpdate or acFindUpdate.
void TBaseListFrame::CreateActions()
{
    // The action member is held by address because the table is built before the action exists;
    // the loop writes the new object through it.
    struct Spec {
        TAction** action;
        const char* name;
        const char* caption;
        int image;
        TShortCut shortCut;
        bool visible;
        bool enabled;
        void (TBaseListFrame::*execute)(QObject*);
        void (TBaseListFrame::*update)(QObject*);
    };
    const Spec specs[] = {
        {&acAdd, "acAdd", "新建", 15, VK_INSERT, true, true, &TBaseListFrame::acAddExecute, nullptr},
        {&acOpen, "acOpen", "查看", 17, VK_RETURN, false, true, &TBaseListFrame::acOpenExecute, &TBaseListFrame::acSelectUpdate},
        {&acEdit, "acEdit", "编辑", 8, scNone, true, true, &TBaseListFrame::acEditExecute, &TBaseListFrame::acSelectUpdate},
        {&acDel, "acDel", "删除", 0, VK_DELETE, true, true, &TBaseListFrame::acDelExecute, &TBaseListFrame::acSelectUpdate},
        {&acUndo, "acUndo", "撤销", 0, scNone, false, false, &TBaseListFrame::acUndoExecute, nullptr},
        {&acVerify, "acVerify", "复核", 1, scNone, false, false, &TBaseListFrame::acVerifyExecute, nullptr},
        {&acUnVerify, "acUnVerify", "取消复核", 2, scNone, false, false, &TBaseListFrame::acUnVerifyExecute, nullptr},
        {&acRefresh, "acRefresh", "刷新", 20, VK_F5, true, true, &TBaseListFrame::acRefreshExecute, nullptr},
        {&acFind, "acFind", "查找", 17, ShortCut('F', scCtrl), true, true, &TBaseListFrame::acFindExecute, &TBaseListFrame::acFindUpdate},
        {&acClose, "acClose", "关闭", 3, scNone, true, true, &TBaseListFrame::acCloseExecute, nullptr},
    };
    for (const Spec& s : specs) {
        auto* a = new TAction(this);
        a->SetName(QString::fromLatin1(s.name));
        a->SetCaption(QString::fromUtf8(s.caption));
        a->SetImageIndex(s.image);
        a->SetShortCut(s.shortCut);
        a->SetVisible(s.visible);
        a->SetEnabled(s.enabled);
        // Membership in ActionList1 is also what lets the constructor find the actions afterwards
        // and give them their hints.
        a->SetActionList(ActionList1);
        // Copied to a local and captured by value: the table is gone when this function returns,
        // while the handler lives as long as the action.
        const auto execute = s.execute;
        a->OnExecute = [this, execute](QObject* sender) { (this->*execute)(sender); };
        if (const auto update = s.update)
            a->OnUpdate = [this, update](QObject* sender) { (this->*update)(sender); };
        *s.action = a;
    }
}

// Builds the popup menu from a table in display order. A row has either an action, from which the
// item takes its behaviour, or a caption, used here for the separators.
void TBaseListFrame::CreateMenu()
{
    struct Spec {
        TMenuItem** item;
        const char* name;
        TAction* action;
        const char* caption;
    };
    const Spec specs[] = {
        {&NacOpen, "NacOpen", acOpen, nullptr},
        {&NacVerify, "NacVerify", acVerify, nullptr},
        {&Nac_Sep1, "Nac_Sep1", nullptr, "-"},
        {&NacAdd, "NacAdd", acAdd, nullptr},
        {&NacEdit, "NacEdit", acEdit, nullptr},
        {&NacDel, "NacDel", acDel, nullptr},
        {&NacUndo, "NacUndo", acUndo, nullptr},
        {&Nac_SepCheck, "Nac_SepCheck", nullptr, "-"},
        {&NacUnVerify, "NacUnVerify", acUnVerify, nullptr},
        {&Nac_Sep2, "Nac_Sep2", nullptr, "-"},
        {&NacRefresh, "NacRefresh", acRefresh, nullptr},
        {&NacFind, "NacFind", acFind, nullptr},
    };
    for (const Spec& s : specs) {
        auto* item = new TMenuItem(PopupMenu1);
        item->SetName(QString::fromLatin1(s.name));
        if (s.action)
            item->SetAction(s.action);
        if (s.caption)
            item->SetCaption(QString::fromUtf8(s.caption));
        PopupMenu1->Items()->Add(item);
        *s.item = item;
    }
    // Hidden together with acOpen, which starts invisible; SetOnOpenNode shows both.
    Nac_Sep1->SetVisible(false);
    // These adjustments follow the loop because they override what the items got from their
    // actions: acEdit has no shortcut of its own, and acUndo carries another caption.
    NacEdit->SetShortCut(VK_F2);
    NacUndo->SetCaption(QStringLiteral("撤回"));
    // The default item also decides what a double click does, see GridListDblClick.
    NacOpen->SetDefault(true);
}

// ---------------------------------------------------------------------------------------
// Properties

void TBaseListFrame::SetSortEnabled(bool on)
{
    if (on == m_sortEnabled)
        return;
    m_sortEnabled = on;
    // The title button and its click handler are switched together, so a title that looks
    // clickable also has something to run.
    DBGridEh1->ColumnDefValues()->Title()->SetTitleButton(on);
    if (on)
        DBGridEh1->OnTitleBtnClick = [this](QObject* s, int c, TColumnEh* col) { GridTitleBtnClick(s, c, col); };
    else
        DBGridEh1->OnTitleBtnClick = nullptr;
}

// The handler on acFind is the switch itself: acFindUpdate disables the action as soon as
// OnExecute is empty, so no separate flag has to be kept in step.
void TBaseListFrame::SetFindEnabled(bool on)
{
    if (on == FindEnabled())
        return;
    if (on)
        acFind->OnExecute = [this](QObject* s) { acFindExecute(s); };
    else
        acFind->OnExecute = nullptr;
}

void TBaseListFrame::SetLookField(const QString& fields)
{
    if (fields == m_lookField)
        return;
    // An empty text clears m_lookField but leaves FKeyFields as it was. Code that reads keys must
    // therefore test m_lookField, never FKeyFields, to learn whether there is a key.
    QString text = fields.trimmed();
    m_lookField = text;
    if (text.isEmpty())
        return;
    // Commas and bars are accepted as separators and turned into semicolons, and one at either end
    // is dropped: "A,B|" becomes "A;B;", then "A;B", and FKeyFields gets A and B. The joined text
    // is what Locate takes, the split list is what KeyReader takes.
    text.replace(u',', u';').replace(u'|', u';');
    if (text.startsWith(u';'))
        text.remove(0, 1);
    if (text.endsWith(u';'))
        text.chop(1);
    m_lookField = text;
    FKeyFields = text.split(u';');
}

void TBaseListFrame::SetbShowSerialNO(bool on)
{
    if (on == m_showSerialNO)
        return;
    m_showSerialNO = on;
    // The anchor of a Shift range does not survive a change of the column layout; the next Shift
    // press sets a new one.
    m_anchorRecNo = -1;
    if (on) {
        TColumnEh* column = FindColumn(kSerialField, true);
        ApplyColumnSpec(column, QStringLiteral("Width=30;Title=序号;Index=0"));
        // Equal lower and upper limits keep the operator from resizing the number column.
        column->SetMinWidth(30);
        column->SetMaxWidth(30);
        IncFrozen();
        TGridOptions options = DBGridEh1->Options();
        // The number column takes over the place of the row indicator. GridMouseDown asks for this
        // option again when it works out which grid column is the first with data.
        if (options.Contains(dgIndicator))
            DBGridEh1->SetOptions(options >> dgIndicator);
        column->SetAlignment(taCenter);
        // Numbers follow the order shown, so the titles stop sorting.
        DBGridEh1->ColumnDefValues()->Title()->SetTitleButton(false);
        DBGridEh1->OnTitleBtnClick = nullptr;
    } else {
        FreeColumn(kSerialField);
        DecFrozen();
    }
}

// Without this handler there is nothing to open, which is why acOpen starts hidden. Setting one
// brings in the action and its separator and makes opening the double-click command.
void TBaseListFrame::SetOnOpenNode(TEditNodeEvent handler)
{
    m_onOpenNode = std::move(handler);
    if (m_onOpenNode) {
        acOpen->SetVisible(true);
        Nac_Sep1->SetVisible(true);
        NacOpen->SetDefault(true);
    }
}

// Called once by each feature that puts a column at the left, and undone by one DecFrozen when it
// is switched off. A negative count is left alone, and DecFrozen stops at zero.
void TBaseListFrame::IncFrozen()
{
    if (DBGridEh1->FrozenCols() >= 0)
        DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() + 1);
}

void TBaseListFrame::DecFrozen()
{
    if (DBGridEh1->FrozenCols() > 0)
        DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() - 1);
}

// Deleting a column that is not there does nothing, so the callers need not check first.
void TBaseListFrame::FreeColumn(const QString& fieldName)
{
    if (TColumnEh* column = FindColumn(fieldName, false))
        DBGridEh1->Columns()->Delete(column->Index());
}

// The tick column stands right after the serial number: index 1 when the number is at 0, otherwise
// index 0.
int TBaseListFrame::SelectColumnPosition()
{
    TColumnEh* serial = FindColumn(kSerialField, false);
    return serial ? serial->Index() + 1 : 0;
}

// Keeps the order serial number, tick box, state. With both features on these are at 0 and 1, so
// the state goes to 2; with only one of them on it goes to 1, and with neither to 0.
int TBaseListFrame::StateColumnPosition()
{
    if (MultiSelect()) {
        TColumnEh* select = FindColumn(kSelectField, false);
        return select ? select->Index() + 1 : 0;
    }
    if (m_showSerialNO) {
        TColumnEh* serial = FindColumn(kSerialField, false);
        return serial ? serial->Index() + 1 : 0;
    }
    return 0;
}

// Creates or drops SelectedList along with the tick column. Other methods test that pointer to
// learn whether several records can be selected, so list, column and mouse handlers have to change
// together.
void TBaseListFrame::SetMultiSelect(bool on)
{
    if (on == MultiSelect())
        return;
    m_anchorRecNo = -1;
    if (on) {
        SelectedList = std::make_unique<TVariantList>();
        TColumnEh* column = FindColumn(kSelectField, true);
        ApplyColumnSpec(column, QStringLiteral("Width=30;Title=选择;Checkbox=true;Index=%1").arg(SelectColumnPosition()));
        column->OnGetCellParams = [this](TColumnEh* c, bool edit, TColCellParamsEh& p) { SelectColumnGetCellParams(c, edit, p); };
        // Typed handlers, so that switching off can recognise them through IsFrameHandler.
        DBGridEh1->OnTitleClick = FrameTitleClick{this};
        DBGridEh1->OnMouseDown = FrameMouseDown{this};
        IncFrozen();
        // The current record starts out selected, so the commands that need a selection have one
        // from the start. An empty list or a missing key gives Null, and the selection then stays
        // empty.
        Variant id;
        GetNodeID(id);
        if (!id.IsNull())
            SelectedList->Add(id);
    } else {
        SelectedList.reset();
        // A handler that replaced the frame's in the meantime belongs to someone else and stays.
        if (IsFrameHandler<FrameTitleClick>(DBGridEh1->OnTitleClick, this))
            DBGridEh1->OnTitleClick = nullptr;
        if (IsFrameHandler<FrameMouseDown>(DBGridEh1->OnMouseDown, this))
            DBGridEh1->OnMouseDown = nullptr;
        FreeColumn(kSelectField);
        DecFrozen();
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SetVerifyEnabled(bool on)
{
    if (on == m_verifyEnabled)
        return;
    // Verification without a single mode counts as off, so asking for it while m_verifyModes is
    // empty changes nothing and adds no columns.
    const bool effective = on && !m_verifyModes.IsEmpty();
    if (effective == m_verifyEnabled)
        return;
    m_verifyEnabled = effective;
    if (effective)
        AddVerifyColumns();
    else
        RemoveVerifyColumns();
    ApplyVerifyVisibility();
}

// Modes can be changed only while verification is on; otherwise the call is ignored. An empty set
// switches the feature off, columns included, while any other set just shows or hides the two
// undoing actions.
void TBaseListFrame::SetVerifyModes(TVerifyModes modes)
{
    if (!m_verifyEnabled || modes == m_verifyModes)
        return;
    m_verifyModes = modes;
    if (modes.IsEmpty()) {
        SetVerifyEnabled(false);
        return;
    }
    acUndo->SetVisible(modes.Contains(vmUndo));
    acUnVerify->SetVisible(modes.Contains(vmUnVerify));
}

// Verifying follows the switch alone; undoing and taking back a verification also need their own
// mode in the set.
void TBaseListFrame::ApplyVerifyVisibility()
{
    acVerify->SetVisible(m_verifyEnabled);
    acUndo->SetVisible(m_verifyEnabled && m_verifyModes.Contains(vmUndo));
    acUnVerify->SetVisible(m_verifyEnabled && m_verifyModes.Contains(vmUnVerify));
}

void TBaseListFrame::AddVerifyColumns()
{
    DBGridEh1->Columns()->BeginUpdate();
    // Ends the column update on every way out. The dictionary look-ups below may raise, and a grid
    // left inside BeginUpdate would stop showing changes.
    struct End { TDBGridColumnsEh* c; ~End() { c->EndUpdate(); } } end{DBGridEh1->Columns()};
    TColumnEh* state = FindColumn(kStateField, true);
    ApplyColumnSpec(state, QStringLiteral("Width=30;Title=状态;align=center;Index=%1").arg(StateColumnPosition()));
    // Keys and texts pair up by position: 0 shows 未复核, 1 shows 复核, and so on to 5 for 作废. A state
    // added to one list needs its partner at the same place in the other. Finding relies on the
    // same pairing in MatchPickListKeys.
    state->KeyList()->SetCommaText(QStringLiteral("0,1,2,3,4,5"));
    state->PickList()->SetCommaText(QStringLiteral("未复核,复核,新增,修改,删除,作废"));
    // 30 pixels cut "未复核" short: the operator must read every state, so the column is as
    // wide as its longest text.
    FitColumnToTexts(state, state->PickList()->ToQStringList());
    TColumnEh* modifier = FindColumn(kModifierField, true);
    ApplyColumnSpec(modifier, QStringLiteral("Width=60;Title=修改人"));
    // FindColumn may return a column that was already there with lists of its own, so both are
    // emptied before the user names are filled in.
    modifier->KeyList()->Clear();
    modifier->PickList()->Clear();
    FillDictionary(QStringLiteral("用户列表"), modifier->KeyList(), modifier->PickList());
    TColumnEh* verifier = FindColumn(kVerifierField, true);
    ApplyColumnSpec(verifier, QStringLiteral("Width=60;Title=复核人"));
    verifier->KeyList()->Clear();
    verifier->PickList()->Clear();
    FillDictionary(QStringLiteral("用户列表"), verifier->KeyList(), verifier->PickList());
    // Three columns are added but only the state column is meant to stay in view while scrolling,
    // hence one step, matched by the single DecFrozen in RemoveVerifyColumns.
    IncFrozen();
}

// Widens the column to its title or longest text, measured in the font each is drawn with, and
// never narrows it. A widest text of 42 pixels needs 42 + 4 + 2 = 48, so a column of 30 grows to
// 48 and one of 60 stays.
void TBaseListFrame::FitColumnToTexts(TColumnEh* column, const QStringList& texts)
{
    const QFontMetrics cells(DBGridEh1->Font().toQFont());
    const QFontMetrics titles(DBGridEh1->TitleFont().toQFont());
    int widest = titles.horizontalAdvance(column->Title()->Caption());
    for (const QString& text : texts)
        widest = std::max(widest, cells.horizontalAdvance(text));
    // The text margins on both sides and the grid line.
    const int needed = widest + 2 * 2 + 2;
    if (column->Width() < needed)
        column->SetWidth(needed);
}

void TBaseListFrame::RemoveVerifyColumns()
{
    FreeColumn(kStateField);
    FreeColumn(kModifierField);
    FreeColumn(kVerifierField);
    DecFrozen();
}

// ---------------------------------------------------------------------------------------
// Columns

TColumnEh* TBaseListFrame::FindColumn(const QString& fieldName, bool create)
{
    // Names are compared without regard to case, and the first match wins. With create set the
    // result is never null, as a missing column is added at the end with a centred title.
    TDBGridColumnsEh* columns = DBGridEh1->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        if (columns->Items(i)->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return columns->Items(i);
    if (!create)
        return nullptr;
    TColumnEh* column = columns->Add();
    column->SetFieldName(fieldName);
    column->Title()->SetAlignment(taCenter);
    return column;
}

void TBaseListFrame::ApplyColumnSpec(TColumnEh* column, const QString& spec)
{
    if (!column || spec.isEmpty())
        return;
    // Each part of the parsed text is optional: a property the text does not mention keeps its
    // present value, so a specification can be laid over a column that is already set up.
    const ColumnSpec s = ParseColumnSpec(spec, column->Collection()->Count());
    if (s.Width)
        column->SetWidth(*s.Width);
    if (s.Title)
        column->Title()->SetCaption(*s.Title);
    if (s.Align)
        column->SetAlignment(*s.Align == ColumnSpecAlign::Left    ? taLeftJustify
                             : *s.Align == ColumnSpecAlign::Right ? taRightJustify
                                                                  : taCenter);
    if (s.WordWrap)
        column->SetWordWrap(*s.WordWrap);
    if (s.CheckBox)
        column->SetCheckboxes(*s.CheckBox);
    if (s.AutoWidth)
        column->SetAutoFitColWidth(*s.AutoWidth);
    if (s.Index)
        column->SetIndex(*s.Index);
}

// ---------------------------------------------------------------------------------------
// Records

TADODataSet* TBaseListFrame::OpenDataSet() const
{
    // A non-null result is open and has at least one record, so callers can read the current
    // record without further tests. Code that must also handle an empty list uses DataSet instead.
    TADODataSet* ds = dsData->DataSet();
    return ds && ds->Active() && !ds->IsEmpty() ? ds : nullptr;
}

// The record set is used only when CheckKeysFromRecordset asked for it and there is one; otherwise
// the keys come from the field objects.
Variant TBaseListFrame::ReadKeyValues(TADODataSet* ds)
{
    return KeyReader(ds, FKeyFields, m_keysFromRecordset && ds->Recordset()).Read();
}

// Gives the key of the active record, or Null when the list is closed or empty or has no key.
// While the grid paints, the active record is the row being drawn, which is how the paint handlers
// learn whether that row is selected.
void TBaseListFrame::GetNodeID(Variant& NodeID)
{
    NodeID = Variant::Null();
    TADODataSet* ds = OpenDataSet();
    if (!ds || m_lookField.isEmpty())
        return;
    NodeID = ReadKeyValues(ds);
}

Variant TBaseListFrame::NodeID()
{
    Variant id;
    GetNodeID(id);
    return id;
}

// Decides whether the field objects can be relied on for the keys. A BCD column with more than
// four decimals would lose digits there, and a key such as 1.23456 would no longer find its
// record; a hidden key column is read from the record set as well.
bool TBaseListFrame::CheckKeysFromRecordset()
{
    TADODataSet* ds = DataSet();
    if (!ds || !ds->Active() || !ds->Recordset())
        return false;
    const _Recordset& rs = *ds->Recordset();
    auto bcdBeyondFour = [&](const TFieldDef& def) {
        // FieldNo counts from 1, the record set's columns from 0.
        return def.DataType == ftBCD && rs.Column(def.FieldNo - 1).NumericScale > 4;
    };
    // Before a key is set the first field is examined, because that is the one RefreshData is
    // about to make the key.
    if (m_lookField.isEmpty()) {
        if (ds->FieldCount() == 0)
            return false;
        const TFieldDef* def = ds->FieldDefs().FindDef(ds->Fields(0)->FieldName());
        return def && bcdBeyondFour(*def);
    }
    for (const QString& key : FKeyFields) {
        const TFieldDef& def = ds->FieldDefs().Find(key); // a missing key field raises
        if (def.DataType == ftBCD ? bcdBeyondFour(def) : def.Hidden)
            return true;
    }
    return false;
}

void TBaseListFrame::RefreshData(const Variant& NodeID)
{
    if (!OnRefresh)
        return;
    TADODataSet* inHand = DataSet();
    // Optional because there is nothing to hold back when no data set is open yet. When there is,
    // the grid stays still through the reload, the pruning and the cursor moves.
    std::optional<TDisabledControlsScope> disabled;
    if (inHand && inHand->Active())
        disabled.emplace(inHand);
    THourGlassCursor hourGlass;

    // The row number is the fallback when the record is gone (deleted, or filtered out).
    const int fallback = inHand && inHand->Active() ? inHand->RecNo() : -1;
    // The current key has to be read before OnRefresh runs, since afterwards the old record can no
    // longer be asked. A caller's own id, such as that of a record just added, takes precedence.
    Variant id = NodeID;
    if (id.IsNullOrEmpty())
        GetNodeID(id);

    TADODataSet* ds = inHand;
    if (m_sortEnabled && inHand) {
        // Remembered before the reload and applied to the new list, so the operator's sort order
        // survives a refresh.
        const QString sort = inHand->Sort();
        OnRefresh(ds);
        if (!sort.isEmpty() && ds && ds->Active()) {
            try {
                ds->SetSort(sort);
            } catch (const EDatabaseError&) {
                // The new list lacks the sorted field: it stays in the order it came in.
            }
        }
    } else {
        OnRefresh(ds);
    }
    // OnRefresh may hand back another data set than the one it was given; the grid is connected to
    // it only if it really changed.
    if (dsData->DataSet() != ds)
        dsData->SetDataSet(ds);
    // The new list may have other column definitions, so the source of the keys is decided again
    // before the next key is read.
    if (ds && ds->Active())
        m_keysFromRecordset = CheckKeysFromRecordset();
    // Comes before the test for a closed list on purpose: PruneSelection empties the selection
    // when there is no list left to select from.
    PruneSelection();
    if (!ds || !ds->Active())
        return;
    // With no key set, the first field becomes the key from here on, and the cursor stays where
    // the refresh left it.
    if (m_lookField.isEmpty()) {
        if (ds->FieldCount() > 0)
            SetLookField(ds->Fields(0)->FieldName());
        return;
    }
    if (!id.IsNullOrEmpty() && !ds->IsEmpty()) {
        // If the record is gone, the cursor goes to the same row number, limited to the new
        // length. After record 7 of 7 is deleted, min(7, 6) gives row 6; after record 3 is
        // deleted, row 3 holds the one that followed it.
        if (!ds->Locate(m_lookField, id, {loCaseInsensitive}) && fallback > 0)
            ds->SetRecNo(std::min(fallback, ds->RecordCount()));
    }
}

void TBaseListFrame::RefreshList()
{
    // Null asks RefreshData to stay on the record that is current now.
    RefreshData(Variant::Null());
}

// ---------------------------------------------------------------------------------------
// Selection

bool TBaseListFrame::CanSelect(const Variant& NodeID)
{
    // Without a handler every record may be selected; a handler gets true as the starting value
    // and has to set false to refuse.
    bool can = true;
    if (OnCanSelect)
        OnCanSelect(NodeID, can);
    return can;
}

// Needs multi-select to be on, as SelectedList is used without a test; GridMouseDown checks it
// beforehand.
void TBaseListFrame::ToggleSelected(const Variant& NodeID)
{
    const int at = SelectedList->IndexOf(NodeID);
    if (at >= 0)
        SelectedList->Delete(at);
    else
        SelectedList->Add(NodeID);
}

// Drops selected keys whose record is no longer in the list or may no longer be selected, so that
// a command cannot act on something the operator does not see. Run after a refresh and after a
// find.
void TBaseListFrame::PruneSelection()
{
    if (!SelectedList)
        return;
    TADODataSet* ds = DataSet();
    if (!ds || !ds->Active() || m_lookField.isEmpty()) {
        SelectedList->Clear();
        return;
    }
    TDisabledControlsScope disabled(ds);
    // The look-ups move the cursor; it goes back to its record afterwards.
    const int recNo = ds->RecNo();
    // Declared after the disabled-controls scope and therefore destroyed before it: the cursor is
    // back on its record by the time the grid is allowed to repaint.
    struct Back {
        TADODataSet* ds;
        int recNo;
        ~Back()
        {
            if (recNo > 0 && ds->Active() && !ds->IsEmpty())
                ds->SetRecNo(recNo);
        }
    } back{ds, recNo};
    // Runs backwards because deleting an entry shifts those after it, which have been dealt with
    // already.
    for (int i = SelectedList->Count() - 1; i >= 0; --i) {
        const Variant id = SelectedList->Get(i);
        bool keep = false;
        try {
            keep = ds->Locate(m_lookField, id, {loCaseInsensitive});
        } catch (const EDatabaseError&) {
            keep = false; // a key of another shape than the list's keys
        }
        // Asked only once Locate has succeeded, so the handler finds the data set standing on the
        // record in question.
        if (keep)
            keep = CanSelect(id);
        if (!keep)
            SelectedList->Delete(i);
    }
}

void TBaseListFrame::AppendRange(TADODataSet* ds, int from, int to)
{
    // Reads the records without moving the grid's cursor, then adds the allowed ones at once.
    const KeyReader reader(ds, FKeyFields, m_keysFromRecordset && ds->Recordset());
    // The bounds are positions counted from 0, both included, and are cut to the list. An empty
    // data set makes the upper bound -1, and nothing is added.
    to = std::min(to, ds->RecordCount() - 1);
    from = std::max(from, 0);
    if (to < from)
        return;
    std::vector<Variant> ids;
    ids.reserve(size_t(to - from + 1));
    for (int pos = from; pos <= to; ++pos) {
        Variant id;
        {
            // Positions count from 0 and record numbers from 1, so 2 to 4 reads records 3, 4 and
            // 5. The scope ends before CanSelect is called, so only the reading of the key happens
            // under the borrowed position.
            TActiveRecordScope scope(*ds, pos + 1);
            id = reader.Read();
        }
        if (CanSelect(id))
            ids.push_back(std::move(id));
    }
    // Added in one call, leaving out keys already selected, so no key is listed twice and a later
    // toggle removes it completely.
    SelectedList->AddAllIfAbsent(ids);
}

void TBaseListFrame::SelectAllOrNone()
{
    if (!SelectedList)
        return;
    m_anchorRecNo = -1;
    // A partial selection counts as a selection: the first click clears it and the second selects
    // what CanSelect allows.
    if (SelectedList->Count() > 0) {
        SelectedList->Clear();
    } else if (TADODataSet* ds = OpenDataSet(); ds && !m_lookField.isEmpty()) {
        AppendRange(ds, 0, ds->RecordCount() - 1);
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::GridTitleClick(TColumnEh* column)
{
    if (column && column->FieldName() == kSelectField)
        SelectAllOrNone();
}

// Turns a press on a data row into a selection change. The tick column and Ctrl with the left
// button toggle one record, Shift selects a range from the anchor, and a plain left press selects
// the record alone or, with m_multiSelectEx, toggles it. Another button outside the tick column
// only forgets the anchor.
void TBaseListFrame::GridMouseDown(QObject* /*sender*/, TMouseButton button, TShiftState shift, int x, int y)
{
    TADODataSet* ds = OpenDataSet();
    if (!ds || !SelectedList)
        return;
    const TGridCoord cell = DBGridEh1->MouseCoord(x, y);
    // With the indicator shown, grid column 0 is not a data column. Row 0 holds the titles, which
    // SelectAllOrNone serves through GridTitleClick.
    const int firstDataCol = DBGridEh1->Options().Contains(dgIndicator) ? 1 : 0;
    if (cell.X < firstDataCol || cell.Y <= 0)
        return;
    TColumnEh* column = DBGridEh1->ColumnAtGridCol(cell.X);
    const int recNo = ds->RecNo();
    // The second press of a quick double click counts as a press of its own.
    const TShiftState held = shift - TShiftState{ssDouble};
    const bool onSelect = column && column->FieldName() == kSelectField;
    // An exact comparison, so Ctrl together with Shift is not a Ctrl click and goes on to the
    // Shift branch. It works on a double click too because ssDouble was taken out above.
    const bool ctrlClick = button == mbLeft && held == TShiftState{ssCtrl, ssLeft};
    auto current = [&] {
        Variant id;
        GetNodeID(id);
        return id;
    };
    if (onSelect || ctrlClick) {
        // A Ctrl click starts a new range here; a click in the tick column leaves the anchor where
        // it was.
        if (ctrlClick && !onSelect)
            m_anchorRecNo = recNo;
        const Variant id = current();
        if (!id.IsNull() && CanSelect(id)) {
            ToggleSelected(id);
            DBGridEh1->Invalidate();
        }
    } else if (button == mbLeft && held.Contains(ssShift)) {
        // With no anchor there is no range yet: this press sets one end and leaves the selection
        // as it is.
        if (m_anchorRecNo < 0) {
            m_anchorRecNo = recNo;
            return;
        }
        // The range replaces the earlier selection, and the anchor stays for the next Shift press.
        // Anchor 7 and a press on record 3 give lo 3 and hi 7, passed on as positions 2 to 6,
        // which are records 3 to 7.
        SelectedList->Clear();
        const int lo = std::min(m_anchorRecNo, recNo);
        const int hi = std::max(m_anchorRecNo, recNo);
        if (!m_lookField.isEmpty())
            AppendRange(ds, lo - 1, hi - 1);
        DBGridEh1->Invalidate();
    } else if (button != mbLeft) {
        m_anchorRecNo = -1;
    } else {
        m_anchorRecNo = recNo;
        const Variant id = current();
        // On a record that may not be selected the previous selection stays, although the anchor
        // has already moved there.
        if (id.IsNull() || !CanSelect(id))
            return;
        if (m_multiSelectEx) {
            ToggleSelected(id);
        } else {
            SelectedList->Clear();
            SelectedList->Add(id);
        }
        DBGridEh1->Invalidate();
    }
}

// The tick is worked out from SelectedList while the cell is drawn and stored nowhere else, so
// changing the list and repainting the grid is enough to update it.
void TBaseListFrame::SelectColumnGetCellParams(TColumnEh* /*sender*/, bool /*editMode*/, TColCellParamsEh& params)
{
    if (!SelectedList)
        return;
    Variant id;
    GetNodeID(id);
    params.CheckboxState = !id.IsNull() && SelectedList->IndexOf(id) >= 0 ? cbChecked : cbUnchecked;
}

// ---------------------------------------------------------------------------------------
// Actions

Variant TBaseListFrame::ActedOnNodeID(bool firstSelectedOrCurrent)
{
    // With multi-select on, the result is the first selected key. If nothing is selected, the
    // current record stands in only when the caller allows it; opening and editing do, while
    // deleting, undoing and the two verify commands get Null and do nothing. Without multi-select
    // it is the current record.
    if (SelectedList) {
        if (SelectedList->Count() > 0)
            return SelectedList->Get(0);
        if (!firstSelectedOrCurrent)
            return Variant::Null();
    }
    Variant id;
    GetNodeID(id);
    return id;
}

void TBaseListFrame::acAddExecute(QObject*)
{
    if (!OnAddNode)
        return;
    // The handler fills in the key of the new record, and the refresh then moves the cursor to it.
    // If the key is left Null, RefreshData stays on the current record.
    Variant id = Variant::Null();
    if (OnAddNode(id))
        RefreshData(id);
}

void TBaseListFrame::acOpenExecute(QObject*)
{
    if (!m_onOpenNode)
        return;
    // Opening changes nothing in the list, so unlike the editing commands it is not followed by a
    // refresh.
    const Variant id = ActedOnNodeID(true);
    if (!id.IsNullOrEmpty())
        m_onOpenNode(id);
}

namespace {
// The common path of the commands that change one record: no handler or no key means nothing to
// do, and the list is reloaded only when the handler reports a change. After a deletion the key is
// not found again and RefreshData falls back to the row number.
void RunEdit(TBaseListFrame* frame, const TEditNodeEvent& event, const Variant& id)
{
    if (!event || id.IsNullOrEmpty())
        return;
    if (event(id))
        frame->RefreshData(id);
}
} // namespace

void TBaseListFrame::acEditExecute(QObject*)
{
    if (OnEditNode)
        RunEdit(this, OnEditNode, ActedOnNodeID(true));
}

void TBaseListFrame::acDelExecute(QObject*)
{
    // Passes false, so with multi-select on and nothing selected no record is deleted merely
    // because the cursor stands on it.
    if (OnDelNode)
        RunEdit(this, OnDelNode, ActedOnNodeID(false));
}

void TBaseListFrame::acUndoExecute(QObject*)
{
    if (OnUndoNode)
        RunEdit(this, OnUndoNode, ActedOnNodeID(false));
}

void TBaseListFrame::acVerifyExecute(QObject*)
{
    if (OnVerifyNode)
        RunEdit(this, OnVerifyNode, ActedOnNodeID(false));
}

void TBaseListFrame::acUnVerifyExecute(QObject*)
{
    if (OnUnVerifyNode)
        RunEdit(this, OnUnVerifyNode, ActedOnNodeID(false));
}

void TBaseListFrame::acRefreshExecute(QObject*)
{
    RefreshList();
}

void TBaseListFrame::acCloseExecute(QObject*)
{
    QWidget* form = ActionFormOf(this);
    // A frame that sits on no form of its own has no window to close.
    if (!form || form == this)
        return;
    // In an MDI area the form is wrapped in a QMdiSubWindow, and the wrapper is the window the
    // operator sees, so that is the one closed.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->close();
    else
        form->close();
}

void TBaseListFrame::acSelectUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    // Needs a record, a handler to run and, with multi-select on, at least one selected key. A
    // command whose handler was taken away is thus disabled without further work.
    action->SetEnabled(OpenDataSet() && action->OnExecute && (!SelectedList || SelectedList->Count() > 0));
}

// Unlike acSelectUpdate this asks for no selection, because finding works on the whole list.
void TBaseListFrame::acFindUpdate(QObject* sender)
{
    if (auto* action = qobject_cast<TAction*>(sender))
        action->SetEnabled(OpenDataSet() && acFind->OnExecute);
}

// Takes what the item would do by itself: its action first, then its own click handler, and the
// fallback only if it has neither. A menu item that was rewired from outside therefore behaves the
// same on a double click.
void TBaseListFrame::ActivateMenuItem(TMenuItem* item, TAction* fallback)
{
    if (TAction* action = item->Action())
        action->Execute();
    else if (item->OnClick)
        item->OnClick(item);
    else
        fallback->Execute();
}

void TBaseListFrame::GridListDblClick(QObject*)
{
    // The double-click event carries no position, so the last one the grid noted is used.
    const TPoint at = DBGridEh1->LastMousePos();
    const TGridCoord cell = DBGridEh1->MouseCoord(at.X, at.Y);
    const int firstDataRow = DBGridEh1->Options().Contains(dgTitles) ? 1 : 0;
    // Only a data row: the titles and the empty space below the last row view nothing.
    if (cell.X < 0 || cell.Y < firstDataRow)
        return;
    // Which command runs depends on the item marked as default. CreateMenu marks NacOpen; marking
    // NacEdit instead makes a double click edit.
    if (NacEdit->Default())
        ActivateMenuItem(NacEdit, acEdit);
    if (NacOpen->Default())
        ActivateMenuItem(NacOpen, acOpen);
}

// ---------------------------------------------------------------------------------------
// Painting

void TBaseListFrame::LoadColors()
{
    // Called for each cell drawn, so a change to the shared colours shows at the next repaint
    // without telling the frame. The built-in colours below apply only while the shared ones
    // cannot be read.
    TSharedGridColors colors;
    if (ReadSharedGridColors(colors)) {
        m_rowColor = colors.Row;
        m_evenRowColor = colors.EvenRow;
        m_selectedColor = colors.Selected;
        m_unverifiedColor = colors.Unverified;
    } else {
        // Without the host's block: white rows, a light band, a light blue selection, red.
        m_rowColor = clWindow;
        m_evenRowColor = RGB(0xF2, 0xF6, 0xFB);
        m_selectedColor = RGB(0xC6, 0xDC, 0xF5);
        m_unverifiedColor = clRed;
    }
}

// Picks the colours of one cell. The selection colour wins over the band on even rows, which wins
// over the plain row colour; the text is black unless verification is on and the record's state
// calls for the other colour.
void TBaseListFrame::DBGridEh1GetCellParams(QObject*, TColumnEh* column, TFont& font, TColor& background,
                                            TGridDrawState state)
{
    LoadColors();
    TADODataSet* ds = DataSet();
    const bool open = ds && ds->Active();
    bool selected = false;
    if (SelectedList) {
        // With multi-select the colour follows SelectedList, not the grid's cursor, so several
        // rows can be marked and the current one may be unmarked. An empty list skips reading the
        // key for every cell.
        if (SelectedList->Count() > 0) {
            Variant id;
            GetNodeID(id);
            selected = !id.IsNull() && SelectedList->IndexOf(id) >= 0;
        }
    } else {
        selected = state.Contains(gdSelected) && open && !ds->IsEmpty();
    }
    background = m_rowColor;
    if (selected) {
        background = m_selectedColor;
        if (column && column->FieldName().compare(kSerialField, Qt::CaseInsensitive) == 0)
            font.Style << fsBold;
    } else if (open) {
        const int recNo = ds->RecNo();
        // Record 4 gets the band and record 5 the plain colour. It goes by record number, so a row
        // keeps its shade while the list scrolls.
        if (recNo > 0 && recNo % 2 == 0)
            background = m_evenRowColor;
    }
    font.Color = clBlack;
    if (m_verifyEnabled && open) {
        if (TField* field = ds->FindField(kStateField)) {
            int code = 0;
            try {
                // A state that is not a number must not break the painting; it becomes -1, which
                // stands for no known state and stays black.
                code = field->AsInteger();
            } catch (const std::exception&) {
                code = -1;
            }
            // Of the states listed in AddVerifyColumns only 1, 复核, is left out and stays black.
            if (code == 0 || code == 2 || code == 3 || code == 4 || code == 5)
                font.Color = m_unverifiedColor;
        }
    }
}

// Draws text cells and tick boxes itself; the other column kinds are left untouched here.
void TBaseListFrame::DBGridEh1DrawColumnCell(QObject*, const TRect& rect, int, TColumnEh* column, TGridDrawState)
{
    TCanvas* canvas = DBGridEh1->Canvas();
    if (!canvas || !column)
        return;
    TRect cell = rect;
    // The margins shrink with the decoration: normally 2 pixels, 1 when the 3D frame has already
    // taken a pixel from each side, and vertically one less in a flat grid.
    int h = 2;
    if (DBGridEh1->OptionsEh().Contains(dghData3D)) {
        cell = cell.Inflated(-1, -1);
        h = 1;
    }
    const int v = DBGridEh1->Flat() ? h - 1 : h;
    const TColumnEhType kind = column->GetColumnType();
    if (kind == ctCommon || kind == ctPickList || kind == ctLookupField || kind == ctKeyPickList) {
        QString text;
        if (column->FieldName().compare(kSerialField, Qt::CaseInsensitive) == 0) {
            // The serial number is the number of the row being painted and comes from no field. -1
            // means there is no such record, and the cell stays blank.
            const int recNo = DBGridEh1->PaintedRecNo();
            if (recNo != -1)
                text = QString::number(recNo);
        } else {
            // First filled with the column's own values, then passed to the column's handler,
            // which can change them. The reverse order would overwrite what the handler set.
            column->FillColCellParams(FCellParams);
            column->GetColCellParams(false, FCellParams);
            text = FCellParams.Text;
        }
        canvas->FillRect(cell);
        const TRect inner{cell.Left + h, cell.Top + v, cell.Right - h, cell.Bottom - v};
        const TAlignment align = column->Alignment();
        // DT_NOPREFIX keeps an ampersand in the data as a character instead of turning it into an
        // underline. Vertical centring goes with the single-line flag, as it has no effect on
        // wrapped text.
        unsigned flags = DT_NOPREFIX | (align == taRightJustify ? DT_RIGHT : align == taCenter ? DT_CENTER : DT_LEFT);
        flags |= column->WordWrap() ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
        canvas->DrawText(text, inner, flags);
    } else if (kind == ctCheckboxes) {
        canvas->FillRect(cell);
        bool enabled = true;
        // A record that CanSelect refuses shows a disabled, empty box, matching GridMouseDown,
        // which ignores a press on it. Without a handler the question is skipped, since the answer
        // would be yes.
        if (SelectedList && OnCanSelect && column->FieldName() == kSelectField) {
            Variant id;
            GetNodeID(id);
            enabled = CanSelect(id);
        }
        TCheckBoxState check = cbUnchecked;
        if (enabled) {
            column->FillColCellParams(FCellParams);
            column->GetColCellParams(false, FCellParams);
            check = FCellParams.CheckboxState;
        }
        DrawCheckBoxEh(*canvas, CheckBoxRectEh(cell), check, enabled, DBGridEh1->Flat());
    }
}

// ---------------------------------------------------------------------------------------
// Keys, sorting, the column menu, the front

void TBaseListFrame::DBGridEh1KeyDown(QObject*, quint16& key, TShiftState shift)
{
    if (key != 'C' || !shift.Contains(ssCtrl))
        return;
    TColumnEh* column = DBGridEh1->SelectedColumn();
    if (!column || !DBGridEh1->SelectedField())
        return;
    // Copies the text as displayed, so a column with a pick list gives the words rather than the
    // stored key. Clearing the key afterwards marks it as handled.
    Clipboard()->SetAsText(column->DisplayText());
    key = 0;
}

void TBaseListFrame::GridTitleBtnClick(QObject*, int, TColumnEh* column)
{
    if (!column || !column->Field())
        return;
    Variant id;
    // Read before sorting, because the records change places; the cursor then follows its record
    // instead of staying on a row number.
    GetNodeID(id);
    SortGridByField(DBGridEh1, column->FieldName());
    if (!id.IsNull())
        if (TADODataSet* ds = OpenDataSet())
            ds->Locate(m_lookField, id, {loCaseInsensitive});
}

void TBaseListFrame::SortGridByField(TDBGridEh* grid, const QString& fieldName)
{
    if (!grid || fieldName.isEmpty())
        return;
    TDataSource* source = grid->DataSource();
    TADODataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    TDBGridColumnsEh* columns = grid->Columns();
    // Ascending unless the clicked title already carries the up marker. A first click gives ASC, a
    // second DESC and a third ASC again; a marker on another column does not carry its direction
    // over.
    QString direction = QStringLiteral(" ASC");
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* c = columns->Items(i);
        TSortMarkerEh marker = c->Title()->SortMarker();
        if (marker == smNoneEh)
            continue;
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            marker = marker == smUpEh ? smDownEh : smUpEh;
        direction = marker == smUpEh ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    }
    // Sorting comes before the markers are changed: if it raises, the titles still show the order
    // that is in force.
    ds->SetSort(fieldName + direction);
    const bool descending = direction == QLatin1String(" DESC");
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* c = columns->Items(i);
        const bool sorted = c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0;
        c->Title()->SetSortMarker(!sorted ? smNoneEh : descending ? smDownEh : smUpEh);
    }
}

void TBaseListFrame::SetColVisibility(bool on)
{
    if (on == m_colVisibility)
        return;
    m_colVisibility = on;
    TPopupMenu* menu = DBGridEh1->PopupMenu();
    if (!menu)
        return;
    if (on) {
        // Without this test a second call would save the frame's own handler as the earlier one,
        // and GridPopupMenuPopup would then call itself without end.
        if (!IsFrameHandler<FramePopup>(menu->OnPopup, this)) {
            FSavedOnPopup = menu->OnPopup;
            menu->OnPopup = FramePopup{this};
        }
        return;
    }
    // Puts the earlier handler back only while the frame's is still in place, so one installed
    // later is not lost.
    if (IsFrameHandler<FramePopup>(menu->OnPopup, this))
        menu->OnPopup = FSavedOnPopup;
    FSavedOnPopup = nullptr;
    TMenuItem* root = menu->Items();
    if (TMenuItem* show = root->Find(QStringLiteral("显示"))) {
        // The submenu and the separator above it are hidden, not deleted; GridPopupMenuPopup finds
        // and shows them again.
        show->SetVisible(false);
        const int at = show->MenuIndex();
        if (at > 0 && root->Items(at - 1)->Caption() == QLatin1String("-"))
            root->Items(at - 1)->SetVisible(false);
    }
}

void TBaseListFrame::GridPopupMenuPopup(QObject* sender)
{
    // The earlier handler goes first, so changes it makes to the menu are there before the column
    // list is brought up to date.
    if (FSavedOnPopup)
        FSavedOnPopup(sender);
    TPopupMenu* menu = DBGridEh1->PopupMenu();
    if (!m_colVisibility || !menu)
        return;
    TMenuItem* root = menu->Items();
    TMenuItem* show = FindMenuItem(menu, QStringLiteral("显示"), true, nullptr);
    show->SetVisible(true);
    // The submenu gets a separator unless it is the first item. One inserted on an earlier opening
    // is recognised by its "-" caption and reused, so they do not pile up.
    const int at = show->MenuIndex();
    if (at > 0) {
        TMenuItem* before = root->Items(at - 1);
        if (before->Caption() == QLatin1String("-")) {
            before->SetVisible(true);
        } else {
            auto* separator = new TMenuItem(menu);
            separator->SetCaption(QStringLiteral("-"));
            root->Insert(at, separator);
        }
    }
    TDBGridColumnsEh* columns = DBGridEh1->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* column = columns->Items(i);
        TMenuItem* item = FindMenuItem(menu, QStringLiteral("显示|") + column->Title()->Caption(), true,
                                       [this](QObject* s) { ColumnMenuItemClick(s); });
        if (!item)
            continue;
        // The tag ties the item to its column by index. Columns can be added, removed or moved
        // between two openings, so it is written anew each time, as is the check mark.
        item->SetTag(i);
        item->SetChecked(column->Visible());
    }
}

void TBaseListFrame::ColumnMenuItemClick(QObject* sender)
{
    auto* item = qobject_cast<TMenuItem*>(sender);
    if (!item)
        return;
    TDBGridColumnsEh* columns = DBGridEh1->Columns();
    const int index = item->Tag();
    // The tag was set when the menu opened, and the columns may have become fewer since.
    if (index < 0 || index >= columns->Count())
        return;
    TColumnEh* column = columns->Items(index);
    // A checked item asks to hide its column, which needs another visible one: a grid with no
    // column would leave the operator nothing to work with.
    if (item->Checked()) {
        bool otherVisible = false;
        for (int i = 0; i < columns->Count() && !otherVisible; ++i)
            otherVisible = i != index && columns->Items(i)->Visible();
        // The last visible column stays.
        if (column->Visible() && !otherVisible)
            return;
    }
    column->SetVisible(!item->Checked());
}

// Walks a path of captions level by level: "显示|名称" looks for 显示 in the menu and then for 名称 below
// it. With create set, missing levels are added, otherwise the result is null, as it is for an
// empty part in the path.
TMenuItem* TBaseListFrame::FindMenuItem(TPopupMenu* menu, const QString& path, bool create, const TNotifyEvent& onClick)
{
    if (!menu)
        return nullptr;
    const QStringList parts = StrToArray(path.trimmed(), QStringLiteral("|"));
    TMenuItem* level = menu->Items();
    TMenuItem* item = nullptr;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return nullptr;
        item = level->Find(part);
        if (!item) {
            if (!create)
                return nullptr;
            item = new TMenuItem(menu);
            item->SetCaption(part);
            level->Add(item);
        }
        level = item;
    }
    // Set on an existing item too, so passing an empty handler clears the one it had. Only the
    // last item of the path is touched.
    if (item)
        item->OnClick = onClick;
    return item;
}

void TBaseListFrame::SetZOrder(bool topMost)
{
    if (topMost)
        raise();
    else
        lower();
    if (!topMost)
        return;
    if (CanFocus(DBGridEh1))
        DBGridEh1->setFocus();
    // This frame's lists first on its form, keeping their own order.
    QList<TActionList*> lists;
    for (QObject* child : children())
        if (auto* list = qobject_cast<TActionList*>(child))
            lists.append(list);
    // Moving to the front in reverse keeps the order: for lists A and B, B goes first and then A
    // in front of it, which gives A, B.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->MoveToFront();
}

// ---------------------------------------------------------------------------------------
// Finding

bool TBaseListFrame::MatchCondition(const QString& value, const QString& compared, bool stripDashes, const QString& code)
{
    // value is what the operator entered and compared is the record's text; cases 2 to 7 are not
    // symmetrical, so the two must not be swapped. Surrounding blanks never count.
    QString v = value.trimmed();
    QString t = compared.trimmed();
    // For dates: 2024-01-05 and 20240105 become the same text, and the plain digits also order
    // correctly as numbers in cases 6 and 7.
    if (stripDashes) {
        v.remove(u'-');
        t.remove(u'-');
    }
    bool ok = false;
    int c = code.trimmed().toInt(&ok);
    // A comparison code that is not a number ends in the default case, which lets the record pass,
    // so such a condition filters nothing.
    if (!ok)
        c = 99;
    switch (c) {
    case 0: return v == t;
    case 1: return v != t;
    // An empty value begins no text and is contained in none here, so cases 2 and 4 fail for it,
    // while case 5, does not contain, passes.
    case 2: return !v.isEmpty() && t.startsWith(v);
    case 3: return t.endsWith(v);
    case 4: return !v.isEmpty() && t.contains(v);
    case 5: return !t.contains(v) || v.isEmpty();
    case 6:
    case 7: {
        // Compared as numbers, so 1,200 is greater than 900, although as text it would come first.
        // If either side is not a number, the record fails in both directions.
        double tv = 0, vv = 0;
        if (!ReadNumber(t, tv) || !ReadNumber(v, vv))
            return false;
        return c == 6 ? tv > vv : tv < vv;
    }
    default: return true;
    }
}

// The operator types the text shown, but the field holds the key, so the condition is tried on the
// pick list and the keys of the matching texts are collected. With the state list, 复核 gives "1;"
// for equal (code 0) and "0;1;" for contains (code 4). No match gives an empty text, and no record
// passes.
QString TBaseListFrame::MatchPickListKeys(const TColumnEh* column, const QString& value, const QString& code)
{
    QString keys;
    const TStrings* picks = column->PickList();
    const TStrings* codes = column->KeyList();
    for (int i = 0; i < picks->Count(); ++i)
        if (MatchCondition(value, picks->Get(i), false, code))
            keys += (i < codes->Count() ? codes->Get(i) : QString()) + u';';
    return keys;
}

namespace {

// Whether "text;" stands in the key text "k1;k2;" as a whole key: at its start or right after
// a ";". (A rule that only refuses a digit before it would take "abc" for the key "xabc", or
// "5" for "1.5".)
bool KeyListed(const QString& keys, const QString& fieldText)
{
    // With keys "10;2;" the field text 0 is searched as "0;" and found at position 1, but a 1
    // stands before it, so the search goes on and ends with no match. The text 10 is found at the
    // start and counts.
    const QString needle = fieldText + u';';
    for (qsizetype p = keys.indexOf(needle); p >= 0; p = keys.indexOf(needle, p + 1))
        if (p == 0 || keys.at(p - 1) == u';')
            return true;
    return false;
}

} // namespace

// Offers the visible columns in a dialog, turns the rows filled in there into conditions and
// removes the records that do not meet them.
void TBaseListFrame::acFindExecute(QObject*)
{
    TADODataSet* ds = OpenDataSet();
    TDBGridColumnsEh* columns = DBGridEh1->Columns();
    if (!ds || columns->Count() == 0)
        return;
    std::unique_ptr<TSelectForm> dialog(new TSelectForm(nullptr));
    m_findDialog = dialog.get();
    // Declared after the dialog, so m_findDialog is cleared before the dialog is destroyed, also
    // when the operator cancels or something raises.
    struct Forget { TSelectForm*& p; ~Forget() { p = nullptr; } } forget{m_findDialog};

    m_findColumns.clear();
    dialog->FieldTypes.clear();
    QStringList types;
    for (int i = 0; i < columns->Count(); ++i) {
        TColumnEh* column = columns->Items(i);
        // Tick boxes, hidden columns and columns without a field, such as the serial number, have
        // no text the operator could search for.
        if (!column->Visible() || column->Checkboxes())
            continue;
        TField* field = ds->FindField(column->FieldName());
        if (!field)
            continue;
        QString type = QStringLiteral("string");
        switch (field->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftFloat:
        case ftLargeint:
        case ftBCD:
        case ftFMTBcd:
            // A number with a pick list stays a string, because the operator enters the text shown
            // and not the number behind it.
            if (column->PickList()->Count() == 0)
                type = QStringLiteral("number");
            break;
        case ftDate:
        case ftTime:
        case ftDateTime: type = QStringLiteral("date"); break;
        default: break;
        }
        // m_findColumns, types and the entries of the field boxes grow together, so one entry
        // number names the same column in all of them. A column skipped in one must be skipped in
        // the others.
        m_findColumns.append(i);
        types.append(type);
        for (int k = 1; k <= TSelectForm::MaxConditions; ++k) {
            auto* zd = FindComponentAs<TkvComboBoxValue>(dialog.get(), QStringLiteral("zd%1").arg(k));
            zd->AddItemValue(column->Title()->Caption(), column->FieldName());
            zd->SetItemIndex(0);
        }
    }
    // One type per entry, and room for one more, as the dialog expects.
    dialog->FieldTypes = types;
    dialog->FieldTypes.append(QString());
    dialog->zd1Change(nullptr);
    if (dialog->ShowModal() != mrOk)
        return;

    // The conditions, read once: each row names an entry, a comparison and a value.
    std::vector<TFindCondition> conditions;
    for (int k = 1; k <= dialog->ConditionCount; ++k) {
        const int entry = FindComponentAs<TkvComboBoxValue>(dialog.get(), QStringLiteral("zd%1").arg(k))->ItemIndex();
        // A row with no field chosen is no condition and is left out.
        if (entry < 0 || entry >= m_findColumns.size())
            continue;
        TColumnEh* column = columns->Items(m_findColumns.at(entry));
        TFindCondition c;
        c.Field = ds->FieldByName(column->FieldName());
        c.Code = FindComponentAs<TkvComboBoxValue>(dialog.get(), QStringLiteral("tj%1").arg(k))->Value();
        const QString type = types.at(entry);
        const QString editText = FindComponentAs<TEdit>(dialog.get(), QStringLiteral("Edit%1").arg(k))->text();
        c.PickList = column->PickList()->Count() > 0;
        if (c.PickList) {
            c.Value = editText;
            c.Keys = MatchPickListKeys(column, c.Value, c.Code);
        } else if (type == QLatin1String("number")) {
            // The number the operator entered, written plainly (no grouping, no padding).
            c.Value = FloatToStr(FindComponentAs<TCurrencyEdit>(dialog.get(), QStringLiteral("cEdit%1").arg(k))->Value());
        } else if (type == QLatin1String("date")) {
            auto* picker = FindComponentAs<TkvfDateTimePicker>(dialog.get(), QStringLiteral("dEdit%1").arg(k));
            // An unticked date picker stands for an empty value, so with code 0 it finds the
            // records without a date. The dashes are removed here, and Date makes MatchCondition
            // do the same to the record's text.
            c.Value = picker->Checked() ? DateToStr(picker->Date()) : QString();
            c.Value.remove(u'-');
            c.Date = true;
        } else {
            c.Value = editText;
        }
        conditions.push_back(std::move(c));
    }
    ApplyFindConditions(ds, conditions);
    // Records filtered away are out of sight: batch commands must not act on them.
    PruneSelection();
}

// A record stays only if it meets all conditions; with none given, every record stays. The failing
// ones leave the data set itself, so a second find searches what the first one left.
void TBaseListFrame::ApplyFindConditions(TADODataSet* ds, const std::vector<TFindCondition>& conditions)
{
    if (!ds || !ds->Active())
        return;

    // Examine every record once, from the last to the first, then remove the failing ones
    // in one step (the grid repaints once, when the controls come back).
    TDisabledControlsScope disabled(ds);
    WaitFormScope wait(QStringLiteral("正在努力为您筛选数据，请稍候..."));
    std::vector<int> failing;
    const int count = ds->RecordCount();
    for (int pos = count - 1; pos >= 0; --pos) {
        // Makes the record active just for this round, so the condition's field objects read their
        // text from it without moving the cursor.
        TActiveRecordScope scope(*ds, pos + 1);
        bool pass = true;
        for (const TFindCondition& c : conditions) {
            const QString text = c.Field->AsString();
            pass = c.PickList ? KeyListed(c.Keys, text) : MatchCondition(c.Value, text, c.Date, c.Code);
            if (!pass)
                break;
        }
        if (!pass)
            failing.push_back(pos + 1);
    }
    ds->DeleteRecords(failing);
    ds->First();
    // Changes the text of the wait window that is already open; the scope above closes it on
    // return.
    ShowWaitForm(QStringLiteral("筛选数据成功"));
}

/*
 * Shows the interest settings in a window whose toolbar and tree drive one list frame at a time,
 * and decides which listed settings a command may touch. Selecting a tree node creates its frame
 * on first use, wires the frame's actions to the window's rules and links the toolbar buttons to
 * them. The frame asks back through getParams for its query, built from the chosen book and date.
 * Every edit, delete, verify or undo decision runs through TSettingSelector::Select, which gathers
 * the facts of each row and puts them to SettingQualifies. A list embedded by another host gets
 * the same rules from UseWindowRules, with rights read from the host's book list.
 */
#include "kvSUBINTRSet.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <utility>

#include "ActnList.h"
#include "Base_ListFrame.h"
#include "ComCtrls.h"
#include "ControlKinds.h"
#include "DataSource.h"
#include "DateUtils.h"
#include "Dllinterface.h"
#include "HostServices.h"
#include "ImgList.h"
#include "RepExportExcel.h"
#include "RepPrintAction.h"
#include "XMLOperator.h"
#include "kvPubUtils.h"
#include "kvSUBINTRList.h"
#include "ruZevUtils.h"

namespace {

// Legend swatches: pending rows are painted red, verified ones black.
constexpr TColor kPendingSwatch = 0x000000FF;
constexpr TColor kVerifiedSwatch = 0x00000000;

// The decimal text of a value that holds an integer ("3" and 3 alike); Null gives "".
QString WholeText(const Variant& v)
{
    if (v.IsNullOrEmpty())
        return QString();
    // Trimming makes " 12 " and "12" the same key when rights are looked up and the same user when
    // modifiers are compared.
    return v.ToString().trimmed();
}

// The state code, or -1 when the value is no number.
int StateCode(const Variant& v)
{
    bool ok = false;
    // An empty text does not parse either, so a Null state also ends as -1 and can't be mistaken
    // for state 0.
    const int s = WholeText(v).toInt(&ok);
    return ok ? s : -1;
}

} // namespace

// Decides for one row whether the command act is open to the user me. Rights is a bit mask: 1
// covers edit and undo, 2 delete, 4 verify. Rights 5, for instance, allow edit, undo and verify
// but not delete. The command names are compared in lower case, so the caller must lower them
// first, as Select does; an unknown name gives false.
bool SettingQualifies(const QString& act, const TSettingFacts& f, bool verifyEnabled, int verifyParam, const QString& me)
{
    const bool hasState = !f.State.IsNullOrEmpty();
    const int s = hasState ? StateCode(f.State) : -1;
    const bool hasModifier = !f.Modifier.IsNullOrEmpty();
    // Without verification the right alone decides. With it the row must carry a state, and a
    // requested deletion (4) or a void setting (5) can't be edited.
    if (act == QLatin1String("edit"))
        return (f.Rights & 1) && (!verifyEnabled || (hasState && s != 4 && s != 5));
    // With verification on, only a setting in force (state 1) can be deleted; one with a pending
    // change has to be verified or undone first.
    if (act == QLatin1String("delete"))
        return (f.Rights & 2) && (!verifyEnabled || (hasState && s == 1));
    if (act == QLatin1String("verify")) {
        // States 1 and 5 leave nothing to verify. The verify mode is consulted only after this, so
        // no mode can open these rows.
        if (!(f.Rights & 4) || !hasState || s == 1 || s == 5)
            return false;
        // Mode 1 asks only that the rows have a modifier column; who made the change, or whether
        // the value is empty, doesn't matter.
        if (verifyParam == 1)
            return f.HasModifierField;
        // Mode 2 demands a second person: a change by user 17 can't be verified by user 17. A row
        // without a modifier is refused too, because the difference can't be shown.
        if (verifyParam == 2)
            return hasModifier && WholeText(f.Modifier) != me;
        // Any other mode, including the default 3, lets the maker verify his own change.
        return true;
    }
    // Only the maker may withdraw a change. The test s == 0 or s >= 2 leaves out state 1, which
    // has nothing pending, and the -1 of an unreadable code. Example: state 3 with modifier "17"
    // qualifies for user 17 and for nobody else.
    if (act == QLatin1String("undo"))
        // A voided setting is final: nothing to withdraw, also in a multiple selection.
        return (f.Rights & 1) && hasState && (s == 0 || s >= 2) && s != 5 && hasModifier &&
               WholeText(f.Modifier) == me;
    return false;
}

// Reads the system parameter that sets who may verify. The default 3 is used twice: as the
// fallback given to GetSysParam and again here when the text is no integer.
int ReadVerifyMode()
{
    QString mode;
    GetSysParam(0, QStringLiteral("JCSZ_SUBINTSZSFFH"), QStringLiteral("3"), mode);
    bool ok = false;
    const int n = mode.trimmed().toInt(&ok);
    return ok ? n : 3;
}

namespace {
// A list embedded by another host window gets the settings window's rules for delete, verify
// and undo, with the operator's rights on each row's book as the host lists them, so that its
// commands act as they do in the settings window. The settings window puts its own in place.
void UseWindowRules(TFramSUBINTRList* frame)
{
    struct Rules {
        TSettingSelector selector;
        QHash<QString, int> grants;
        // The row set that grants was read for. Another row set in the list means a reload, and
        // the host is then asked again.
        RecordsetPtr grantsOf;
        // Whether the operator may maintain any book, as of the rows loaded last.
        bool maintainKnown = false;
        // Kept apart from grants because the add command needs one answer over all the host's
        // books, not the right on one row's book.
        bool maintainAny = false;
        RecordsetPtr maintainOf;
        int verifyParam = -1; // read when first needed
    };
    // The state outlives this function because the handlers stored on the frame share it.
    auto rules = std::make_shared<Rules>();
    // Captures the plain pointer on purpose: a shared pointer stored inside the object it owns
    // would keep that object alive for good. A book the host doesn't list gets rights 0, so no
    // command qualifies on its rows.
    rules->selector.RightsOf = [r = rules.get()](const QString& book) { return r->grants.value(book, 0); };
    // The window is looked up at each call, so the answer follows the frame if it is placed in
    // another window later.
    rules->selector.FormRights = [frame] { return GetFormGrantFunc(frame->window()); };
    frame->MultiSelectAction = [frame, rules](QObject* sender, Variant& selects, const QString& act) {
        selects = Variant::Null();
        if (sender != frame)
            return;
        // A negative value stands for "not read yet"; the parameter is fetched at the first
        // command or action update rather than when the frame is created.
        if (rules->verifyParam < 0)
            rules->verifyParam = ReadVerifyMode();
        // The rights as the host gives them when these rows were loaded.
        TADODataSet* data = frame->dsData->DataSet();
        const RecordsetPtr rows = data ? data->Recordset() : RecordsetPtr();
        // The grants are read once per loaded row set, since action updates come here often.
        // Without a row set the pointers can't tell old from new, so they are read again.
        if (rows != rules->grantsOf || !rows) {
            rules->grantsOf = rows;
            rules->grants.clear();
            if (const IHostServices* host = RegisteredHostServices())
                for (const HostBook& b : host->Books(0))
                    rules->grants.insert(QString::number(b.number), b.grant);
        }
        selects = rules->selector.Select(frame, act, rules->verifyParam);
    };
    // With verification on (the host switches it by the published property), the maker
    // withdraws his pending change as in the settings window.
    QObject::connect(frame->acVerify, &QAction::changed, frame, [frame] {
        // VerifyEnabled is tested on each change of the action because the host can switch
        // verification on after the frame has been created.
        if (frame->VerifyEnabled())
            frame->SetVerifyModes(TVerifyModes{vmUndo});
    });
    // View: a listed setting; add: a book the operator may maintain (the dialog offers those).
    frame->acOpen->OnUpdate = [frame](QObject* sender) {
        auto* action = qobject_cast<TAction*>(sender);
        TADODataSet* data = frame->dsData->DataSet();
        // Opening needs exactly one target: the current row of a non-empty list, or in multiple
        // selection a single selected entry.
        if (action)
            action->SetEnabled(data && data->Active() && !data->IsEmpty() &&
                               (!frame->MultiSelect() || frame->SelectedList->Count() == 1));
    };
    frame->acAdd->OnUpdate = [frame, r = rules](QObject* sender) {
        auto* action = qobject_cast<TAction*>(sender);
        if (!action)
            return;
        TADODataSet* data = frame->dsData->DataSet();
        const RecordsetPtr rows = data ? data->Recordset() : RecordsetPtr();
        // maintainKnown is needed for a list without rows: rows and maintainOf are then both null
        // and would look up to date although the host was never asked.
        if (!r->maintainKnown || rows != r->maintainOf) {
            r->maintainKnown = true;
            r->maintainOf = rows;
            r->maintainAny = false;
            if (const IHostServices* host = RegisteredHostServices())
                for (const HostBook& b : host->Books(0))
                    r->maintainAny = r->maintainAny || (b.grant & 1);
        }
        // One book with bit 1 is enough. With no registered host the flag stays false and adding
        // is disabled.
        action->SetEnabled(r->maintainAny);
    };
    // Enabled exactly when the rules leave something to act on (edit: exactly one setting).
    const struct { TAction* action; const char* act; } commands[] = {
        {frame->acEdit, "edit"}, {frame->acDel, "delete"}, {frame->acVerify, "verify"}, {frame->acUndo, "undo"}};
    for (const auto& c : commands) {
        const QString act = QString::fromLatin1(c.act);
        c.action->OnUpdate = [frame, act](QObject* sender) {
            auto* action = qobject_cast<TAction*>(sender);
            if (!action || !frame->MultiSelectAction)
                return;
            Variant selects;
            // The rule is fetched from the frame at call time, not captured. When the settings
            // window replaces MultiSelectAction, handlers left in place here follow the window's
            // rules without being set again.
            frame->MultiSelectAction(frame, selects, act);
            const bool some = selects.IsArray() && selects.ArrayCount() > 0;
            // Element 0 is the number of qualifying settings. An answer of [2, a, b] enables
            // delete but not edit.
            action->SetEnabled(act == QLatin1String("edit") ? some && selects[0].ToInt() == 1 : some);
        };
    }
}
} // namespace

// Creates a list frame ready for use, with AOwner as its parent. The default rules go in first, so
// a caller may overwrite them on the returned frame, as WireFrame does. ACode is called with AData
// each time the list needs its query; without ACode no such callback is set.
QWidget* CreateSUBINTRListFrame(QWidget* AOwner, int /*AValue: the category's type tag*/, TGetParamsCode ACode, void* AData)
{
    auto* frame = new TFramSUBINTRList(AOwner);
    frame->setObjectName(QString());
    UseWindowRules(frame);
    if (ACode)
        frame->SetOnGetParams([ACode, AData](QString& params) { return ACode(AData, &params); });
    frame->setParent(AOwner);
    SetControlAlign(frame, alClient);
    frame->show();
    // The owner may not be shown yet: place the frame and its grid now.
    if (AOwner)
        RealignControls(AOwner);
    return frame;
}

// Builds the window in a fixed order: controls and images, then event handlers and selector
// callbacks, and FormCreate last because it relies on them. The tree stays empty until the window
// is shown, so no list is loaded here.
TFrmSUBINTRSet::TFrmSUBINTRSet(QWidget* owner) : TForm(owner)
{
    setupUi(this);
    setObjectName(QStringLiteral("FrmSUBINTRSet"));
    QFont formFont(QStringLiteral("宋体"));
    formFont.setPixelSize(13);
    setFont(formFont);

    ImageList = new TImageList(36, 34, this);
    ImageList->setObjectName(QStringLiteral("ImageList"));
    ImageList->AddStrip(LoadBitmapResource(QStringLiteral("SUBINTRSET_TOOLS")));
    ilTreeView = new TImageList(20, 20, this);
    ilTreeView->setObjectName(QStringLiteral("ilTreeView"));
    ilTreeView->AddStrip(LoadBitmapResource(QStringLiteral("SUBINTRSET_TREE")));

    ToolBar1->SetAlign(alTop);
    ToolBar1->SetAutoSize(true);
    ToolBar1->SetFlat(true);
    ToolBar1->SetShowCaptions(true);
    ToolBar1->SetButtonWidth(43);
    ToolBar1->SetButtonHeight(54);
    ToolBar1->SetEdgeBottom(true);
    ToolBar1->SetImages(ImageList);
    for (TToolButton* separator : {btn1, btn2, btn3, btn4, btn5})
        separator->SetStyle(tbsSeparator);

    Panel2->setAlign(alTop);
    Panel2->resize(Panel2->width(), 42);
    Panel2->setBevelOuter(bvNone);
    cbztbh->SetEntryID(0);
    dtpDate->SetKind(dtkDate);
    dtpDate->Edit()->setCalendarPopup(true);

    Panel1->setAlign(alLeft);
    Panel3->setAlign(alTop);
    tvYwlb->SetAlign(alClient);
    tvYwlb->SetImages(ilTreeView);
    tvYwlb->SetIndent(23);
    tvYwlb->SetReadOnly(true);
    tvYwlb->SetShowRoot(false);

    tbHint->SetAlign(alBottom);
    tbHint->resize(tbHint->width(), 18);
    Label6->setColor(kPendingSwatch);
    Label9->setColor(kVerifiedSwatch);
    // A transparent label would not fill its background, and the legend colours would not show.
    for (TLabel* swatch : {Label6, Label9})
        swatch->setTransparent(false);
    RealignControls(this);

    cbztbh->OnChange = [this](QObject* sender) { cbztbhChange(sender); };
    dtpDate->OnChange = [this](QObject* sender) { ParamEdtChange(sender); };
    tvYwlb->OnChange = [this](QObject* sender, TTreeNode* node) { tvYwlbChange(sender, node); };
    tvYwlb->OnChanging = [this](QObject* sender, TTreeNode* node, bool& allow) { tvYwlbChanging(sender, node, allow); };
    tvYwlb->OnCollapsing = [this](QObject* sender, TTreeNode* node, bool& allow) { tvYwlbCollapsing(sender, node, allow); };
    OnShow = [this](QObject* sender) { FormShow(sender); };
    // The selector has no access to the window's controls, so rights reach it through these two
    // callbacks: per book where the rows name one, per form where they don't.
    FSelector.RightsOf = [this](const QString& book) { return cbztbh->GetBookGrant(book); };
    FSelector.FormRights = [this] { return GetFormGrantFunc(this); };
    FormCreate(this);
}

TFrmSUBINTRSet::~TFrmSUBINTRSet()
{
    // The tree reports nothing more; frames and actions go with the window.
    FDestroying = true;
}

void TFrmSUBINTRSet::FormCreate(QObject* /*sender*/)
{
    // Must come before ApplyVerifyLayout, which reads the mode to decide whether Label12 shows.
    FVerifyParam = ReadVerifyMode();
    ApplyVerifyLayout();

    FPrintAction = new TRepPrintAction(this);
    FPrintAction->setObjectName(QStringLiteral("actReportPrint"));
    FPrintAction->SetCaption(QStringLiteral("打印"));
    FPrintAction->SetHint(QStringLiteral("打印|打印预览"));
    FPrintAction->SetImageIndex(19);
    FPrintAction->ShowPreview = true;
    // The action has no target yet; ShowFrame points it at the list that is shown.
    btnPrint->SetAction(FPrintAction);

    FExportAction = new TRepExportExcel(this);
    FExportAction->setObjectName(QStringLiteral("actExportExcel"));
    FExportAction->SetCaption(QStringLiteral("导出"));
    FExportAction->SetHint(QStringLiteral("导出|导出到Excel文件"));
    FExportAction->SetImageIndex(9);
    FExportAction->WithTitle = true;
    FExportAction->ConfirmOverwrite = true;
    btnExcel->SetAction(FExportAction);
}

// Fits the window to the verification setting. With verification off the verify and undo buttons
// and the legend bar are hidden; Label12 shows only in mode 2, where the maker can't verify his
// own change. The date starts at the accounting date.
void TFrmSUBINTRSet::ApplyVerifyLayout()
{
    Panel3->resize(Panel3->width(), ToolBar1->height() - 2);
    const bool on = IsVerifyEnabled();
    btnVerify->SetVisible(on);
    btnUndo->SetVisible(on);
    // Hidden without verification, and never linked to an action then: disabled as well.
    if (!on) {
        btnVerify->SetEnabled(false);
        btnUndo->SetEnabled(false);
    }
    tbHint->setVisible(on);
    Label12->setVisible(on && FVerifyParam == 2);
    RealignControls(this);
    dtpDate->SetDateTime(GetAccountDate());
}

void TFrmSUBINTRSet::FormShow(QObject* /*sender*/)
{
    Panel1->hide();
    RealignControls(this);
    // Runs on each show, so showing the window again rebuilds the nodes and creates a fresh list.
    BuildTree();
}

// Rebuilds the tree and selects its first leaf, which in turn makes tvYwlbChange create and show
// the list. Frames of the old nodes must be collected before Clear, since the nodes hold the
// references to them.
void TFrmSUBINTRSet::BuildTree()
{
    // The lists of the old nodes stay until a new list shows in their place.
    for (int i = 0; i < tvYwlb->NodeCount(); ++i)
        if (auto* node = static_cast<TYwlbNode*>(tvYwlb->NodeAt(i)); node->FFrame)
            FRetiredFrames.append(node->FFrame);
    // Reset before the nodes go, because it points at one of them and AddCategory sets it only
    // while it is null.
    FFirstLeaf = nullptr;
    {
        struct UpdateGuard {
            // EndUpdate runs on leaving the block, also when an exception does so; otherwise the
            // tree would stay locked for painting.
            TTreeView* tree;
            ~UpdateGuard() { tree->EndUpdate(); }
        } guard{tvYwlb};
        tvYwlb->BeginUpdate();
        tvYwlb->Clear();
        AddCategory(QString(), QStringLiteral("TA申购款计息"), 1, &CreateSUBINTRListFrame);
        tvYwlb->FullExpand();
    }
    // Selected only after the update block has ended, since the selection starts creating and
    // loading the list.
    if (FFirstLeaf)
        tvYwlb->SetSelected(FFirstLeaf);
}

// Adds a leaf under the folders named in path, which are separated by "|" and created as needed.
// "A|B" gives folder A, folder B inside it and the leaf inside B; a blank path puts the leaf at
// the top level. Without a creator nothing is added, as the leaf could show no list.
void TFrmSUBINTRSet::AddCategory(const QString& path, const QString& caption, int bizType, TCreateFrameFunc creator)
{
    if (!creator)
        return;
    TYwlbNode* folder = nullptr;
    const QString trimmed = path.trimmed();
    if (!trimmed.isEmpty())
        for (const QString& part : trimmed.split(QLatin1Char('|')))
            folder = FindOrAddFolder(part, folder);
    auto* leaf = new TYwlbNode;
    leaf->SetImageIndex(2);
    leaf->SetSelectedIndex(3);
    leaf->FBizType = bizType;
    leaf->FCreateFrame = creator;
    tvYwlb->AddNode(leaf, folder, caption);
    // The first leaf added becomes the one BuildTree selects.
    if (!FFirstLeaf)
        FFirstLeaf = leaf;
}

// Looks for the caption among the children of parent, or among the tree's own nodes when parent is
// null, and creates the folder only if it isn't found. Categories that share a path therefore
// share folders. The casts hold because this class adds only TYwlbNode objects to the tree.
TYwlbNode* TFrmSUBINTRSet::FindOrAddFolder(const QString& caption, TYwlbNode* parent)
{
    if (parent) {
        for (int i = parent->Count() - 1; i >= 0; --i)
            if (parent->Item(i)->Text() == caption)
                return static_cast<TYwlbNode*>(parent->Item(i));
    } else {
        for (int i = tvYwlb->NodeCount() - 1; i >= 0; --i)
            if (tvYwlb->NodeAt(i)->Text() == caption)
                return static_cast<TYwlbNode*>(tvYwlb->NodeAt(i));
    }
    auto* folder = new TYwlbNode;
    folder->SetImageIndex(1);
    folder->SetSelectedIndex(1);
    tvYwlb->AddNode(folder, parent, caption);
    return folder;
}

// Refuses every collapse, so the tree stays as FullExpand left it.
void TFrmSUBINTRSet::tvYwlbCollapsing(QObject*, TTreeNode*, bool& allowCollapse) { allowCollapse = false; }

void TFrmSUBINTRSet::tvYwlbChanging(QObject*, TTreeNode* node, bool& allowChange)
{
    auto* n = static_cast<TYwlbNode*>(node);
    // A folder has neither creator nor frame and can't be selected, so the selection stays on a
    // node that has a list to show.
    allowChange = n && (n->FCreateFrame || n->FFrame);
}

// A plain function for the frame's callback; data must be the window pointer that tvYwlbChange
// passes to the creator.
bool TFrmSUBINTRSet::getParams(void* data, QString* params)
{
    return static_cast<TFrmSUBINTRSet*>(data)->GetListParams(*params);
}

// Puts the window's rules on a new frame, replacing those set by its creator. Call it once per
// frame, before ShowFrame links the buttons.
void TFrmSUBINTRSet::WireFrame(TBaseListFrame* frame)
{
    frame->acOpen->OnUpdate = [this](QObject* sender) { acOpenUpdate(sender); };
    frame->acAdd->OnUpdate = [this](QObject* sender) { acAddUpdate(sender); };
    frame->acEdit->OnUpdate = [this](QObject* sender) { acEditUpdate(sender); };
    frame->acDel->OnUpdate = [this](QObject* sender) { acDelUpdate(sender); };
    // Must precede the VerifyEnabled test below, which decides whether verify and undo are wired.
    frame->SetVerifyEnabled(IsVerifyEnabled());
    frame->MultiSelectAction = [this](QObject* sender, Variant& selects, const QString& act) {
        FrameSelectAction(sender, selects, act);
    };
    if (frame->VerifyEnabled()) {
        frame->SetVerifyModes(TVerifyModes{vmUndo});
        frame->acVerify->OnUpdate = [this](QObject* sender) { acVerifyUpdate(sender); };
        frame->acUndo->OnUpdate = [this](QObject* sender) { acUndoUpdate(sender); };
        frame->acUndo->SetImageIndex(btnUndo->ImageIndex());
    }
    // Output actions the frame publishes take the window's enabling rule and pictures.
    const struct { const char* name; TToolButton* button; } outputs[] = {{"acExcel", btnExcel}, {"acPrint", btnPrint}};
    for (const auto& o : outputs) {
        if (!HasPublishedProperty(frame, o.name))
            continue;
        // The property is found by name only, so the cast checks that it really holds an action;
        // anything else is skipped.
        if (auto* action = qobject_cast<TAction*>(PublishedProperty(frame, o.name).value<QObject*>())) {
            action->OnUpdate = [this](QObject* sender) { acOutputUpdate(sender); };
            action->SetImageIndex(o.button->ImageIndex());
        }
    }
}

// Reloads the list, brings it to the front and points the toolbar at it. The node must already
// have a frame.
void TFrmSUBINTRSet::ShowFrame(TYwlbNode* node)
{
    TBaseListFrame* frame = node->FFrame;
    frame->RefreshList();
    frame->SetZOrder(true);
    frame->raise();
    FPrintAction->SetTarget(frame);
    FPrintAction->SetTitle(node->Text());
    FExportAction->SetTarget(frame);
    FExportAction->SetTitle(node->Text());
    BtnOpen->SetAction(frame->acOpen);
    btnAdd->SetAction(frame->acAdd);
    btnEdit->SetAction(frame->acEdit);
    btnDel->SetAction(frame->acDel);
    btnRefresh->SetAction(frame->acRefresh);
    btnClose->SetAction(frame->acClose);
    // Without verification these buttons stay unlinked, and so keep the disabled state that
    // ApplyVerifyLayout gave them.
    if (frame->VerifyEnabled()) {
        btnVerify->SetAction(frame->acVerify);
        btnUndo->SetAction(frame->acUndo);
    }
    // An output action published by the frame takes the button over from the window's own print or
    // export action.
    const struct { const char* name; TToolButton* button; } outputs[] = {{"acExcel", btnExcel}, {"acPrint", btnPrint}};
    for (const auto& o : outputs)
        if (HasPublishedProperty(frame, o.name))
            if (auto* action = qobject_cast<TAction*>(PublishedProperty(frame, o.name).value<QObject*>()))
                o.button->SetAction(action);
    // The separator follows the verify button, so no stray divider is left when that group is
    // hidden.
    btn3->SetVisible(btnVerify->Visible());
}

// Creates the node's frame on its first selection and reuses it later. A creator that returns
// something other than a TBaseListFrame leaves the node without a frame, and the list shown before
// stays.
void TFrmSUBINTRSet::tvYwlbChange(QObject* /*sender*/, TTreeNode* treeNode)
{
    // Clearing the tree can report an empty selection, and nothing may be created while the window
    // is being destroyed.
    if (FDestroying || !treeNode)
        return;
    auto* node = static_cast<TYwlbNode*>(treeNode);
    if (!node->FFrame && node->FCreateFrame) {
        QWidget* created = node->FCreateFrame(this, node->FBizType, &TFrmSUBINTRSet::getParams, this);
        if (auto* frame = qobject_cast<TBaseListFrame*>(created)) {
            node->FFrame = frame;
            WireFrame(frame);
        }
    }
    // Lets pending events, such as painting, run before the list is loaded.
    QCoreApplication::processEvents();
    if (node->FFrame) {
        ShowFrame(node);
        // The exchange empties the member before the loop, so each retired frame is handled once.
        // The QPointer is null for a frame already destroyed, and deleteLater leaves events still
        // under way a valid object.
        for (const QPointer<TBaseListFrame>& old : std::exchange(FRetiredFrames, {}))
            if (old && old != node->FFrame)
                old->deleteLater();
    }
}

// Gives nullptr when nothing is selected or the selected node has no frame yet; callers have to
// test for it.
TBaseListFrame* TFrmSUBINTRSet::CurrentFrame() const
{
    auto* node = static_cast<TYwlbNode*>(tvYwlb->Selected());
    return node ? node->FFrame.data() : nullptr;
}

void TFrmSUBINTRSet::cbztbhChange(QObject*)
{
    // No value is passed on: the reload asks GetListParams, which reads the chosen book and the
    // date anew.
    if (TBaseListFrame* frame = CurrentFrame())
        frame->RefreshList();
}

void TFrmSUBINTRSet::ParamEdtChange(QObject*)
{
    if (TBaseListFrame* frame = CurrentFrame())
        frame->RefreshList();
}

void TFrmSUBINTRSet::WMSelectBook(qintptr wParam, qintptr lParam)
{
    // lParam carries the book number, put into the chooser as text; messages with another wParam
    // are ignored.
    if (wParam == 9999)
        cbztbh->SetValue(QString::number(lParam));
}

// Writes the attributes ztbh, date and verify into the query. A text already in params keeps its
// other content, and an empty one starts as a bare param element. Returns false with params
// untouched while no book is chosen, as there is nothing to ask for.
bool TFrmSUBINTRSet::GetListParams(QString& params)
{
    const QString book = cbztbh->Value();
    if (book.isEmpty())
        return false;
    if (params.isEmpty())
        params = QStringLiteral("<param/>");
    TXMLOperator xml(params);
    xml.SetElement(QString(), {QStringLiteral("ztbh"), QStringLiteral("date"), QStringLiteral("verify")},
                   {Variant(book), Variant(FormatDateTime(QStringLiteral("YYYYMMDD"), dtpDate->DateTime())),
                    Variant(IsVerifyEnabled() ? QStringLiteral("1") : QStringLiteral("0"))},
                   QString(), 0);
    params = xml.XML();
    return true;
}

// Answers for the current frame only. The update handlers pass CurrentFrame() as the sender, so
// with no frame they get Null and disable their action.
void TFrmSUBINTRSet::FrameSelectAction(QObject* sender, Variant& selects, const QString& actText)
{
    selects = Variant::Null();
    TBaseListFrame* frame = CurrentFrame();
    if (!frame || sender != frame)
        return;
    selects = FSelector.Select(frame, actText, FVerifyParam);
}

// Finds the settings a command may act on. The answer is Null if there are none, otherwise an
// array with the count k first and the k NodeIDs after it. Without multiple selection the list's
// current row is checked; with it, each selected NodeID is looked up in a copy of the rows.
Variant TSettingSelector::Select(TBaseListFrame* frame, const QString& actText, int verifyParam)
{
    const QString act = actText.toLower();
    if (!frame->VerifyEnabled() && (act == QLatin1String("undo") || act == QLatin1String("verify")))
        return Variant::Null();
    TADODataSet* data = frame->dsData->DataSet();
    if (!data || !data->Active() || data->IsEmpty())
        return Variant::Null();
    const bool multi = frame->MultiSelect();
    if (multi && frame->SelectedList->Count() == 0)
        return Variant::Null();

    const RecordsetPtr rows = data->Recordset();
    const bool verifyEnabled = frame->VerifyEnabled();
    const QString me = QString::number(CurrentUserID());

    if (!multi) {
        TSettingFacts facts;
        TField* book = data->FindField(QStringLiteral("L_ZTBH"));
        TField* state = data->FindField(QStringLiteral("state"));
        TField* modifier = data->FindField(QStringLiteral("VC_LLR"));
        // Rows without a book column can't be judged by book, so the rights on the whole form
        // apply.
        facts.Rights = book ? RightsOf(WholeText(book->Value())) : FormRights();
        facts.State = state ? state->Value() : Variant::Null();
        facts.Modifier = modifier ? modifier->Value() : Variant::Null();
        facts.HasModifierField = modifier != nullptr;
        if (!SettingQualifies(act, facts, verifyEnabled, verifyParam, me))
            return Variant::Null();
        Variant nodeID;
        frame->GetNodeID(nodeID);
        return VarArrayOf({Variant(1), nodeID});
    }

    // The same rows, read-only, searched by key without moving the list's cursor.
    if (FSource != rows || !FCopy) {
        FSource = rows;
        FCopy = rows->Clone(adLockReadOnly);
    }
    _Recordset& copy = *FCopy;
    QString lookField = frame->LookField();
    // Brings all separators to commas: "L_ID;L_ZTBH" becomes "L_ID,L_ZTBH" and gives two key
    // columns.
    lookField.replace(QLatin1Char(';'), QLatin1Char(',')).replace(QLatin1Char('|'), QLatin1Char(','));
    std::vector<int> keyColumns;
    // A missing key column throws, because no row could be found without it. The three columns
    // below are optional and give -1 instead.
    for (const QString& name : lookField.split(QLatin1Char(','), Qt::SkipEmptyParts))
        keyColumns.push_back(copy.FieldIndexOrThrow(name.trimmed()));
    const int bookColumn = copy.FieldIndex(QStringLiteral("L_ZTBH"));
    const int stateColumn = copy.FieldIndex(QStringLiteral("state"));
    const int modifierColumn = copy.FieldIndex(QStringLiteral("VC_LLR"));

    const TVariantList& selected = *frame->SelectedList;
    const int count = selected.Count();
    QList<Variant> chosen;
    QList<Variant> key;
    for (int i = 0; i < count; ++i) {
        const Variant& nodeID = selected.Get(i);
        key.clear();
        // A key of several fields comes as an array, a single-field key as a plain value; both
        // become a list with one entry per key column.
        if (nodeID.IsArray())
            for (int k = 0; k < nodeID.ArrayCount(); ++k)
                key.append(nodeID[k]);
        else
            key.append(nodeID);
        if (key.size() != int(keyColumns.size()))
            continue;
        const int pos = copy.FindFirst(keyColumns, key, true);
        // An entry whose row is no longer in the list, for example after a reload, is left out
        // without an error.
        if (pos < 0)
            continue;
        TSettingFacts facts;
        facts.Rights = bookColumn < 0 ? FormRights()
                                      : RightsOf(WholeText(copy.ValueAt(pos, bookColumn)));
        facts.State = stateColumn < 0 ? Variant::Null() : copy.ValueAt(pos, stateColumn);
        facts.Modifier = modifierColumn < 0 ? Variant::Null() : copy.ValueAt(pos, modifierColumn);
        facts.HasModifierField = modifierColumn >= 0;
        if (SettingQualifies(act, facts, verifyEnabled, verifyParam, me))
            chosen.append(nodeID);
    }
    if (chosen.isEmpty())
        return Variant::Null();
    // [k, NodeID1, ..., NodeIDk, empty...] sized to the whole selection.
    QList<Variant> elements;
    elements.reserve(count + 1);
    elements.append(Variant(int(chosen.size())));
    elements += chosen;
    // Three selected settings of which two qualify give [2, a, b, empty]. Readers must go by the
    // count in element 0, not by the array's length.
    while (elements.size() < count + 1)
        elements.append(Variant());
    return VarArrayOf(elements);
}


namespace {
// Whether the action belongs to the frame (directly or through one of its components).
bool FrameOwns(const TBaseListFrame* frame, const QObject* action)
{
    // Walks up the parents from the action; a null action ends the loop at once and gives false.
    for (const QObject* o = action; o; o = o->parent())
        if (o == frame)
            return true;
    return false;
}
} // namespace

void TFrmSUBINTRSet::acOpenUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    TBaseListFrame* frame = CurrentFrame();
    bool enabled = false;
    // An action of a frame that is not the current one is disabled, whatever its own list holds.
    if (frame && FrameOwns(frame, action)) {
        TADODataSet* data = frame->dsData->DataSet();
        enabled = data && data->Active() && !data->IsEmpty() &&
                  (!frame->MultiSelect() || frame->SelectedList->Count() == 1);
    }
    action->SetEnabled(enabled);
}

void TFrmSUBINTRSet::acAddUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    TBaseListFrame* frame = CurrentFrame();
    const int grant = cbztbh->CurBookGrant();
    // The sign is tested first because a negative grant such as -1 has bit 1 set and would
    // otherwise pass the mask.
    action->SetEnabled(frame && FrameOwns(frame, action) && grant >= 0 && (grant & 1));
}

namespace {
// The number of qualifying settings in an answer of Select; Null counts as 0.
int SelectedCount(const Variant& selects)
{
    return selects.IsArray() && selects.ArrayCount() > 0 ? selects[0].ToInt() : 0;
}
} // namespace

void TFrmSUBINTRSet::acEditUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    Variant selects;
    FrameSelectAction(CurrentFrame(), selects, QStringLiteral("edit"));
    // Counts qualifying settings, not selected ones: three selected with one editable give [1, a,
    // empty, empty], and edit is enabled.
    action->SetEnabled(SelectedCount(selects) == 1);
}

void TFrmSUBINTRSet::acDelUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    Variant selects;
    FrameSelectAction(CurrentFrame(), selects, QStringLiteral("delete"));
    // Select gives Null when nothing qualifies, so one deletable setting in a mixed selection is
    // enough.
    action->SetEnabled(!selects.IsNullOrEmpty());
}

void TFrmSUBINTRSet::acVerifyUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    Variant selects;
    FrameSelectAction(CurrentFrame(), selects, QStringLiteral("verify"));
    // With verification off Select answers Null for "verify", which disables the action without a
    // test here.
    action->SetEnabled(!selects.IsNullOrEmpty());
}

void TFrmSUBINTRSet::acUndoUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    Variant selects;
    FrameSelectAction(CurrentFrame(), selects, QStringLiteral("undo"));
    // Enabled once at least one selected setting carries the user's own pending change.
    action->SetEnabled(!selects.IsNullOrEmpty());
}

void TFrmSUBINTRSet::acOutputUpdate(QObject* sender)
{
    auto* action = qobject_cast<TAction*>(sender);
    if (!action)
        return;
    TBaseListFrame* frame = CurrentFrame();
    TADODataSet* data = frame ? frame->dsData->DataSet() : nullptr;
    // Output needs rows to print or export and an action with an execute handler; without a frame
    // data is null and the action is disabled.
    action->SetEnabled(data && data->Active() && !data->IsEmpty() && action->HasExecuteHandler());
}

/*
 * Shows the interest settings in a grid and carries out the user's actions on them. The
 * constructor connects the base frame's callbacks to the Do methods, so the base frame drives the
 * flow. Requests go through SendSubIntrMessage, where a negative result means failure, and the
 * query parameters come from the owner through FOnGetParams. Delete, undo and batch verification
 * ask the owner which settings qualify, let the user confirm and then share RunBatch, which sends
 * one message for each setting. The key of a setting is the pair L_ID and L_ZTBH throughout.
 */
#include "kvSUBINTRList.h"

#include "ADODataSet.h"
#include "ActnList.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "DateUtils.h"
#include "Menus.h"
#include "RepExportExcel.h"
#include "XMLOperator.h"
#include "kvMsgBox.h"
#include "kvPubUtils.h"
#include "kvSUBINTRList_Edit.h"
#include "kvSUBINTRMessages.h"
#include "ruZevUtils.h"

namespace {

QString FieldText(const _Recordset& rs, int col)
{
    // A negative index stands for a field the answer does not have, which reads as empty text.
    return col < 0 ? QString() : rs.Value(col).ToString();
}

// Element i of a NodeID ([L_ID, L_ZTBH]); a scalar is its own element 0.
Variant KeyElement(const Variant& nodeID, int i)
{
    // An array that is too short gives Null for the missing part instead of being read past its
    // end.
    if (nodeID.IsArray())
        return i < nodeID.ArrayCount() ? nodeID[i] : Variant::Null();
    return i == 0 ? nodeID : Variant::Null();
}

// The number n of a selection array [n, NodeID1, ..., NodeIDn], held to what the array holds;
// 0 for Null or anything else.
int SelectionCount(const Variant& selects)
{
    if (!selects.IsArray() || selects.ArrayCount() < 1 || !selects[0].IsNumeric())
        return 0;
    // Guards the loops that index the array: [5, A, B] holds three elements, so the count becomes
    // 2. The size test above keeps the upper bound from going below 0, which std::clamp requires.
    return std::clamp(selects[0].ToInt(), 0, selects.ArrayCount() - 1);
}

} // namespace

TFramSUBINTRList::TFramSUBINTRList(QWidget* owner) : TBaseListFrame(owner)
{
    Ui::FramSUBINTRList::setupUi(this);
    setObjectName(QStringLiteral("FramSUBINTRList"));

    ADODataSet1 = new TADODataSet(this);
    ADODataSet1->setObjectName(QStringLiteral("ADODataSet1"));
    // Rates and day counts are read as floating values.
    ADODataSet1->SetEnableBCD(false);
    // Bound once here; DoRefresh later swaps the recordset inside the same dataset, so this link
    // stays valid.
    dsData->SetDataSet(ADODataSet1);

    actExcel = new TAction(this);
    actExcel->SetActionList(ActionList1);
    actExcel->setObjectName(QStringLiteral("actExcel"));
    actExcel->SetCaption(QStringLiteral("导出"));
    actExcel->OnExecute = [this](QObject* sender) { actExcelExecute(sender); };
    actPrint = new TAction(this);
    actPrint->SetActionList(ActionList1);
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actPrint->SetCaption(QStringLiteral("打印"));

    // This list never offers cancelling a verification.
    NacUnVerify->SetAction(nullptr);
    acUndo->SetCaption(QStringLiteral("撤回"));
    // Disabling and hiding go together with clearing the shortcut, so no key stays assigned to the
    // action.
    acFind->SetEnabled(false);
    acFind->SetVisible(false);
    acFind->SetShortCut(0);

    // Sends messages to fill the pick lists, so constructing the frame already needs the message
    // connection.
    SetupColumns();
    // The same key fields that DoVerifyNode uses to locate a setting.
    SetLookField(QString::fromLatin1(SubIntrKeyFields));
    OnRefresh = [this](TADODataSet*& dataSet) { DoRefresh(dataSet); };
    SetOnOpenNode([this](const Variant& node) { return DoOpenNode(node); });
    OnAddNode = [this](Variant& node) { return DoAddNode(node); };
    OnEditNode = [this](const Variant& node) { return DoEditNode(node); };
    OnDelNode = [this](const Variant& node) { return DoDelNode(node); };
    OnVerifyNode = [this](const Variant& node) { return DoVerifyNode(node); };
    OnUndoNode = [this](const Variant& node) { return DoUndoNode(node); };
    SetSortEnabled(true);
}

TFramSUBINTRList::~TFramSUBINTRList() = default;

// KeyList and PickList of a column run in parallel: the entry at one index in the first is the
// stored value, the one at the same index in the second its shown text. Whatever is added to one
// must be added to the other at the same place.
void TFramSUBINTRList::SetupColumns()
{
    auto column = [this](const char* field, const char* spec) {
        TColumnEh* c = FindColumn(QString::fromLatin1(field), true);
        ApplyColumnSpec(c, QString::fromUtf8(spec));
        return c;
    };

    TColumnEh* book = column("L_ZTBH", "width=200;title=账套;align=left");
    {
        RecordsetPtr rows;
        // When the message fails or brings no rows, the lists stay empty and the setup goes on.
        if (SendSubIntrMessage(SubIntrMsg::Books, SubIntrBooksQuery(), rows) >= 0 && rows) {
            const int cId = rows->FieldIndex(QStringLiteral("l_id"));
            const int cName = rows->FieldIndex(QStringLiteral("vc_name"));
            for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
                book->KeyList()->Add(FieldText(*rows, cId));
                book->PickList()->Add(FieldText(*rows, cName));
            }
        }
    }
    column("D_KSRQ", "width=80;title=开始日期;align=center");
    column("D_JSRQ", "width=80;title=结束日期;align=center");
    column("VC_JGID", "width=100;title=销售商代码;align=left");
    TColumnEh* distributor = column("VC_JGNAME", "width=100;title=销售商名称;align=center");
    {
        RecordsetPtr rows;
        if (SendSubIntrMessage(SubIntrMsg::DistributorsInList, QString(), rows) >= 0) {
            if (rows) {
                const int cCode = rows->FieldIndex(QStringLiteral("vc_jgdm"));
                const int cName = rows->FieldIndex(QStringLiteral("vc_jgmc"));
                for (rows->MoveFirst(); !rows->Eof(); rows->MoveNext()) {
                    distributor->KeyList()->Add(FieldText(*rows, cCode));
                    distributor->PickList()->Add(FieldText(*rows, cName));
                }
            }
            // Inserted at the front of both lists after the loop, so the entry for all
            // distributors comes first and the pairs stay aligned. It is added even when the
            // answer has no rows, but not when the message failed.
            distributor->KeyList()->Insert(0, QString::fromLatin1(SubIntrAllDistributors));
            distributor->PickList()->Insert(0, QString::fromUtf8(SubIntrAllDistributorsText));
        }
    }
    TColumnEh* jxlx = column("VC_JXLX", "width=80;title=计息类型;align=center");
    // Keys and texts come from two separate constants, so their entries must stay in the same
    // order; the same holds for the account types below.
    jxlx->KeyList()->SetCommaText(QString::fromLatin1(SubIntrJxlxKeys));
    jxlx->PickList()->SetCommaText(QString::fromUtf8(SubIntrJxlxTexts));
    TColumnEh* zhlx = column("L_ZHLX", "width=100;title=账户类型;align=center");
    zhlx->KeyList()->SetCommaText(QString::fromLatin1(SubIntrZhlxKeys));
    zhlx->PickList()->SetCommaText(QString::fromUtf8(SubIntrZhlxTexts));
    column("L_JXTS", "width=80;title=计息天数;align=right");
    column("VC_JFKMMC", "width=160;title=借方科目;align=left");
    column("VC_DFKMMC", "width=160;title=贷方科目;align=left");
    column("L_NJXTS", "width=80;title=年计息天数;align=right");
    column("EN_NLL", "width=80;title=年利率(%);align=right");
    TColumnEh* modifier = column("VC_LLR", "Width=80;Title=修改人;align=center");
    FillDictionary(QStringLiteral("用户列表"), modifier->KeyList(), modifier->PickList());
    DBGridEh1->SetFrozenCols(1);
}

void TFramSUBINTRList::DoRefresh(TADODataSet*& ADataSet)
{
    QString params;
    // Without parameters ADataSet is left as the caller passed it, and the shown list stays
    // untouched.
    if (!FOnGetParams || !FOnGetParams(params))
        return;
    RecordsetPtr rows;
    // On failure the dataset keeps its earlier rows and is still handed back below.
    if (SendSubIntrMessage(SubIntrMsg::GetList, params, rows) >= 0) {
        ADODataSet1->Close();
        // An answer without rows is an empty list.
        ADODataSet1->SetRecordset(rows ? rows : _Recordset::Create());
        ADODataSet1->Open();
    }
    ADataSet = ADODataSet1;
}

bool TFramSUBINTRList::DoOpenNode(const Variant& NodeID)
{
    return ViewSetting(NodeID);
}

// The new setting starts from the book of the current query. NodeID is passed on by reference for
// AddSetting to fill.
bool TFramSUBINTRList::DoAddNode(Variant& NodeID)
{
    QString params;
    if (!FOnGetParams || !FOnGetParams(params))
        return false;
    const TXMLOperator query(params);
    return AddSetting(query.GetElementAttr(QString(), QStringLiteral("ztbh")).ToString(), NodeID);
}

bool TFramSUBINTRList::DoEditNode(const Variant& NodeID)
{
    bool refused = false;
    const bool saved = EditSetting(NodeID, refused);
    // A refusal counts like a save although nothing was stored, as it does in DoVerifyNode.
    return saved || refused;
}

// The node passed in is ignored: the owner's MultiSelectAction decides which settings can be
// deleted. Without that callback, with an empty selection or without the user's OK, nothing is
// sent and the result is false.
bool TFramSUBINTRList::DoDelNode(const Variant&)
{
    if (!MultiSelectAction)
        return false;
    Variant selects = Variant::Null();
    MultiSelectAction(this, selects, QStringLiteral("delete"));
    const int n = SelectionCount(selects);
    if (n == 0)
        return false;
    // Decides only the wording of the question; RunBatch gets the same selection either way.
    const bool batch = MultiSelect() && n != 1;
    const int answer = batch ? kvMsgBox(QStringLiteral("当前选择的记录有%1条可删除，请确认是否批量删除？").arg(n),
                                        QStringLiteral("批量删除"), 289)
                             : kvMsgBox(QStringLiteral("请确认是否删除当前所选的记录？"), QStringLiteral("确认删除"), 289);
    if (answer != IDOK)
        return false;
    return RunBatch(TBatch::Delete, selects, n);
}

// Runs like DoDelNode, with "undo" as the action the owner qualifies the selection for.
bool TFramSUBINTRList::DoUndoNode(const Variant&)
{
    if (!MultiSelectAction)
        return false;
    Variant selects = Variant::Null();
    MultiSelectAction(this, selects, QStringLiteral("undo"));
    const int n = SelectionCount(selects);
    if (n == 0)
        return false;
    const bool batch = MultiSelect() && n != 1;
    const int answer = batch ? kvMsgBox(QStringLiteral("当前选择的记录有%1条可撤销修改，请确认是否批量撤销？").arg(n),
                                        QStringLiteral("批量撤销"), 289)
                             : kvMsgBox(QStringLiteral("请确认是否撤销修改当前所选的记录？"), QStringLiteral("撤销修改"), 289);
    if (answer != IDOK)
        return false;
    return RunBatch(TBatch::Undo, selects, n);
}

// One setting goes to VerifySetting; several are confirmed in one question and verified by
// RunBatch without being opened one by one.
bool TFramSUBINTRList::DoVerifyNode(const Variant&)
{
    if (!MultiSelectAction)
        return false;
    Variant selects = Variant::Null();
    MultiSelectAction(this, selects, QStringLiteral("verify"));
    const int n = SelectionCount(selects);
    if (n == 0)
        return false;
    if (!MultiSelect() || n == 1) {
        // The setting the owner qualified, never another one: when the list does not hold it
        // (any more), its key as given.
        Variant node = selects[1];
        if (ADODataSet1->Active()
            && ADODataSet1->Locate(QString::fromLatin1(SubIntrKeyFields), node, TLocateOptions{})) {
            Variant listed;
            GetNodeID(listed);
            // A Null answer keeps the owner's key, so VerifySetting is never handed an empty one.
            if (!listed.IsNull())
                node = listed;
        }
        bool refused = false;
        const bool verified = VerifySetting(node, refused);
        return verified || refused;
    }
    if (kvMsgBox(QStringLiteral("当前选择的记录有%1条可复核，请确认是否批量复核通过？").arg(n), QStringLiteral("批量复核"),
                 289)
        != IDOK)
        return false;
    return RunBatch(TBatch::Verify, selects, n);
}

// The version the list held for a setting when it was last read. Null when the dataset is closed,
// a needed field is missing or the setting is not listed; RunBatch then does not take a refusal as
// a sign of change.
Variant TFramSUBINTRList::ListedVersion(const Variant& nodeID) const
{
    const RecordsetPtr rs = ADODataSet1->Active() ? ADODataSet1->Recordset() : nullptr;
    if (!rs)
        return Variant::Null();
    const int cVersion = rs->FieldIndex(QStringLiteral("L_VERSION"));
    const int cId = rs->FieldIndex(QString::fromLatin1(SubIntrField::L_ID));
    const int cBook = rs->FieldIndex(QString::fromLatin1(SubIntrField::L_ZTBH));
    if (cVersion < 0 || cId < 0 || cBook < 0)
        return Variant::Null();
    const int pos = rs->FindFirst({cId, cBook}, {KeyElement(nodeID, 0), KeyElement(nodeID, 1)}, true);
    return pos < 0 ? Variant::Null() : rs->ValueAt(pos, cVersion);
}

// Sends one message for each setting and stops at the first failure. What was done before it stays
// done: if the second of three fails, the first is changed, the third is never sent, and the
// result is true. count must come from SelectionCount, since it bounds the index into selects.
bool TFramSUBINTRList::RunBatch(TBatch kind, const Variant& selects, int count)
{
    const TSubIntrMessage& message = kind == TBatch::Delete ? SubIntrMsg::Delete
                                   : kind == TBatch::Verify ? SubIntrMsg::VerifyInList
                                                            : SubIntrMsg::Undo;
    // One parameter object serves the whole batch, so VerifyEnabled() is read once and holds for
    // all its messages.
    TSubIntrBatchParams params(kind == TBatch::Delete   ? TSubIntrBatchParams::Delete
                               : kind == TBatch::Verify ? TSubIntrBatchParams::Verify
                                                        : TSubIntrBatchParams::Undo,
                               VerifyEnabled());
    bool changed = false;
    // Starts at 1 because element 0 holds the count.
    for (int i = 1; i <= count; ++i) {
        const Variant node = selects[i];
        const Variant version = ListedVersion(node);
        QString answer;
        const QString text = SubIntrWithVersion(params.For(KeyElement(node, 0), KeyElement(node, 1)), version);
        if (SendSubIntrMessage(message, text, answer) < 0) {
            // A refusal of a message that named the version: the setting may have changed
            // meanwhile, so the list is read again to show it.
            if (!version.IsNullOrEmpty())
                changed = true;
            break;
        }
        changed = true;
    }
    return changed;
}

// With a book name the result is TA申购款计息_ztbh_bookName_[yyyy-mm-dd]. Without one the book's number
// is dropped as well, leaving TA申购款计息[yyyy-mm-dd].
QString TFramSUBINTRList::ExportFileName(const QString& ztbh, const QString& bookName, TDateTime date)
{
    const QString day = FormatDateTime(QStringLiteral("yyyy-mm-dd"), date);
    if (bookName.isEmpty())
        return QStringLiteral("TA申购款计息[") + day + u']';
    return QStringLiteral("TA申购款计息_") + ztbh + u'_' + bookName + QStringLiteral("_[") + day + u']';
}

QString TFramSUBINTRList::CurrentExportFileName()
{
    QString params;
    // The only way to an empty result, which actExcelExecute takes as the sign to stop;
    // ExportFileName always puts in its fixed text.
    if (!FOnGetParams || !FOnGetParams(params))
        return QString();
    QString ztbh, date;
    const TXMLOperator query(params);
    if (query.IsValid()) {
        ztbh = query.GetElementAttr(QString(), QStringLiteral("ztbh")).ToString();
        date = query.GetElementAttr(QString(), QStringLiteral("date")).ToString();
    }
    QString bookName;
    RecordsetPtr rows;
    // A failed or empty lookup does not stop the export: bookName stays empty and the shorter file
    // name is used.
    if (SendSubIntrMessage(SubIntrMsg::BookName, SubIntrBookNameQuery(ztbh), rows) >= 0 && rows
        && rows->RecordCount() > 0) {
        rows->MoveFirst();
        bookName = FieldText(*rows, rows->FieldIndex(QStringLiteral("vc_name")));
    }
    return ExportFileName(ztbh, bookName, kvStrToDateTime(date, 0));
}

void TFramSUBINTRList::actExcelExecute(QObject*)
{
    const QString name = CurrentExportFileName();
    if (name.isEmpty())
        return;
    // Lives on the stack with the frame as its owner, so it is gone when this method returns;
    // everything must be set before Execute().
    TRepExportExcel exporter(this);
    exporter.SetTarget(DBGridEh1);
    exporter.SetExportFileName(name);
    exporter.SetTitle(QStringLiteral("TA申购款计息"));
    exporter.WithTitle = true;
    exporter.ConfirmOverwrite = true;
    exporter.Execute();
}

#pragma once
// The interest setting ("TA申购款计息设置") as the host returns it, its workflow codes, and
// the texts of the business messages that read and change settings.

#include <QString>
#include <QStringList>
#include <memory>

#include "Recordset.h"
#include "Variant.h"

class TXMLOperator;

// Field names as the host returns them (the record set matches them without regard to case).
namespace SubIntrField {
inline constexpr char L_ID[] = "L_ID";
inline constexpr char L_ZTBH[] = "L_ZTBH";
inline constexpr char D_KSRQ[] = "D_KSRQ";
inline constexpr char D_JSRQ[] = "D_JSRQ";
inline constexpr char VC_JGID[] = "VC_JGID";
inline constexpr char VC_JGNAME[] = "VC_JGNAME";
inline constexpr char VC_JXLX[] = "VC_JXLX";
inline constexpr char L_ZHLX[] = "L_ZHLX";
inline constexpr char L_JXTS[] = "L_JXTS";
inline constexpr char L_NJXTS[] = "L_NJXTS";
inline constexpr char EN_NLL[] = "EN_NLL";
inline constexpr char VC_JFKM[] = "VC_JFKM";
inline constexpr char VC_DFKM[] = "VC_DFKM";
inline constexpr char VC_JFKMMC[] = "VC_JFKMMC";
inline constexpr char VC_DFKMMC[] = "VC_DFKMMC";
inline constexpr char VC_LLR[] = "VC_LLR";
inline constexpr char VC_FHR[] = "VC_FHR";
inline constexpr char STATE[] = "state";
inline constexpr char L_XGBZ[] = "l_xgbz";
} // namespace SubIntrField

// The list's key fields: a NodeID is [L_ID, L_ZTBH].
inline constexpr char SubIntrKeyFields[] = "L_ID;L_ZTBH";

// Workflow state of a row (field "state").
enum TSubIntrState {
    ssUnverified = 0, // 未复核
    ssVerified = 1,   // 复核: in force
    ssAdded = 2,      // 新增, awaiting verification
    ssModified = 3,   // 修改, awaiting verification
    ssDeleted = 4,    // 删除 requested, awaiting verification
    ssVoid = 5,       // 作废
};
// "未复核", "复核", "新增", "修改", "删除", "作废" in code order.
QStringList SubIntrStateTexts();
QString SubIntrStateText(int state); // "" for a code outside 0..5
inline bool SubIntrIsPending(int state) { return state == ssAdded || state == ssModified || state == ssDeleted; }

// Version flag of a row of the single-setting answer (field "l_xgbz").
enum TSubIntrVersion {
    xgLastVerified = 1,  // the verified version of a setting with a pending modification
    xgPendingAdd = 2,    // TA申购款计息－新增复核
    xgPendingModify = 3, // TA申购款计息－修改复核
    xgPendingDelete = 4, // TA申购款计息－删除复核
};
inline constexpr char SubIntrPendingFilter[] = "l_xgbz>1";
inline constexpr char SubIntrVerifiedFilter[] = "l_xgbz=1";

// Code lists of the displays and choices.
inline constexpr char SubIntrJxlxKeys[] = "1,2";
inline constexpr char SubIntrJxlxTexts[] = "申购,赎回";
inline constexpr char SubIntrZhlxKeys[] = "1,2";
inline constexpr char SubIntrZhlxTexts[] = "总清算账户,直销账户";
inline constexpr char SubIntrAllDistributors[] = "ALL";           // the general setting
inline constexpr char SubIntrAllDistributorsText[] = "<通用配置>"; // as lists show it
inline constexpr char SubIntrAllDistributorsName[] = "通用配置";   // as the save message names it

// ---- parameter texts ----

// Get_SUBINTR_List: <param ztbh=".." date="YYYYMMDD" verify="1|0"/>
QString SubIntrListQuery(const QString& ztbh, TDateTime date, bool verify);
// View_SUBINTR_Item: <Params ID=".." ztbh=".." verify=".."[ Action="View|Edit"]/>; Action only
// while verification is on.
enum class TSubIntrViewAction { View, Edit };
QString SubIntrViewParams(const Variant& id, const Variant& ztbh, bool verify, TSubIntrViewAction action);
// Verify_SUBINTR_Item / Undo_SUBINTR_Item: <Params id=".." ztbh=".."/>
QString SubIntrVerifyParams(const Variant& id, const Variant& ztbh);
QString SubIntrUndoParams(const Variant& id, const Variant& ztbh);
// Del_SUBINTR_Item: <Params verify=".." id=".." ztbh=".."/>
QString SubIntrDeleteParams(bool verify, const Variant& id, const Variant& ztbh);

// One element for a batch of deletions, verifications or undos: the first message sets
// verify (deletions only), each message replaces id and ztbh in place.
class TSubIntrBatchParams {
public:
    enum Kind { Delete, Verify, Undo };
    TSubIntrBatchParams(Kind kind, bool verify);
    ~TSubIntrBatchParams();
    TSubIntrBatchParams(const TSubIntrBatchParams&) = delete;
    TSubIntrBatchParams& operator=(const TSubIntrBatchParams&) = delete;
    QString For(const Variant& id, const Variant& ztbh);

private:
    std::unique_ptr<TXMLOperator> m_xml;
};

// Add_SUBINTR_Item / Edit_SUBINTR_Item: the save message.
struct TSubIntrSaveValues {
    int id = 0;            // L_ID; 0 when adding
    bool verify = false;
    QString ztbh;          // book number
    TDateTime begin = 0;
    bool hasEnd = false;   // false: open-ended, end=""
    TDateTime end = 0;
    QString jgid;          // distributor code, "ALL" for the general setting
    QString zhlx;          // "1" | "2"
    QString jfkm;
    QString dfkm;
    double nll = 0;        // annual rate in percent
    double jxts = 0;       // interest days
    QString jxlx;          // "1" | "2"
    double njxts = 0;      // interest days per year
    QString ztmc;          // book name as shown
    QString jgmc;          // distributor name as shown (ignored for "ALL")
    QString jxlxmc;        // "申购" | "赎回"
};
QString SubIntrSaveParams(const TSubIntrSaveValues& v);

// GetZTMC_List_Trade: <param ZTBH=".."/>
QString SubIntrBookNameQuery(const QString& ztbh);
// GetGLZT_MOM_List: <Param FundID=""/>
QString SubIntrBooksQuery();
// Account_KMList_Leaf: <param FundID=".." YWLB = "2005"/>
QString SubIntrSubjectsQuery(const QString& ztbh);
// CustForm's "Select_KM": <Params KM=".." FundID=".." LeafOnly=".." Ywlb="2005" Jdfx=".."/>
QString SubIntrSelectKMParams(const QString& code, const QString& ztbh, const QString& leafOnly,
                              const QString& jdfx);

// ---- sending ----

enum class TShowFailure { Always, WhenText };

struct TSubIntrMessage {
    const char* method;
    bool wide;          // which BussinessMethod overload
    const char* caption;
    int icon;           // kvMsgBox flags: 16 error, 48 warning
    TShowFailure show;
};

namespace SubIntrMsg {
inline constexpr TSubIntrMessage GetList{"Get_SUBINTR_List", true, "获取TA申购款计息数据错误", 16, TShowFailure::Always};
inline constexpr TSubIntrMessage View{"View_SUBINTR_Item", true, "获取TA申购款计息记录", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage Add{"Add_SUBINTR_Item", true, "新增TA申购款计息记录", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage Edit{"Edit_SUBINTR_Item", true, "修改TA申购款计息记录", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage VerifyInDialog{"Verify_SUBINTR_Item", true, "复核TA申购款计息记录", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage VerifyInList{"Verify_SUBINTR_Item", true, "复核TA申购款计息设置", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage Delete{"Del_SUBINTR_Item", true, "删除TA申购款计息条目", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage Undo{"Undo_SUBINTR_Item", true, "撤销TA申购款计息条目修改", 48, TShowFailure::WhenText};
inline constexpr TSubIntrMessage Books{"GetGLZT_MOM_List", false, "填充账套", 16, TShowFailure::Always};
inline constexpr TSubIntrMessage DistributorsInList{"Get_TAXss_List", false, "获取销售商名称错误", 16, TShowFailure::Always};
inline constexpr TSubIntrMessage DistributorsInDialog{"Get_TAXss_List", false, "填充销售商", 16, TShowFailure::Always};
inline constexpr TSubIntrMessage BookName{"GetZTMC_List_Trade", true, "获取指定账套的账套名称", 16, TShowFailure::Always};
inline constexpr TSubIntrMessage Subjects{"Account_KMList_Leaf", false, "获取会计科目信息", 48, TShowFailure::WhenText};
} // namespace SubIntrMsg

// Sends one message and, on failure, shows the host's error text under the message's
// caption with its icon (always, or only for a non-empty text). The result code; the answer
// text in answer.
int SendSubIntrMessage(const TSubIntrMessage& msg, const QString& params, QString& answer);
// The same, the answer's rows in rows (nullptr for an empty answer). An answer that is no
// readable rowset is a failure too: the reader's reason is shown under the message's caption
// with its icon (UnreadableAnswerText), and the result is SubIntrUnreadableAnswer. On every
// failure rows keeps what it held.
int SendSubIntrMessage(const TSubIntrMessage& msg, const QString& params, RecordsetPtr& rows);
inline constexpr int SubIntrUnreadableAnswer = -1;

// The version of the setting that the operator saw, added as the last attribute "version" of
// a parameter text (the save message keeps its blank before "/>"). A Null or empty version
// leaves the text as it is, for hosts whose answers carry no version.
QString SubIntrWithVersion(const QString& params, const Variant& version);

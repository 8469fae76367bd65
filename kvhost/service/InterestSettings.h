#pragma once
// The interest settings of the TA subscription and redemption monies, with the maker-checker
// workflow. States: 0 未复核, 1 复核 (in force), 2 新增, 3 修改, 4 删除 (pending), 5 作废.
// A pending modification or deletion request keeps the verified values in the setting's row
// and the pending version beside it, so withdrawing restores the setting in force.

#include <QDate>
#include <QString>

#include "AnswerTable.h"

class HostDatabase;
class OperatorDirectory;
class ReferenceData;
class ParamText;

enum SettingState { StateUnverified = 0, StateVerified = 1, StateAdded = 2, StateModified = 3,
                    StateDeleted = 4, StateVoid = 5 };

struct SettingValues {
    QDate begin;
    QDate end;          // null: open-ended
    QString jgid;       // distributor code or "ALL"
    QString jgmc;       // the service's own name of the distributor
    QString jxlx;       // "1" 申购, "2" 赎回
    int zhlx = 1;       // 1 总清算账户, 2 直销账户
    int jxts = 0;
    int njxts = 0;
    double nll = 0;
    QString jfkm;
    QString dfkm;
};

struct StoredSetting {
    int id = 0;
    int book = 0;
    int state = 0;
    SettingValues values;    // the verified (or not yet verified) row
    QString llr, fhr, llsj, fhsj;
    int pendingFlag = 0;     // 3 pending modification, 4 pending deletion, 0 none
    SettingValues pending;
    QString pendingLlr, pendingLlsj;
    int version = 0;         // of the verified (or not yet verified) row
    int pendingVersion = 0;  // of the pending version, 0 when there is none
    // What a message that names a version is compared with: the pending version's own number
    // while there is one, else the row's.
    int CurrentVersion() const { return pendingFlag ? pendingVersion : version; }
};

class InterestSettings {
public:
    InterestSettings(HostDatabase& db, OperatorDirectory& operators, ReferenceData& reference)
        : m_db(db), m_operators(operators), m_reference(reference) {}

    AnswerTable List(int op, const ParamText& p);    // Get_SUBINTR_List
    AnswerTable View(int op, const ParamText& p);    // View_SUBINTR_Item
    int Add(int op, const ParamText& p);             // Add_SUBINTR_Item: the new L_ID
    int Edit(int op, const ParamText& p);            // Edit_SUBINTR_Item
    int Verify(int op, const ParamText& p);          // Verify_SUBINTR_Item
    int Delete(int op, const ParamText& p);          // Del_SUBINTR_Item
    int Undo(int op, const ParamText& p);            // Undo_SUBINTR_Item

    // JCSZ_SUBINTSZSFFH of fund 0: 3 no verification (also when the parameter is missing),
    // 1 anyone with the right may verify, 2 nobody who edited the pending change may verify it.
    // Any other stored value is refused (BusinessError) rather than read as "off".
    int VerifyMode();

    // The refusal of a message whose version is no longer the setting's.
    static QString StaleVersionText();
    // Operator ids are stored as text; "03" and "3" are the same operator.
    static bool SameOperator(const QString& stored, int operatorId);

    static QStringList ListColumnNames();

private:
    SettingValues readValues(const ParamText& p, int book);
    void requireVerifyFlag(const ParamText& p, bool enabled);
    void checkOverlap(int book, int selfId, const SettingValues& v);
    StoredSetting load(int op, const ParamText& p, const QString& idAttr);
    void requireVersion(const ParamText& p, const StoredSetting& s);
    void requireVisibleBook(int op, int book);
    void record(int op, const QString& method, const StoredSetting* before, int id, int book);
    QString operatorName(const QString& id);

    HostDatabase& m_db;
    OperatorDirectory& m_operators;
    ReferenceData& m_reference;
};

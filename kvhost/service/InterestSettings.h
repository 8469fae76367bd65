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
    QString jgmc;       // distributor name as the operator saw it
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

    // JCSZ_SUBINTSZSFFH of fund 0: 3 no verification, 1 anyone with the right may verify,
    // 2 the last modifier may not verify his own change, others verification without condition.
    int VerifyMode();

    static QStringList ListColumnNames();

private:
    SettingValues readValues(const ParamText& p, int book);
    void requireVerifyFlag(const ParamText& p, bool enabled);
    void checkOverlap(int book, int selfId, const SettingValues& v);
    StoredSetting load(const ParamText& p, const QString& idAttr);
    void record(int op, const QString& method, const StoredSetting* before, int id, int book);
    QString operatorName(const QString& id);

    HostDatabase& m_db;
    OperatorDirectory& m_operators;
    ReferenceData& m_reference;
};

#pragma once
// The list of interest settings ("TA申购款计息设置") of one book: the list frame with the
// settings' columns and code lists, loaded with the query text its creator supplies, opening
// the edit dialog to view, add, edit and verify one setting, and sending the delete, verify
// and undo messages of a batch itself. Which settings an operation may touch is the owner's
// answer to MultiSelectAction; the list only asks.
//
// When the list's rows carry the setting's version (L_VERSION), every delete, verify and undo
// names the version the operator saw; a refusal of such a message refreshes the list, so the
// operator sees what changed.

#include <QString>
#include <functional>

#include "Base_ListFrame.h"
#include "Variant.h"
#include "ui_kvSUBINTRList.h"

class TADODataSet;
class TAction;

// Fills Params (it comes in empty) with the list's query text; false: nothing to load.
using TGetParamsEvent = std::function<bool(QString& Params)>;

class TFramSUBINTRList : public TBaseListFrame, public Ui::FramSUBINTRList {
    Q_OBJECT
    Q_PROPERTY(TAction* acExcel READ acExcel)
public:
    explicit TFramSUBINTRList(QWidget* owner = nullptr);
    ~TFramSUBINTRList() override;

    TADODataSet* ADODataSet1 = nullptr;
    TAction* actExcel = nullptr;
    TAction* actPrint = nullptr;
    TAction* acExcel() const { return actExcel; }

    // Set by the creator of the list (SHOW_SUBINTRSZ).
    void SetOnGetParams(TGetParamsEvent handler) { FOnGetParams = std::move(handler); }
    const TGetParamsEvent& OnGetParams() const { return FOnGetParams; }

    // Node events.
    void DoRefresh(TADODataSet*& ADataSet);
    bool DoOpenNode(const Variant& NodeID);
    bool DoAddNode(Variant& NodeID);
    bool DoEditNode(const Variant& NodeID);
    bool DoDelNode(const Variant& NodeID);
    bool DoVerifyNode(const Variant& NodeID);
    bool DoUndoNode(const Variant& NodeID);
    void actExcelExecute(QObject* sender);

    // "TA申购款计息_<book>_<name>_[yyyy-mm-dd]", or "TA申购款计息[yyyy-mm-dd]" without a name.
    static QString ExportFileName(const QString& ztbh, const QString& bookName, TDateTime date);
    // The export's name for the query text the owner supplies now (asks the host for the name
    // of the book); empty when the owner supplies none.
    QString CurrentExportFileName();

private:
    enum class TBatch { Delete, Verify, Undo };
    void SetupColumns();
    bool RunBatch(TBatch kind, const Variant& selects, int count);
    // The L_VERSION of the listed setting with this key, Null when the list carries none.
    Variant ListedVersion(const Variant& nodeID) const;

    TGetParamsEvent FOnGetParams;
};

#pragma once
// TBaseListFrame: the reusable list of the library. A frame with one data-aware grid that
// shows the record set its owner supplies through OnRefresh, and knows each record by its
// key (the fields of LookField), handed to the owner as a NodeID: the single key field's
// value, or an array of the key fields' values in LookField order; Null means no record.
//
// The frame adds special columns of its own (serial number, selection check box, record
// state with its modifier and verifier), colours rows by selection, alternation and
// verification state, and draws cell texts and check boxes itself. Its actions (view, add,
// edit, delete, verify, undo, cancel verification, refresh, find, close) raise node events;
// the owner does the work and answers True when the list should refresh. With
// multi-selection on, the `_Select` column and the mouse keep a list of selected NodeIDs.
// Sorting by a click on a title, the find command (conditions that remove the records that
// fail them from the shown record set), the column submenu "显示", Ctrl+C of a cell and the
// precedence of the frame's short-cuts when it is brought to the front complete it.
//
// Descendants build their columns once, in their constructor, with FindColumn and
// ApplyColumnSpec; the columns bind to fields by name when the data arrive.

#include <QWidget>
#include <functional>
#include <memory>

#include "ADODataSet.h"
#include "ActnList.h"
#include "Classes.h"
#include "Controls.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "ImgList.h"
#include "Menus.h"
#include "Variant.h"
#include "ruZevUtils.h"
#include "ui_Base_ListFrame.h"

class TSelectForm;

// One condition of the find command: the field it tests, and either the comparison with its
// value (dates compared by their digits) or, for a pick-list column, the keys whose display
// texts pass it ("0;1;").
struct TFindCondition {
    TField* Field = nullptr;
    bool PickList = false;
    bool Date = false;
    QString Value;
    QString Code;
    QString Keys;
};

enum TVerifyMode { vmUndo, vmUnVerify };
using TVerifyModes = TEnumSet<TVerifyMode>;

// The owner's data supplier: receives the data set shown (possibly nullptr) and leaves in
// it an open data set with the list (the same one re-opened or another).
using TRefreshEvent = std::function<void(TADODataSet*& ADataSet)>;
// May set NodeID to the new record's key.
using TAddNodeEvent = std::function<bool(Variant& NodeID)>;
using TEditNodeEvent = std::function<bool(const Variant& NodeID)>;
using TCanSelectEvent = std::function<void(const Variant& NodeID, bool& CanSelect)>;
// ASelects: Null, or [n, NodeID 1, …, NodeID n]; act: "delete", "verify", "undo", "edit".
using TMultiSelectAction = std::function<void(QObject* Sender, Variant& ASelects, const QString& act)>;

class TBaseListFrame : public QWidget, public Ui::BaseListFrame {
    Q_OBJECT
    Q_PROPERTY(QString ID READ ID WRITE SetID)
    Q_PROPERTY(bool SortEnabled READ SortEnabled WRITE SetSortEnabled)
    Q_PROPERTY(bool FindEnabled READ FindEnabled WRITE SetFindEnabled)
    Q_PROPERTY(bool ColVisibility READ ColVisibility WRITE SetColVisibility)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool MultiSelectEx READ MultiSelectEx WRITE SetMultiSelectEx)
    Q_PROPERTY(QString LookField READ LookField WRITE SetLookField)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled WRITE SetVerifyEnabled)
    Q_PROPERTY(bool bShowSerialNO READ bShowSerialNO WRITE SetbShowSerialNO)

public:
    explicit TBaseListFrame(QWidget* parent = nullptr);
    ~TBaseListFrame() override;

    // --- components (DBGridEh1 comes from the form description) ---
    TDataSource* dsData;
    TPopupMenu* PopupMenu1;
    TActionList* ActionList1;
    TImageList* ImageList;
    TAction* acAdd;
    TAction* acOpen;
    TAction* acEdit;
    TAction* acDel;
    TAction* acUndo;
    TAction* acVerify;
    TAction* acUnVerify;
    TAction* acRefresh;
    TAction* acFind;
    TAction* acClose;
    TMenuItem* NacOpen;
    TMenuItem* NacVerify;
    TMenuItem* Nac_Sep1;
    TMenuItem* NacAdd;
    TMenuItem* NacEdit;
    TMenuItem* NacDel;
    TMenuItem* NacUndo;
    TMenuItem* Nac_SepCheck;
    TMenuItem* NacUnVerify;
    TMenuItem* Nac_Sep2;
    TMenuItem* NacRefresh;
    TMenuItem* NacFind;

    // --- published properties ---
    QString ID() const { return m_id; }
    void SetID(const QString& id) { m_id = id; }
    bool SortEnabled() const { return m_sortEnabled; }
    void SetSortEnabled(bool on);
    bool FindEnabled() const { return bool(acFind->OnExecute); }
    void SetFindEnabled(bool on);
    bool ColVisibility() const { return m_colVisibility; }
    void SetColVisibility(bool on);
    bool MultiSelect() const { return SelectedList != nullptr; }
    virtual void SetMultiSelect(bool on);
    bool MultiSelectEx() const { return m_multiSelectEx; }
    void SetMultiSelectEx(bool on) { m_multiSelectEx = on; }
    QString LookField() const { return m_lookField; }
    void SetLookField(const QString& fields);
    bool VerifyEnabled() const { return m_verifyEnabled; }
    virtual void SetVerifyEnabled(bool on);
    TVerifyModes VerifyModes() const { return m_verifyModes; }
    virtual void SetVerifyModes(TVerifyModes modes);
    bool bShowSerialNO() const { return m_showSerialNO; }
    void SetbShowSerialNO(bool on);

    // --- events ---
    TCanSelectEvent OnCanSelect;
    TMultiSelectAction MultiSelectAction;
    TRefreshEvent OnRefresh;
    TAddNodeEvent OnAddNode;
    TEditNodeEvent OnEditNode;
    TEditNodeEvent OnDelNode;
    TEditNodeEvent OnVerifyNode;
    TEditNodeEvent OnUndoNode;
    TEditNodeEvent OnUnVerifyNode;
    // Assigning a handler shows the view action, its separator, and makes "查看" the default
    // (double-click) item.
    const TEditNodeEvent& OnOpenNode() const { return m_onOpenNode; }
    void SetOnOpenNode(TEditNodeEvent handler);

    // --- columns ---
    // The first column of that field (ignoring case); with create, a new column appended
    // with that field and a centred title when there is none.
    TColumnEh* FindColumn(const QString& fieldName, bool create);
    // Applies a column text (see ColumnSpec.h); nothing for nullptr or "".
    void ApplyColumnSpec(TColumnEh* column, const QString& spec);

    // --- records ---
    // The current record's NodeID (the painted row's while the grid paints); Null when the
    // data set is missing, closed or empty, or LookField is empty. Never raises for those.
    void GetNodeID(Variant& NodeID);
    Variant NodeID();
    // Re-fetches the data through OnRefresh and positions on the NodeID (Null: the record
    // that was current), else on the row number it had, lowered to the new count.
    virtual void RefreshData(const Variant& NodeID);
    void RefreshList();
    // Whether key values are read from the record set (BCD keys of more than four decimals,
    // hidden key columns); recomputed after each refresh.
    bool KeysFromRecordset() const { return m_keysFromRecordset; }

    // --- multi-selection ---
    // Present exactly while multi-selection is on: the selected NodeIDs in the order selected.
    std::unique_ptr<TVariantList> SelectedList;
    int AnchorRecNo() const { return m_anchorRecNo; }
    // Drops selected NodeIDs that are no longer in the list or that OnCanSelect now refuses.
    void PruneSelection();
    // Selects every record OnCanSelect allows, or none when some are selected (the `_Select`
    // title click).
    void SelectAllOrNone();

    // --- sorting and finding ---
    // Sorts the grid's ADO data set on the field, reversing the direction on the sorted column.
    static void SortGridByField(TDBGridEh* grid, const QString& fieldName);
    // Condition codes 0 "等于" … 7 "小于", 99 (or any other) none.
    static bool MatchCondition(const QString& value, const QString& compared, bool stripDashes,
                               const QString& code);
    // "k1;k2;" of the key-list entries whose pick-list texts pass the condition.
    static QString MatchPickListKeys(const TColumnEh* column, const QString& value, const QString& code);
    // Runs the find command: the conditions dialog, then removal of the records that fail.
    void acFindExecute(QObject* sender);
    // The filtering step: removes from the data set every record that fails one of the
    // conditions (all must pass), in one step, and stands on the first record. The wait window
    // shows meanwhile and closes on every way out; the controls come back the same way.
    static void ApplyFindConditions(TADODataSet* ds, const std::vector<TFindCondition>& conditions);
    // The dialog the find command has open (tests), else nullptr.
    TSelectForm* FindDialog() const { return m_findDialog; }

    // --- column menu, copy, front ---
    // The item at a "|" path of captions (created with create), its click handler set.
    static TMenuItem* FindMenuItem(TPopupMenu* menu, const QString& path, bool create, const TNotifyEvent& onClick);
    // Brought to the front: takes the focus and gives this frame's short-cuts precedence on its form.
    virtual void SetZOrder(bool topMost);
    void BringToFront() { SetZOrder(true); }

    // --- handlers of the form description ---
    void GridListDblClick(QObject* sender);
    void DBGridEh1GetCellParams(QObject* sender, TColumnEh* column, TFont& font, TColor& background,
                                TGridDrawState state);
    void DBGridEh1DrawColumnCell(QObject* sender, const TRect& rect, int dataCol, TColumnEh* column,
                                 TGridDrawState state);
    void DBGridEh1KeyDown(QObject* sender, quint16& key, TShiftState shift);
    void GridMouseDown(QObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void GridTitleClick(TColumnEh* column);
    void GridTitleBtnClick(QObject* sender, int aCol, TColumnEh* column);
    void GridPopupMenuPopup(QObject* sender);
    void ColumnMenuItemClick(QObject* sender);
    void SelectColumnGetCellParams(TColumnEh* sender, bool editMode, TColCellParamsEh& params);

    void acAddExecute(QObject* sender);
    void acOpenExecute(QObject* sender);
    void acEditExecute(QObject* sender);
    void acDelExecute(QObject* sender);
    void acUndoExecute(QObject* sender);
    void acVerifyExecute(QObject* sender);
    void acUnVerifyExecute(QObject* sender);
    void acRefreshExecute(QObject* sender);
    void acCloseExecute(QObject* sender);
    void acSelectUpdate(QObject* sender);
    void acFindUpdate(QObject* sender);

protected:
    // The data set shown, when it is open and not empty.
    TADODataSet* OpenDataSet() const;
    TADODataSet* DataSet() const { return dsData->DataSet(); }
    bool CheckKeysFromRecordset();
    // The NodeID of the current record (the data set's active record).
    Variant ReadKeyValues(TADODataSet* ds);
    // The NodeIDs of the records between two view positions (0-based, both included).
    void AppendRange(TADODataSet* ds, int from, int to);
    // The NodeID an action acts on (Null: none).
    Variant ActedOnNodeID(bool firstSelectedOrCurrent);
    bool CanSelect(const Variant& NodeID);
    void ToggleSelected(const Variant& NodeID);
    void ActivateMenuItem(TMenuItem* item, TAction* fallback);

private:
    void CreateActions();
    void CreateMenu();
    void AddVerifyColumns();
    void RemoveVerifyColumns();
    // Widens the column (never narrows it) so that the texts and its title show whole.
    void FitColumnToTexts(TColumnEh* column, const QStringList& texts);
    void ApplyVerifyVisibility();
    void IncFrozen();
    void DecFrozen();
    int SelectColumnPosition();
    int StateColumnPosition();
    void FreeColumn(const QString& fieldName);
    void LoadColors();

    QString m_id;
    bool m_sortEnabled = false;
    bool m_colVisibility = false;
    bool m_multiSelectEx = false;
    QString m_lookField;
    QStringList FKeyFields;
    bool m_keysFromRecordset = false;
    bool m_verifyEnabled = false;
    TVerifyModes m_verifyModes{vmUnVerify};
    bool m_showSerialNO = false;
    int m_anchorRecNo = -1;
    TNotifyEvent FSavedOnPopup;
    bool m_popupHooked = false;
    TEditNodeEvent m_onOpenNode;
    TColCellParamsEh FCellParams;
    // The find command's entries: the grid column index of each offered field.
    QList<int> m_findColumns;
    TSelectForm* m_findDialog = nullptr;
    // Row colours of the shared settings block, read when the grid paints.
    TColor m_rowColor = clWindow;
    TColor m_evenRowColor = clWindow;
    TColor m_selectedColor = clWindow;
    TColor m_unverifiedColor = clRed;
};

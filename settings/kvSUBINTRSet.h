#pragma once
// The main settings window ("TA申购款计息设置"): tool bar, book picker and interest date on top,
// the settings list filling the rest, the colour legend at the bottom. It reads the
// verification mode, builds the list's query, and decides by the rights and state rules which
// list commands are enabled and which settings a delete, verify or undo may touch. The category
// tree on the left stays hidden: it only drives the creation of the list.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "Forms.h"
#include "ImgList.h"
#include "Recordset.h"
#include "TreeView.h"
#include "Variant.h"
#include "kvSUBINTR.h"
#include "ui_kvSUBINTRSet.h"

class TAction;
class TBaseListFrame;
class TImageList;
class TRepExportExcel;
class TRepPrintAction;

// A routine with the parameters of SHOW_SUBINTRSZ that creates the list of a category.
using TCreateFrameFunc = QWidget* (*)(QWidget* AOwner, int AValue, TGetParamsCode ACode, void* AData);

// The creator behind SHOW_SUBINTRSZ: the settings list inside AOwner (its parent, filled), with
// an empty component name and the query supplier ACode(AData, &params). Its delete, verify and
// undo follow the settings window's rights and state rules until its owner sets its own.
QWidget* CreateSUBINTRListFrame(QWidget* AOwner, int AValue, TGetParamsCode ACode, void* AData);

// The verification mode: the system parameter JCSZ_SUBINTSZSFFH, 3 when it is not a number.
int ReadVerifyMode();

// A node of the category tree: a folder (no creator) or a category with the creator of its list.
class TYwlbNode : public TTreeNode {
public:
    int FBizType = 0;
    TCreateFrameFunc FCreateFrame = nullptr;
    QPointer<TBaseListFrame> FFrame; // nil until the node is first selected
};

// What the rights and state rules judge of one setting.
struct TSettingFacts {
    int Rights = 0;                 // 1 maintain (add, edit, undo), 2 delete, 4 verify
    Variant State = Variant::Null(); // the row's "state"; Null when missing
    Variant Modifier = Variant::Null(); // the row's VC_LLR; Null when missing
    bool HasModifierField = false;  // the list has a VC_LLR field at all
};

// Whether a setting qualifies for act ("edit", "delete", "verify", "undo"; any other word never)
// with verification on or off (verifyEnabled), the verification mode and the operator's id as
// text. A voided setting (state 5) is never withdrawn, with or without multi-selection.
bool SettingQualifies(const QString& act, const TSettingFacts& facts, bool verifyEnabled, int verifyParam,
                      const QString& me);

// The rights and state rules applied to a list's rows: the settings of the current record
// (multi-selection off) or of the selection that act may touch, as Null or [n, NodeID1, ...].
// The rights of a row are RightsOf(its L_ZTBH), or FormRights() when the list has no book.
class TSettingSelector {
public:
    std::function<int(const QString& book)> RightsOf;
    std::function<int()> FormRights;
    Variant Select(TBaseListFrame* frame, const QString& act, int verifyParam);

private:
    // The read-only copy of the list's rows that the multi-selection rules search: kept while
    // the list shows the same rows, so its key index is built once and not at every idle update.
    RecordsetPtr FSource;
    RecordsetPtr FCopy;
};

class TFrmSUBINTRSet : public TForm, public IModuleWindow, public Ui::FrmSUBINTRSet {
    Q_OBJECT
    Q_INTERFACES(IModuleWindow)
    // Read by name by the edit dialog from the host's active child window.
    Q_PROPERTY(bool IsVerifyEnabled READ IsVerifyEnabled)
public:
    explicit TFrmSUBINTRSet(QWidget* owner = nullptr);
    ~TFrmSUBINTRSet() override;

    bool IsVerifyEnabled() const { return FVerifyParam != 3; }
    int VerifyParam() const { return FVerifyParam; }

    // IModuleWindow
    QObject* GetModuleObject() override { return nullptr; }
    void RebuildTree() override { BuildTree(); }

    // Handlers of the form description.
    void FormCreate(QObject* sender);
    void FormShow(QObject* sender);
    void cbztbhChange(QObject* sender);
    void ParamEdtChange(QObject* sender);
    void tvYwlbChange(QObject* sender, TTreeNode* node);
    void tvYwlbChanging(QObject* sender, TTreeNode* node, bool& allowChange);
    void tvYwlbCollapsing(QObject* sender, TTreeNode* node, bool& allowCollapse);
    void acOpenUpdate(QObject* sender);
    void acAddUpdate(QObject* sender);
    void acEditUpdate(QObject* sender);
    void acDelUpdate(QObject* sender);
    void acVerifyUpdate(QObject* sender);
    void acUndoUpdate(QObject* sender);
    void acOutputUpdate(QObject* sender);

    // The book preset message (0x063A): with wParam 9999 the picker chooses book lParam.
    static constexpr unsigned WMSelectBookMessage = 0x063A;
    Q_INVOKABLE void WMSelectBook(qintptr wParam, qintptr lParam);

    void BuildTree();
    void AddCategory(const QString& path, const QString& caption, int bizType, TCreateFrameFunc creator);
    TYwlbNode* FindOrAddFolder(const QString& caption, TYwlbNode* parent);

    // The list's query (book, interest date, verification flag); false without a chosen book.
    bool GetListParams(QString& params);
    // The settings that act may touch: Null, or [n, NodeID1, ..., NodeIDn].
    void FrameSelectAction(QObject* sender, Variant& selects, const QString& act);

    // The frame of the selected node, nullptr when none.
    TBaseListFrame* CurrentFrame() const;
    TRepPrintAction* PrintAction() const { return FPrintAction; }
    TRepExportExcel* ExportAction() const { return FExportAction; }

private:
    void ApplyVerifyLayout();
    void WireFrame(TBaseListFrame* frame);
    void ShowFrame(TYwlbNode* node);
    static bool getParams(void* data, QString* params);

    int FVerifyParam = 3;
    TRepPrintAction* FPrintAction = nullptr;
    TRepExportExcel* FExportAction = nullptr;
    TImageList* ImageList = nullptr;
    TImageList* ilTreeView = nullptr;
    TYwlbNode* FFirstLeaf = nullptr;
    bool FDestroying = false;
    QList<QPointer<TBaseListFrame>> FRetiredFrames;
    TSettingSelector FSelector;
};

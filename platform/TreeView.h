#pragma once
// Tree view with nodes of the caller's own class. A node belongs to the tree it was added to
// (Clear and the tree's end free it). Changing the selected node asks OnChanging first (the
// answer may refuse it) and reports the new node through OnChange, whether the mouse, the keys or
// code chose it; a collapse is asked of OnCollapsing first. Between BeginUpdate and EndUpdate
// nothing is reported and the view is not redrawn.

#include <QTreeWidget>
#include <functional>

#include "Classes.h"
#include "ExtCtrls.h"

class TImageList;
class TTreeView;

class TTreeNode : public QTreeWidgetItem {
public:
    TTreeNode();
    ~TTreeNode() override;

    QString Text() const { return text(0); }
    void SetText(const QString& text) { setText(0, text); }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int index);

    TTreeNode* Parent() const;
    int Count() const { return childCount(); }
    TTreeNode* Item(int index) const;
    TTreeView* TreeView() const;
    bool Selected() const;

private:
    friend class TTreeView;
    void showImage();

    int m_imageIndex = -1;
    int m_selectedIndex = -1;
};

class TTreeView : public QTreeWidget {
    Q_OBJECT
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool ShowRoot READ ShowRoot WRITE SetShowRoot)
public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign align) { SetControlAlign(this, align); }
    int Indent() const { return indentation(); }
    void SetIndent(int indent) { setIndentation(indent); }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Lines (and expand marks) for the nodes at the top level.
    bool ShowRoot() const { return rootIsDecorated(); }
    void SetShowRoot(bool show) { setRootIsDecorated(show); }

    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

    // Nodes: added as the last child of parent (nullptr: at the top level); the tree owns them.
    TTreeNode* AddNode(TTreeNode* node, TTreeNode* parent, const QString& text);
    void Clear();
    // All nodes, depth first in display order.
    int NodeCount() const;
    TTreeNode* NodeAt(int absoluteIndex) const;
    int TopCount() const { return topLevelItemCount(); }
    TTreeNode* TopItem(int index) const;

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }
    void FullExpand();
    // Collapses when OnCollapsing allows it; false when refused.
    bool Collapse(TTreeNode* node);

    TTreeNode* Selected() const;
    // Selects node (nullptr: none) when OnChanging allows it; false when refused.
    bool SetSelected(TTreeNode* node);

    std::function<void(QObject* sender, TTreeNode* node)> OnChange;
    std::function<void(QObject* sender, TTreeNode* node, bool& allowChange)> OnChanging;
    std::function<void(QObject* sender, TTreeNode* node, bool& allowCollapse)> OnCollapsing;

private:
    friend class TTreeNode;
    class Selection;
    bool askChanging(TTreeNode* node);
    void changed(TTreeNode* node);

    TImageList* m_images = nullptr;
    bool m_readOnly = false;
    int m_updateCount = 0;
};

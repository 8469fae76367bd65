/*
 * Adds veto and change events to a QTreeWidget whose items are TTreeNode. A request to change the
 * current node passes through the private selection model, which consults askChanging; once the
 * change is made, the currentChanged connection refreshes the icons of the old and the new node
 * and hands the new one to changed. Both paths share m_updateCount: while it is above zero,
 * askChanging agrees without asking and changed stays silent.
 */
#include "TreeView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include "ActnList.h"
#include "ImgList.h"

// Changes of the current node go through here, so that OnChanging can refuse them whatever
// chose the node (mouse, keys, code).
class TTreeView::Selection : public QItemSelectionModel {
public:
    Selection(TTreeView* tree) : QItemSelectionModel(tree->model(), tree), m_tree(tree) {}

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Setting the same index again asks nothing. An invalid index reaches OnChanging as a null
        // node, meaning that no node is to be current.
        if (index != currentIndex() && !m_tree->askChanging(nodeOf(index)))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (allowed(index))
            QItemSelectionModel::select(index, command);
    }
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (selection.isEmpty() || allowed(selection.indexes().value(0)))
            QItemSelectionModel::select(selection, command);
    }

private:
    // A selection only follows the current node (which OnChanging already allowed).
    bool allowed(const QModelIndex& index) const
    {
        // After a refused change the view may still ask to select the clicked row. currentIndex()
        // is then still the old node, so the request is dropped and highlight and current node
        // stay together. An invalid index names no node and passes.
        return !index.isValid() || index.siblingAtColumn(0) == currentIndex().siblingAtColumn(0);
    }
    TTreeNode* nodeOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<TTreeNode*>(m_tree->itemFromIndex(index)) : nullptr;
    }
    TTreeView* m_tree;
};

TTreeNode::TTreeNode() = default;
TTreeNode::~TTreeNode() = default;

void TTreeNode::SetImageIndex(int index)
{
    m_imageIndex = index;
    showImage();
}

void TTreeNode::SetSelectedIndex(int index)
{
    m_selectedIndex = index;
    showImage();
}

// The casts here are unchecked, so an item that is not a TTreeNode must not be put into the tree.
TTreeNode* TTreeNode::Parent() const { return static_cast<TTreeNode*>(parent()); }
TTreeNode* TTreeNode::Item(int index) const { return static_cast<TTreeNode*>(child(index)); }
TTreeView* TTreeNode::TreeView() const { return static_cast<TTreeView*>(treeWidget()); }
bool TTreeNode::Selected() const { return TreeView() && TreeView()->currentItem() == this; }

// Does nothing for a node outside a tree or without an image list, so indexes may be set before
// AddNode, which calls this again after the insertion.
void TTreeNode::showImage()
{
    TTreeView* tree = TreeView();
    if (!tree || !tree->Images())
        return;
    const int index = Selected() ? m_selectedIndex : m_imageIndex;
    setIcon(0, tree->Images()->GetIcon(index));
}

TTreeView::TTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    QItemSelectionModel* previous = selectionModel();
    auto* selection = new Selection(this);
    setSelectionModel(selection);
    // setSelectionModel does not delete the model it replaces, so that is done here, once the view
    // no longer uses it.
    delete previous;
    // (The widget's own current-item signal stays with the model it was made with.)
    connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& now, const QModelIndex& before) {
        // The current index has already moved when this runs, so Selected() is false for the old
        // node. Icons are refreshed during an update too; only OnChange is held back.
        if (auto* node = static_cast<TTreeNode*>(itemFromIndex(before)))
            node->showImage();
        auto* current = static_cast<TTreeNode*>(itemFromIndex(now));
        if (current)
            current->showImage();
        changed(current);
    });
    // A collapse that OnCollapsing refuses is taken back at once.
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        auto* node = static_cast<TTreeNode*>(itemFromIndex(index));
        bool allow = true;
        if (node && OnCollapsing && !Updating())
            OnCollapsing(this, node, allow);
        if (!allow)
            expand(index);
    });
}

TTreeView::~TTreeView()
{
    // Nodes die with the view; their removal is no change anybody is told about.
    m_updateCount = 1;
    QTreeWidget::clear();
}

void TTreeView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

void TTreeView::SetImages(TImageList* images)
{
    m_images = images;
    if (images)
        setIconSize(QSize(images->Width(), images->Height()));
    for (int i = 0; i < NodeCount(); ++i)
        NodeAt(i)->showImage();
}

TTreeNode* TTreeView::AddNode(TTreeNode* node, TTreeNode* parent, const QString& text)
{
    node->SetText(text);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    node->showImage();
    return node;
}

void TTreeView::Clear()
{
    BeginUpdate();
    QTreeWidget::clear();
    EndUpdate();
}

namespace {
// Appends a node before its children: for A with child B, followed by C at the top level, NodeAt
// gives A for 0, B for 1 and C for 2.
void collect(QTreeWidgetItem* item, QList<TTreeNode*>& out)
{
    out.append(static_cast<TTreeNode*>(item));
    for (int i = 0; i < item->childCount(); ++i)
        collect(item->child(i), out);
}
} // namespace

int TTreeView::NodeCount() const
{
    QList<TTreeNode*> all;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), all);
    return int(all.size());
}

TTreeNode* TTreeView::NodeAt(int absoluteIndex) const
{
    QList<TTreeNode*> all;
    for (int i = 0; i < topLevelItemCount(); ++i)
        collect(topLevelItem(i), all);
    return absoluteIndex >= 0 && absoluteIndex < all.size() ? all[absoluteIndex] : nullptr;
}

TTreeNode* TTreeView::TopItem(int index) const { return static_cast<TTreeNode*>(topLevelItem(index)); }

void TTreeView::BeginUpdate()
{
    // Calls nest: only the outermost pair switches redrawing, and an EndUpdate without a
    // BeginUpdate is ignored.
    if (m_updateCount++ == 0)
        setUpdatesEnabled(false);
}

void TTreeView::EndUpdate()
{
    if (m_updateCount > 0 && --m_updateCount == 0)
        setUpdatesEnabled(true);
}

void TTreeView::FullExpand() { expandAll(); }

bool TTreeView::Collapse(TTreeNode* node)
{
    if (!node)
        return false;
    bool allow = true;
    if (OnCollapsing)
        OnCollapsing(this, node, allow);
    if (!allow)
        return false;
    node->setExpanded(false);
    return true;
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

bool TTreeView::SetSelected(TTreeNode* node)
{
    if (node == Selected())
        return true;
    // The selection model asks OnChanging.
    setCurrentItem(node);
    // setCurrentItem reports no refusal, so the result is read from whether the node really became
    // current.
    return Selected() == node;
}

bool TTreeView::askChanging(TTreeNode* node)
{
    bool allow = true;
    if (OnChanging && !Updating())
        OnChanging(this, node, allow);
    return allow;
}

void TTreeView::changed(TTreeNode* node)
{
    if (Updating())
        return;
    if (OnChange)
        CallEventHandler([&] { OnChange(this, node); });
}

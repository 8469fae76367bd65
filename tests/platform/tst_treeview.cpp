// The tree view: OnChanging may refuse a node whether code, the mouse or the keys choose it;
// OnChange reports each accepted change once; a refused collapse is taken back; nodes of the
// caller's class keep their data.
#include <QTest>

#include "ImgList.h"
#include "TestMain.h"
#include "TreeView.h"

namespace {
struct TaggedNode : TTreeNode {
    int tag = 0;
};
} // namespace

class tst_TreeView : public QObject {
    Q_OBJECT
private slots:
    void changingMayRefuseEveryWayIn();
    void refusedCollapseIsTakenBack();
    void updatesReportNothing();
};

void tst_TreeView::changingMayRefuseEveryWayIn()
{
    TTreeView tree;
    auto* folder = static_cast<TaggedNode*>(tree.AddNode(new TaggedNode, nullptr, "文件夹"));
    auto* leaf = static_cast<TaggedNode*>(tree.AddNode(new TaggedNode, folder, "叶"));
    auto* other = static_cast<TaggedNode*>(tree.AddNode(new TaggedNode, nullptr, "另一叶"));
    leaf->tag = 1;
    other->tag = 2;
    QList<TTreeNode*> changes;
    tree.OnChanging = [](QObject*, TTreeNode* node, bool& allow) { allow = static_cast<TaggedNode*>(node)->tag != 0; };
    tree.OnChange = [&](QObject*, TTreeNode* node) { changes.append(node); };
    tree.FullExpand();
    tree.resize(200, 200);
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));

    QVERIFY(!tree.SetSelected(folder));
    QCOMPARE(tree.Selected(), nullptr);
    QVERIFY(tree.SetSelected(leaf));
    QCOMPARE(changes, QList<TTreeNode*>{leaf});
    QVERIFY(leaf->Selected());

    // The mouse on the folder changes nothing; on the other leaf it selects it.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(folder).center());
    QCOMPARE(tree.Selected(), leaf);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(other).center());
    QCOMPARE(tree.Selected(), other);
    // Keys: up twice passes the leaf and stops before the folder.
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Up);
    QCOMPARE(tree.Selected(), leaf);
    QTest::keyClick(&tree, Qt::Key_Up);
    QCOMPARE(tree.Selected(), leaf);
    QCOMPARE(changes, (QList<TTreeNode*>{leaf, other, leaf}));
    QCOMPARE(tree.selectedItems(), QList<QTreeWidgetItem*>{leaf});
}

void tst_TreeView::refusedCollapseIsTakenBack()
{
    TTreeView tree;
    TTreeNode* folder = tree.AddNode(new TTreeNode, nullptr, "文件夹");
    tree.AddNode(new TTreeNode, folder, "叶");
    tree.FullExpand();
    tree.OnCollapsing = [](QObject*, TTreeNode*, bool& allow) { allow = false; };
    QVERIFY(!tree.Collapse(folder));
    QVERIFY(folder->isExpanded());
    tree.collapseItem(folder); // as the expand mark or the left key would
    QVERIFY(folder->isExpanded());
}

void tst_TreeView::updatesReportNothing()
{
    TTreeView tree;
    TImageList images(20, 20);
    QPixmap red(20, 20), blue(20, 20);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    images.Add(red);
    images.Add(blue);
    tree.SetImages(&images);
    int changes = 0;
    tree.OnChange = [&](QObject*, TTreeNode*) { ++changes; };
    TTreeNode* node = tree.AddNode(new TTreeNode, nullptr, "叶");
    node->SetImageIndex(0);
    node->SetSelectedIndex(1);
    QVERIFY(tree.SetSelected(node));
    QCOMPARE(changes, 1);
    QCOMPARE(node->icon(0).pixmap(20, 20).toImage().pixelColor(5, 5), QColor(Qt::blue));
    tree.BeginUpdate();
    tree.Clear();
    QCOMPARE(tree.NodeCount(), 0);
    tree.EndUpdate();
    QCOMPARE(changes, 1);
}

KV_TEST_MAIN(tst_TreeView)
#include "tst_treeview.moc"

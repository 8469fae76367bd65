// Actions, action lists, menu items, popup menus and tool buttons: idle updates, short-cut
// dispatch over a form's lists in order, controls that follow their actions, the clipboard
// and the hourglass cursor.

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "ActnList.h"
#include "Clipbrd.h"
#include "ComCtrls.h"
#include "DataSource.h"
#include "Forms.h"
#include "ImgList.h"
#include "Menus.h"
#include "RowsetBuilder.h"
#include "Screen.h"

namespace {

// Lets the event loop wait once, so the idle hook runs as it does between the operator's inputs.
void RunIdle()
{
    QEventLoop loop;
    // The timer is what ends the loop. Until it fires the loop has to wait for events, and that
    // wait is the moment at which idle work runs.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// A frame on a form with one action list and one action of the given short-cut.
struct Frame {
    QWidget* widget;
    TActionList* list;
    TAction* action;
    int runs = 0;
    // Builds the list on a child widget of the form. Lists on one form are asked in the order of
    // their creation, so the Frame declared first is first in line.
    Frame(QWidget* form, TShortCut shortCut)
    {
        widget = new QWidget(form);
        list = new TActionList(widget);
        action = new TAction(widget);
        action->SetActionList(list);
        action->SetShortCut(shortCut);
        // The handler keeps the address of this Frame, so a Frame must not be copied or moved
        // while its action can still run.
        action->OnExecute = [this](QObject*) { ++runs; };
    }
};

} // namespace

class TestActions : public QObject {
    Q_OBJECT
private slots:
    void shortCutTexts_data();
    void shortCutTexts();
    void executeRunsUpdateFirst();
    void idleUpdatesVisibleUnblockedForms();
    void shortCutsGoToTheFrontList();
    void disabledActionLeavesTheShortCutToTheNextList();
    void textBoxKeepsItsEditingKeys();
    void popupItemShortCutWinsWhileFocusInItsControl();
    void menuItemsFollowTheirAction();
    void popupShowsDefaultBoldAndRunsTheChosenItem();
    void toolButtonFollowsItsAction();
    void clipboardAndHourGlass();
    void disabledControlsNest();
};

void TestActions::shortCutTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("Insert") << 45 << "Ins";
    QTest::newRow("Enter") << 13 << "Enter";
    QTest::newRow("Delete") << 46 << "Del";
    QTest::newRow("F5") << 116 << "F5";
    QTest::newRow("F2") << 113 << "F2";
    // A short-cut is the key code plus its modifier bits: 16384 for Ctrl plus 70 for F gives
    // 16454.
    QTest::newRow("Ctrl+F") << 16454 << "Ctrl+F";
    QTest::newRow("Shift+Ctrl+Del") << (scShift | scCtrl | VK_DELETE) << "Shift+Ctrl+Del";
}

void TestActions::shortCutTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(ShortCutToText(code), text);
    // Converts back from the lower-case text, which checks the round trip and also that reading a
    // short-cut ignores case.
    QCOMPARE(TextToShortCut(text.toLower()), code);
}

void TestActions::executeRunsUpdateFirst()
{
    // An update that disables the action stops its command; without handlers it disables itself.
    TAction a;
    int runs = 0;
    bool allow = false;
    a.OnExecute = [&](QObject*) { ++runs; };
    a.OnUpdate = [&](QObject* s) { static_cast<TAction*>(s)->SetEnabled(allow); };
    // Execute calls OnUpdate first, which disables the action; it then returns false without
    // running the command.
    QVERIFY(!a.Execute());
    QCOMPARE(runs, 0);
    allow = true;
    // The action is still disabled from the call before. It runs because Execute asks OnUpdate
    // again before it looks at the enabled state.
    QVERIFY(a.Execute());
    QCOMPARE(runs, 1);

    TAction bare;
    QVERIFY(bare.Enabled());
    bare.Update();
    QVERIFY(!bare.Enabled());
}

void TestActions::idleUpdatesVisibleUnblockedForms()
{
    TForm shown;
    TForm hidden;
    Frame a(&shown, scNone), b(&hidden, scNone);
    int updA = 0, updB = 0;
    a.action->OnUpdate = [&](QObject*) { ++updA; };
    b.action->OnUpdate = [&](QObject*) { ++updB; };
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    RunIdle();
    QVERIFY(updA > 0);
    QCOMPARE(updB, 0);

    // While a modal dialog runs, the window behind it is not updated.
    TForm modal;
    // -1 cannot result from a normal count, so the final check also fails if the callback never
    // ran.
    int during = -1;
    // ShowModal blocks, so the measurement is queued beforehand and runs inside the dialog's own
    // event loop.
    QTimer::singleShot(0, &modal, [&] {
        // The count is taken again here, because the form may have been updated further before the
        // dialog opened.
        const int before = updA;
        RunIdle();
        during = updA - before;
        modal.setModalResult(mrCancel);
    });
    modal.ShowModal();
    QCOMPARE(during, 0);
}

void TestActions::shortCutsGoToTheFrontList()
{
    TForm form;
    Frame first(&form, VK_F5), second(&form, VK_F5);
    auto* edit = new QLineEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // Both lists hold F5 and the focus is in neither frame, so the list created first receives the
    // key.
    QTest::keyClick(edit, Qt::Key_F5);
    QCOMPARE(first.runs, 1);
    QCOMPARE(second.runs, 0);

    second.list->MoveToFront();
    QTest::keyClick(edit, Qt::Key_F5);
    QCOMPARE(first.runs, 1);
    QCOMPARE(second.runs, 1);

    // Another key with no action reaches the edit.
    QTest::keyClicks(edit, "ab");
    QCOMPARE(edit->text(), QString("ab"));
}

void TestActions::textBoxKeepsItsEditingKeys()
{
    // Delete, Backspace and Ctrl+C typed in a text box edit the text, though the form has
    // actions with those short-cuts; the same keys elsewhere on the form run the actions.
    TForm form;
    // The first three short-cuts are editing keys of a text box; F5 is not, so it must reach its
    // action even while the edit has the focus.
    Frame del(&form, VK_DELETE), back(&form, VK_BACK), copy(&form, ShortCut('C', scCtrl)), refresh(&form, VK_F5);
    auto* edit = new QLineEdit(&form);
    auto* other = new QWidget(&form);
    other->setFocusPolicy(Qt::StrongFocus);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTest::keyClicks(edit, "abcd");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_F5);
    // Traced: "abcd", Backspace gives "abc", Home and Delete give "bc", and Ctrl+A with Ctrl+C
    // copies it.
    QCOMPARE(edit->text(), QString("bc"));
    QCOMPARE(Clipboard()->AsText(), QString("bc"));
    QCOMPARE(del.runs + back.runs + copy.runs, 0);
    QCOMPARE(refresh.runs, 1);
    // Outside a text box the same three keys run their actions, one run each, which makes the sum
    // 3.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Delete);
    QTest::keyClick(other, Qt::Key_Backspace);
    QTest::keyClick(other, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(del.runs + back.runs + copy.runs, 3);
}

void TestActions::disabledActionLeavesTheShortCutToTheNextList()
{
    TForm form;
    Frame first(&form, ShortCut('F', scCtrl)), second(&form, ShortCut('F', scCtrl));
    // The action is still enabled when the key arrives. Only the update made during dispatch
    // disables it, and the key then passes on to the second list.
    first.action->OnUpdate = [](QObject* s) { static_cast<TAction*>(s)->SetEnabled(false); };
    auto* edit = new QLineEdit(&form);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(first.runs, 0);
    QCOMPARE(second.runs, 1);
    // Ctrl+Shift+F is another short-cut.
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(second.runs, 1);
}

void TestActions::popupItemShortCutWinsWhileFocusInItsControl()
{
    // F2 on a popup item of the focused control runs the item's action; with the focus
    // elsewhere the form's list decides.
    TForm form;
    // The action itself has no short-cut. If it had F2, the form's list would run it wherever the
    // focus is, and the test could not tell the two ways apart.
    Frame frame(&form, scNone);
    auto* control = new QLineEdit(frame.widget);
    auto* other = new QLineEdit(&form);
    other->move(0, 40);
    TPopupMenu menu(frame.widget);
    auto* item = new TMenuItem(&menu);
    menu.Items()->Add(item);
    item->SetAction(frame.action);
    // Set after the action is linked, because linking gives the item the action's short-cut.
    item->SetShortCut(VK_F2);
    SetControlPopupMenu(control, &menu);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F2);
    QCOMPARE(frame.runs, 1);
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F2);
    QCOMPARE(frame.runs, 1);
}

void TestActions::menuItemsFollowTheirAction()
{
    TAction action;
    action.SetCaption("撤销");
    action.SetShortCut(VK_DELETE);
    TMenuItem item, plain;
    item.SetAction(&action);
    QCOMPARE(item.Caption(), QString("撤销"));
    QCOMPARE(item.ShortCut(), VK_DELETE);
    // The item's own caption stays when the action's changes; the short-cut still follows.
    item.SetCaption("撤回");
    action.SetCaption("撤销2");
    action.SetShortCut(VK_INSERT);
    QCOMPARE(item.Caption(), QString("撤回"));
    QCOMPARE(item.ShortCut(), VK_INSERT);
    // A hidden action hides its item.
    action.SetVisible(false);
    QVERIFY(!item.Visible());
    action.SetVisible(true);
    QVERIFY(item.Visible());
    // Unlinked, the item keeps what it showed.
    action.SetEnabled(false);
    item.SetAction(nullptr);
    action.SetEnabled(true);
    QVERIFY(!item.Enabled());
    QCOMPARE(item.Caption(), QString("撤回"));
    // Find ignores case and "&".
    TMenuItem root;
    auto* sub = new TMenuItem(&root);
    sub->SetCaption("显示(&V)");
    root.Add(sub);
    QCOMPARE(root.Find("显示(v)"), sub);
    QCOMPARE(root.Find("隐藏"), nullptr);
}

void TestActions::popupShowsDefaultBoldAndRunsTheChosenItem()
{
    TForm form;
    Frame frame(&form, scNone);
    TPopupMenu menu(&form);
    int popups = 0;
    menu.OnPopup = [&](QObject*) { ++popups; };
    auto* open = new TMenuItem(&menu);
    open->SetCaption("查看");
    auto* hidden = new TMenuItem(&menu);
    hidden->SetCaption("隐藏");
    hidden->SetVisible(false);
    auto* run = new TMenuItem(&menu);
    run->SetAction(frame.action);
    // Caption and short-cut are set after the item was linked, so the entry's text also depends on
    // the item following later changes.
    frame.action->SetCaption("刷新");
    frame.action->SetShortCut(VK_F5);
    menu.Items()->Add(open);
    menu.Items()->Add(hidden);
    menu.Items()->Add(run);
    open->SetDefault(true);
    int clicks = 0;
    open->OnClick = [&](QObject*) { ++clicks; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Popup returns while the menu is still open, so the shown menu can be examined and clicked in
    // the lines below.
    menu.Popup(form.x() + 10, form.y() + 10);
    QMenu* shown = menu.ShownMenu();
    QVERIFY(shown);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(popups, 1);
    // Three items were added, but the hidden one gets no entry, and ShownEntry returns null for
    // it.
    QCOMPARE(shown->actions().size(), 2);
    QCOMPARE(shown->defaultAction(), menu.ShownEntry(open));
    QVERIFY(menu.ShownEntry(open)->font().bold());
    QCOMPARE(menu.ShownEntry(run)->text(), QString("刷新\tF5"));
    QVERIFY(!menu.ShownEntry(hidden));
    // A real click in the middle of the entry. It must run the linked action and leave the default
    // item's OnClick alone.
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(menu.ShownEntry(run)).center());
    // Polls, because the menu may need some turns of the event loop to close.
    QTRY_VERIFY(!menu.ShownMenu() || !menu.ShownMenu()->isVisible());
    QCOMPARE(frame.runs, 1);
    QCOMPARE(clicks, 0);
}

void TestActions::toolButtonFollowsItsAction()
{
    TForm form;
    auto* bar = new TToolBar(&form);
    bar->SetShowCaptions(true);
    bar->SetButtonWidth(43);
    bar->SetButtonHeight(54);
    TImageList images(36, 34);
    QPixmap red(36, 34);
    red.fill(Qt::red);
    images.Add(red);
    bar->SetImages(&images);
    auto* sep = new TToolButton(bar);
    sep->SetStyle(tbsSeparator);
    auto* btn = new TToolButton(bar);
    TAction action;
    int runs = 0;
    action.OnExecute = [&](QObject*) { ++runs; };
    action.SetCaption("新建");
    action.SetImageIndex(0);
    // The hint has two parts separated by "|"; only the part before it becomes the tool tip.
    action.SetHint("新建|新建一条设置");
    btn->SetAction(&action);
    form.resize(300, 80);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(btn->text(), QString("新建"));
    QCOMPARE(btn->toolTip(), QString("新建"));
    QVERIFY(!btn->icon().isNull());
    // The button starts at 8 because the separator before it takes up 8 pixels; once the separator
    // is hidden, the button moves to 0. Its size is the bar's button size, 43 by 54.
    QCOMPARE(btn->geometry(), QRect(8, 0, 43, 54));

    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(runs, 1);
    action.SetEnabled(false);
    QVERIFY(!btn->isEnabled());
    // A click on the disabled button must not reach the action, so the count stays at 1.
    QTest::mouseClick(btn, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // A hidden action hides its button; the bar closes the gap.
    sep->SetVisible(false);
    QCOMPARE(btn->geometry().left(), 0);
    action.SetVisible(false);
    QVERIFY(btn->isHidden());
    action.SetVisible(true);
    QVERIFY(!btn->isHidden());
    action.SetCaption("新增");
    QCOMPARE(btn->text(), QString("新增"));
}

void TestActions::clipboardAndHourGlass()
{
    Clipboard()->SetAsText("修改");
    QCOMPARE(Clipboard()->AsText(), QString("修改"));

    QCOMPARE(Screen()->Cursor(), crDefault);
    // Leaving the block by an exception must restore the cursor, which works because the scope
    // object's destructor runs while the stack unwinds.
    try {
        THourGlassCursor wait;
        QCOMPARE(Screen()->Cursor(), crHourGlass);
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            THourGlassCursor inner;
        }
        // The end of the inner scope must not bring back the default cursor while the outer one is
        // still alive.
        QCOMPARE(Screen()->Cursor(), crHourGlass);
        throw std::runtime_error("x");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(Screen()->Cursor(), crDefault);
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestActions::disabledControlsNest()
{
    TADODataSet ds;
    ds.SetRecordset(MakeRecordset({"a:int"}, {{1}, {2}}));
    {
        TDisabledControlsScope outer(&ds);
        {
            TDisabledControlsScope inner(&ds);
        }
        // Disabling is counted: the inner scope has ended, yet the controls stay disabled until
        // the outer one ends too.
        QVERIFY(ds.ControlsDisabled());
    }
    QVERIFY(!ds.ControlsDisabled());
    // The scope accepts a null data set, so a caller without one need not test for it first.
    TDisabledControlsScope none(nullptr);
}

QTEST_MAIN(TestActions)
#include "tst_actions.moc"

// Forms and their controls: modal results, Escape and the Cancel button, alignment and
// anchors, key preview, positions, kinds, tab order, published properties and bitmaps.

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFontInfo>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "ControlKinds.h"
#include "CurrencyEdit.h"
#include "DateTimePicker.h"
#include "DateUtils.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Keys.h"
#include "ModalDriver.h"
#include "StdCtrls.h"
#include "TestMain.h"

// Drives real forms and controls with clicks, keys and focus changes, and checks the state they
// are left in. ShowModal blocks until the dialog ends, so a ModalDriver has to be set up before
// it; the driver runs its action while the dialog is open and afterwards tells whether it acted,
// closed or timed out. Keyboard tests wait until the window is up and the focus has arrived before
// they send keys. Forms live on the stack and own their controls through the Qt parent. After each
// test, cleanup demands that no top-level window is left open.
class TestForms : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls a slot of this name after every test function, also after a failed one. A
    // window left visible could take the focus from the next test, so it is reported here by name.
    void cleanup() { QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", "))); }

    void buttonModalResultClosesAfterItsHandler();
    void handlerMayTakeBackTheModalResult();
    void escapePressesCancelButtonOnly();
    void closeBoxGivesCancel();
    void alignmentStacksEdgesAndFillsClient();
    void rightAnchoredButtonFollowsParentWidth();
    void keyPreviewSeesKeysFirst();
    void screenAndMainFormCentre();
    void kindsAndWindowedChildren();
    void tabOrderFollowsOrdersDepthFirst();
    void publishedPropertiesFailLoudly();
    void bitmapsFromModuleResources();
    void memoWithoutWantReturnsLeavesEnterToForm();
    void autoSizedLabelFollowsItsFont();
    void modalDriverEndsAStuckDialog();
    void enterClicksTheFocusedButton();
    void firstFocusIsTheFirstTabStop();
    void showStepRunsOncePerShowing();
    void datePickerIsOneTabStop();
};


void TestForms::buttonModalResultClosesAfterItsHandler()
{
    TForm form;
    auto* ok = new TButton(&form);
    ok->setModalResult(mrOk);
    int resultSeenByHandler = -1;
    // The handler stores what the form holds at the moment of the click, which is what fixes the
    // order of the two steps.
    ok->OnClick = [&](QObject*) { resultSeenByHandler = form.ModalResult(); };
    ModalDriver driver([&](QWidget*) { ok->click(); });
    QCOMPARE(form.ShowModal(), int(mrOk));
    QVERIFY(driver.Acted() && driver.Closed() && !driver.TimedOut());
    // The modal result reaches the form before the click handler runs.
    QCOMPARE(resultSeenByHandler, int(mrOk));
}

void TestForms::handlerMayTakeBackTheModalResult()
{
    TForm form;
    auto* ok = new TButton(&form);
    ok->setModalResult(mrOk);
    bool allow = false;
    // The button has already put mrOk on the form when this runs, so setting mrNone withdraws it
    // and the dialog stays open.
    ok->OnClick = [&](QObject*) { if (!allow) form.setModalResult(mrNone); };
    bool stillOpen = false;
    ModalDriver driver([&](QWidget*) {
        ok->click();
        // Gives a close that is already under way the time to happen. Reading the visibility
        // straight after the click could miss it.
        QTest::qWait(30);
        stillOpen = form.isVisible();
        // With allow set, the second click keeps its mrOk and ends the dialog; otherwise it would
        // stay open until the driver's time limit.
        allow = true;
        ok->click();
    });
    QCOMPARE(form.ShowModal(), int(mrOk));
    QVERIFY(stillOpen);
    QVERIFY(!driver.TimedOut());
}

void TestForms::escapePressesCancelButtonOnly()
{
    {
        TForm form;
        auto* cancel = new TButton(&form);
        cancel->setCancel(true);
        cancel->setModalResult(mrCancel);
        int clicks = 0;
        cancel->OnClick = [&](QObject*) { ++clicks; };
        // The key goes to the dialog, not to the button, so the form itself has to find its Cancel
        // button.
        ModalDriver driver([&](QWidget* dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
        QCOMPARE(form.ShowModal(), int(mrCancel));
        // Escape must run the button's click handler exactly once. The modal result alone would
        // not show that, since closing the window also gives mrCancel.
        QCOMPARE(clicks, 1);
    }
    {
        // Without a Cancel button Escape leaves the window open.
        TForm form;
        bool openAfterEscape = false;
        ModalDriver driver([&](QWidget* dlg) {
            QTest::keyClick(dlg, Qt::Key_Escape);
            QTest::qWait(30);
            openAfterEscape = dlg->isVisible();
            // Nothing else ends this dialog. mrAbort differs from the mrCancel that an Escape or a
            // close would leave, so the result shows which of them took effect.
            static_cast<TForm*>(dlg)->setModalResult(mrAbort);
        });
        QCOMPARE(form.ShowModal(), int(mrAbort));
        QVERIFY(openAfterEscape);
    }
}

void TestForms::closeBoxGivesCancel()
{
    TForm form;
    // Closing the window without choosing a button stands for the close box, and the form turns it
    // into mrCancel.
    ModalDriver driver([](QWidget* dlg) { dlg->close(); });
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QVERIFY(driver.Closed());
}

void TestForms::alignmentStacksEdgesAndFillsClient()
{
    TForm form;
    form.resize(400, 300);
    // Each panel starts as a square. An edge alignment keeps the size across its edge and takes
    // the other from the form: the head stays 25 high and becomes 400 wide.
    auto make = [&](TAlign align, int size, const char* name) {
        auto* p = new TPanel(&form);
        p->setObjectName(name);
        p->resize(size, size);
        p->setAlign(align);
        return p;
    };
    TPanel* head = make(alTop, 25, "head");
    TPanel* hidden = make(alTop, 10, "hidden");
    TPanel* foot = make(alBottom, 41, "foot");
    TPanel* client = make(alClient, 5, "client");
    // The form is never shown here, so no panel counts as visible to Qt. The alignment has to tell
    // an explicitly hidden panel from one whose form is not up yet.
    hidden->hide();
    QCOMPARE(head->geometry(), QRect(0, 0, 400, 25));
    // The foot sits at 300 - 41 = 259.
    QCOMPARE(foot->geometry(), QRect(0, 259, 400, 41));
    // The client starts at 25, not 35, because the hidden panel takes no room, and it gets 300 -
    // 25 - 41 = 234 in height.
    QCOMPARE(client->geometry(), QRect(0, 25, 400, 234));
    // Hiding the head gives its strip to the client; a taller form grows the client.
    head->hide();
    // The client now reaches from 0 to 400 - 41 = 359, and the foot moves down with the form's
    // lower edge.
    form.SetHeight(400);
    QCOMPARE(client->geometry(), QRect(0, 0, 400, 359));
    QCOMPARE(foot->geometry(), QRect(0, 359, 400, 41));
}

void TestForms::rightAnchoredButtonFollowsParentWidth()
{
    TForm form;
    form.resize(429, 322);
    auto* foot = new TPanel(&form);
    foot->resize(429, 41);
    foot->setAlign(alBottom);
    auto* button = new TButton(foot);
    button->setGeometry(326, 8, 85, 25);
    // Anchoring fixes the distance to the parent's right edge as it is now: 429 - 326 - 85 = 18.
    // The geometry and the parent's width must therefore be right before the form is resized.
    button->setAnchors(akTop | akRight);
    auto* left = new TButton(foot);
    left->setGeometry(8, 8, 85, 25);
    // The form narrows by 32 and the aligned foot with it, so the button moves from 326 to 294 and
    // keeps its 18 pixels. The button without set anchors stays at its left position.
    form.SetWidth(397);
    QCOMPARE(button->x(), 326 - 32);
    QCOMPARE(left->x(), 8);
}

void TestForms::keyPreviewSeesKeysFirst()
{
    TForm form;
    auto* edit = new TEdit(&form);
    QString seen;
    // The key arrives by reference, so the handler can change it. A null character swallows the
    // key, and the edit never receives it.
    form.OnKeyPress = [&](QObject* sender, QChar& key) {
        // The sender is the form, although the key was typed into the edit.
        QCOMPARE(sender, &form);
        seen += key;
        if (key == QLatin1Char('x'))
            key = QChar();
    };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    edit->setFocus();
    // The focus may arrive some time after setFocus, once the window is active, so the test polls
    // for it instead of checking once.
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QVERIFY2(seen.isEmpty(), "handler ran without key preview");
    form.setKeyPreview(true);
    QTest::keyClicks(edit, QStringLiteral("cxd"));
    QTest::keyClick(edit, Qt::Key_Return);
    // The x was seen by the handler but is missing from the edit's text below, and Return came
    // through as character 13.
    QCOMPARE(seen, QStringLiteral("cxd") + QChar(13));
    QCOMPARE(edit->text(), QStringLiteral("abcd"));
    form.hide();
}

void TestForms::screenAndMainFormCentre()
{
    // The available geometry leaves out areas such as task bars, so the centre may differ from
    // that of the whole screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    TForm form;
    form.resize(200, 100);
    form.setPosition(poScreenCenter);
    form.show();
    // One pixel of difference is allowed, because halving odd sizes in whole pixels can round
    // either way.
    QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(form.frameGeometry().center().y() - screen.center().y()) <= 1);
    form.hide();

    QMainWindow main;
    main.setGeometry(50, 60, 600, 400);
    // The main window must be visible before the dialog is shown. The dialog is never handed a
    // pointer to it and has to find it for itself.
    main.show();
    TForm dialog;
    dialog.resize(200, 100);
    dialog.setPosition(poMainFormCenter);
    dialog.show();
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - main.frameGeometry().center().x()) <= 1);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - main.frameGeometry().center().y()) <= 1);
    dialog.hide();
    main.hide();
}

void TestForms::kindsAndWindowedChildren()
{
    QWidget parent;
    auto* label = new TLabel(&parent);
    auto* bevel = new TBevel(&parent);
    auto* image = new TImage(&parent);
    auto* speed = new TSpeedButton(&parent);
    auto* edit = new TEdit(&parent);
    auto* number = new TCurrencyEdit(&parent);
    auto* panel = new TPanel(&parent);
    auto* box = new TGroupBox(&parent);
    auto* bit = new TBitBtn(&parent);
    auto* picker = new TDateTimePicker(&parent);
    // These four count as controls without a window of their own, although each is a QWidget in
    // Qt.
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(bevel), static_cast<QWidget*>(image),
                       static_cast<QWidget*>(speed)})
        QVERIFY2(!IsWindowed(w), w->metaObject()->className());
    // The list comes in creation order and leaves out the four controls above.
    QCOMPARE(WindowedChildren(&parent),
             (QList<QWidget*>{edit, number, panel, box, bit, picker}));
    QVERIFY(IsPushButton(bit) && !IsPushButton(speed) && IsSpeedButton(speed));
    QVERIFY(IsPanel(panel) && !IsPanel(box) && IsGroupBox(box));
    // The picker is no container, even though it has an editor and a check box inside.
    QVERIFY(IsContainer(panel) && IsContainer(box) && !IsContainer(picker) && !IsContainer(edit));
}

void TestForms::tabOrderFollowsOrdersDepthFirst()
{
    TForm form;
    auto* a = new TEdit(&form);
    auto* panel = new TPanel(&form);
    auto* inner1 = new TEdit(panel);
    auto* inner2 = new TEdit(panel);
    auto* b = new TEdit(&form);
    // Orders begin as creation order: a, panel, b. Moving b to 0 pushes the others back by one, so
    // a becomes 1 and the panel 2.
    SetTabOrder(b, 0);
    // Orders count within one parent, so this 0 belongs to the panel's own children and does not
    // compete with b.
    SetTabOrder(inner2, 0);
    QCOMPARE(TabOrder(b), 0);
    QCOMPARE(TabOrder(a), 1);
    QCOMPARE(TabOrder(panel), 2);
    {
        // A row of orders at once ends as one SetTabOrder per control in turn would leave it;
        // a control of another parent is no part of the row.
        QWidget row;
        auto* x = new TEdit(&row);
        auto* y = new TEdit(&row);
        auto* z = new TEdit(&row);
        auto* w = new TEdit(&row);
        // Moving w to 1 turns x, y, z, w into x, w, y, z. SetTabOrders then puts z at 0 and x at
        // 1, which leaves z, x, w, y.
        SetTabOrder(w, 1);
        SetTabOrders({z, x, inner1});
        QCOMPARE(TabChain(&row), (QList<QWidget*>{z, x, w, y}));
        QCOMPARE(TabOrder(z), 0);
        QCOMPARE(TabOrder(y), 3);
    }
    // b, a, then the panel's children in their own order; Tab follows it and skips a control
    // that is no tab stop.
    QCOMPARE(TabChain(&form), (QList<QWidget*>{b, a, inner2, inner1}));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    b->setFocus();
    QTRY_VERIFY(b->hasFocus());
    // A control that is no tab stop can still be focused with the mouse, hence Qt::ClickFocus
    // rather than no focus at all.
    SetTabStop(a, false);
    QVERIFY(!TabStop(a));
    QCOMPARE(a->focusPolicy(), Qt::ClickFocus);
    // Tab passes over a and enters the panel, where inner2 comes first by its order although
    // inner1 was created earlier.
    QTest::keyClick(b, Qt::Key_Tab);
    QVERIFY(inner2->hasFocus());
    QTest::keyClick(inner2, Qt::Key_Tab);
    QVERIFY(inner1->hasFocus());
    // At the end of the chain Tab wraps round to b, and Backtab from b wraps the other way to
    // inner1.
    QTest::keyClick(inner1, Qt::Key_Tab);
    QVERIFY(b->hasFocus());
    QTest::keyClick(b, Qt::Key_Backtab);
    QVERIFY(inner1->hasFocus());
    form.hide();
}

void TestForms::publishedPropertiesFailLoudly()
{
    TEdit edit;
    QVERIFY(HasPublishedProperty(&edit, "ReadOnly"));
    // Property names are matched with their exact case.
    QVERIFY(!HasPublishedProperty(&edit, "readonly"));
    SetPublishedProperty(&edit, "ReadOnly", true);
    QVERIFY(edit.isReadOnly());
    // The value has to be wrapped as a TColor. For an edit the property ends up as the palette's
    // Base colour, the one behind the text.
    SetPublishedProperty(&edit, "Color", QVariant::fromValue<TColor>(RGB(240, 240, 240)));
    QCOMPARE(edit.palette().color(QPalette::Base), QColor(240, 240, 240));
    // An unknown property throws on reading as well as on writing, so a mistyped name cannot pass
    // unnoticed.
    QVERIFY_THROWS_EXCEPTION(EComponentError, PublishedProperty(&edit, "Checked"));
    QVERIFY_THROWS_EXCEPTION(EComponentError, SetPublishedProperty(&edit, "Nope", 1));
    QWidget owner;
    auto* named = new TEdit(&owner);
    named->setObjectName("Edit3");
    QCOMPARE(FindComponentAs<TEdit>(&owner, "Edit3"), named);
    QVERIFY_THROWS_EXCEPTION(EComponentError, FindComponent(&owner, "Edit4"));
    // The component exists, but under another type. That throws as well, so a caller gets no null
    // pointer to check for.
    QVERIFY_THROWS_EXCEPTION(EComponentError, FindComponentAs<TPanel>(&owner, "Edit3"));
}

void TestForms::bitmapsFromModuleResources()
{
    TImage image;
    image.LoadFromResourceName("MAP_TOOLS");
    QVERIFY(image.HasPicture());
    QCOMPARE(image.Picture().size(), QSize(32, 40));
    // An unknown resource name throws instead of leaving an empty picture.
    QVERIFY_THROWS_EXCEPTION(EComponentError, image.LoadFromResourceName("MAP_NONE"));
    // A two-state glyph: normal picture on the left half, disabled on the right.
    TBitBtn button;
    const QPixmap glyph = LoadBitmapResource("BTN_OK");
    button.setGlyph(glyph);
    // With two glyphs in one bitmap the icon is half the bitmap's width and keeps its full height.
    button.setNumGlyphs(2);
    QCOMPARE(button.iconSize(), QSize(glyph.width() / 2, glyph.height()));
    const QImage normal = button.icon().pixmap(button.iconSize(), QIcon::Normal).toImage();
    const QImage disabled = button.icon().pixmap(button.iconSize(), QIcon::Disabled).toImage();
    // The expected half is converted to the icon's image format first, because two QImages of
    // different formats do not compare equal even with the same picture.
    QCOMPARE(normal, glyph.copy(0, 0, glyph.width() / 2, glyph.height()).toImage().convertToFormat(normal.format()));
    QVERIFY(normal != disabled);
}

void TestForms::memoWithoutWantReturnsLeavesEnterToForm()
{
    TForm form;
    auto* memo = new TMemo(&form);
    auto* def = new TButton(&form);
    def->setDefault(true);
    int pressed = 0;
    def->OnClick = [&](QObject*) { ++pressed; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    // While the memo wants returns, Enter becomes a line break and the default button is not
    // pressed.
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), QStringLiteral("\n"));
    QCOMPARE(pressed, 0);
    memo->setWantReturns(false);
    // Now the same key passes the memo by: the text keeps its single line break and the default
    // button is clicked once.
    QTest::keyClick(memo, Qt::Key_Return);
    QCOMPARE(memo->toPlainText(), QStringLiteral("\n"));
    QCOMPARE(pressed, 1);
    form.hide();
}

void TestForms::autoSizedLabelFollowsItsFont()
{
    QWidget parent;
    auto* label = new TLabel(&parent);
    label->move(20, 30);
    label->setCaption(QStringLiteral("＊年利率(%)"));
    // Setting the caption has already resized the label; no layout and no shown window is needed
    // for that.
    const QSize small = label->size();
    QCOMPARE(small, label->sizeHint());
    // Twice the face the label starts with, whatever the desktop's default font is: a fixed
    // size can be no larger than a default font on a high-resolution screen.
    const int startPixels = QFontInfo(label->font()).pixelSize();
    // The label has no font of its own, so a change to the parent's font is passed down to it and
    // must trigger the resizing.
    QFont big = parent.font();
    big.setPixelSize(2 * startPixels);
    parent.setFont(big);   // the form's font, or the host's skin, arrives later
    QCOMPARE(QFontInfo(label->font()).pixelSize(), 2 * startPixels);
    QVERIFY2(label->width() > small.width(),
             qPrintable(QStringLiteral("%1 -> %2").arg(small.width()).arg(label->width())));
    QCOMPARE(label->size(), label->sizeHint());
    // The label grows from its top left corner, so its position stays put.
    QCOMPARE(label->pos(), QPoint(20, 30));
    // Without automatic sizing a new caption leaves the size alone, even when the text no longer
    // fits into 10 by 10.
    label->setAutoSize(false);
    label->resize(10, 10);
    label->setCaption(QStringLiteral("长长的标题"));
    QCOMPARE(label->size(), QSize(10, 10));
}

void TestForms::modalDriverEndsAStuckDialog()
{
    // The test harness itself: an action that does not close the dialog must not hang the run.
    TForm form;
    // The action does nothing, so the time limit, set to 200 here, has to end the dialog. The form
    // then reports mrCancel, as it does when its window is closed.
    ModalDriver driver([](QWidget*) {}, 200);
    QCOMPARE(form.ShowModal(), int(mrCancel));
    QVERIFY(driver.Acted());
    QVERIFY(driver.TimedOut());
    QVERIFY(!form.isVisible());
}

void TestForms::enterClicksTheFocusedButton()
{
    TForm form;
    form.resize(300, 120);
    auto* edit = new TEdit(&form);
    edit->setGeometry(10, 10, 100, 21);
    auto* ok = new TButton(&form);
    ok->setGeometry(10, 50, 75, 25);
    ok->setDefault(true);
    ok->setModalResult(mrOk);
    auto* other = new TButton(&form);
    other->setGeometry(100, 50, 75, 25);
    // The two buttons carry different results, so the value returned by ShowModal tells which one
    // Enter has pressed.
    other->setModalResult(mrAbort);
    int okClicks = 0, otherClicks = 0;
    ok->OnClick = [&](QObject*) { ++okClicks; };
    other->OnClick = [&](QObject*) { ++otherClicks; };
    // A key-press handler that turns Enter into "next field" sees no Enter on a button.
    form.setKeyPreview(true);
    int enterPreviewed = 0;
    form.OnKeyPress = [&](QObject*, QChar& key) {
        if (key == QChar(13))
            ++enterPreviewed;
    };

    // The other button must really have the focus before the key is sent; without it Enter would
    // go to the default button.
    ModalDriver onButton([&](QWidget*) {
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        PressKey(Qt::Key_Return);
    });
    QCOMPARE(form.ShowModal(), int(mrAbort));
    QCOMPARE(otherClicks, 1);
    QCOMPARE(okClicks, 0);
    // Key preview is on, yet the handler counts no Enter. A focused button takes the key before
    // the form's handler is asked.
    QCOMPARE(enterPreviewed, 0);

    // Focus on a field: the default button.
    ModalDriver onField([&](QWidget*) {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        PressKey(Qt::Key_Return);
    });
    // The same form is shown a second time and must return the new result, not the mrAbort left
    // from the first showing.
    QCOMPARE(form.ShowModal(), int(mrOk));
    QCOMPARE(okClicks, 1);
    QCOMPARE(otherClicks, 1);
    // From a field the handler does see Enter. It leaves the key unchanged, so the default button
    // is pressed all the same.
    QCOMPARE(enterPreviewed, 1);
}

void TestForms::firstFocusIsTheFirstTabStop()
{
    // Creation order puts the button first; the tab order puts the panel's edit first.
    TForm form;
    form.resize(300, 120);
    auto* button = new TButton(&form);
    button->setGeometry(10, 80, 75, 25);
    auto* panel = new TPanel(&form);
    panel->setGeometry(0, 0, 300, 60);
    auto* skipped = new TEdit(panel);
    skipped->setGeometry(10, 5, 100, 21);
    // The first edit in the panel is no tab stop, so it must be passed over when the form picks
    // its first focus.
    SetTabStop(skipped, false);
    auto* first = new TEdit(panel);
    first->setGeometry(10, 30, 100, 21);
    // With the panel moved in front of the button, the search enters the panel first and ends at
    // its second edit.
    SetTabOrder(panel, 0);
    QWidget* focused = nullptr;
    ModalDriver driver([&](QWidget* dlg) {
        // The focus may not be set yet when the driver acts, so the test waits until some control
        // has it.
        QTRY_VERIFY(QApplication::focusWidget());
        focused = QApplication::focusWidget();
        // Typing proves that the focused control also takes the keys, not merely that it is named
        // as the focus.
        QTest::keyClicks(focused, "12");
        static_cast<TForm*>(dlg)->setModalResult(mrOk);
    });
    QCOMPARE(form.ShowModal(), int(mrOk));
    QCOMPARE(focused, first);
    QCOMPARE(first->text(), QString("12"));

    // Shown again, the form keeps the control the operator left it on.
    ModalDriver again([&](QWidget* dlg) {
        // Moves the focus away from the first tab stop before the dialog closes, so the third
        // showing can tell a remembered control from a fresh choice.
        button->setFocus();
        static_cast<TForm*>(dlg)->setModalResult(mrOk);
    });
    form.ShowModal();
    ModalDriver third([&](QWidget* dlg) {
        focused = QApplication::focusWidget();
        static_cast<TForm*>(dlg)->setModalResult(mrOk);
    });
    form.ShowModal();
    QCOMPARE(focused, button);
}

void TestForms::showStepRunsOncePerShowing()
{
    // Minimising and restoring the window is no new showing.
    TForm form;
    int shows = 0;
    form.OnShow = [&](QObject*) { ++shows; };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(shows, 1);
    // Minimising and restoring may send the window hide and show events of its own, and these must
    // not be counted as a showing.
    form.setWindowState(Qt::WindowMinimized);
    form.setWindowState(Qt::WindowNoState);
    // Once the window system has shown the restored window again, any showing it caused is in.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.isVisible());
    QCOMPARE(shows, 1);
    form.hide();
    form.show();
    // A hide followed by a show is a real new showing, so the count does go up.
    QCOMPARE(shows, 2);
    form.hide();

    // Inside the host's window area: minimising and restoring the child window is no new
    // showing either.
    QMainWindow host;
    auto* area = new QMdiArea(&host);
    host.setCentralWidget(area);
    host.resize(600, 400);
    // The form is created without a parent; addSubWindow wraps it in a sub-window, which takes
    // over its ownership.
    auto* child = new TForm;
    int childShows = 0;
    child->OnShow = [&](QObject*) { ++childShows; };
    QMdiSubWindow* sub = area->addSubWindow(child);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    sub->show();
    QCOMPARE(childShows, 1);
    sub->showMinimized();
    // Lets the events queued by the state change run before the next step, so that a late show
    // event would still be counted.
    QTest::qWait(20);
    sub->showNormal();
    QTest::qWait(20);
    QVERIFY(child->isVisible());
    QCOMPARE(childShows, 1);
    sub->showMaximized();
    sub->showNormal();
    QCOMPARE(childShows, 1);
    // Closed and shown again, it is a new showing.
    child->setAttribute(Qt::WA_DeleteOnClose, false);
    // Closing must not delete the sub-window or the form inside it, since both are shown again
    // below.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->close();
    QVERIFY(!sub->isVisible());
    sub->show();
    // The sub-window and the form are each told to show, yet the count rises by one: the two calls
    // make a single showing.
    child->show();
    QVERIFY(child->isVisible());
    QCOMPARE(childShows, 2);
    host.close();
}

void TestForms::datePickerIsOneTabStop()
{
    TForm form;
    form.resize(400, 100);
    auto* before = new TEdit(&form);
    before->setObjectName("before");
    before->setGeometry(10, 10, 100, 21);
    auto* picker = new TDateTimePicker(&form);
    picker->setObjectName("picker");
    picker->setGeometry(120, 10, 160, 21);
    picker->SetShowCheckbox(true);
    // The date is set before OnChange is assigned, so the counter starts at 0 and counts the
    // changes made by keys below.
    picker->SetDateTime(EncodeDate(2024, 3, 5));
    int changes = 0;
    picker->OnChange = [&](QObject*) { ++changes; };
    auto* after = new TEdit(&form);
    after->setObjectName("after");
    after->setGeometry(290, 10, 100, 21);
    const QList<QWidget*> controls{before, picker, after};
    form.show();
    // Keys go to the active window, so being exposed is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(FocusedAmong(controls), before);

    // One Tab into the picker, one out of it; and back.
    QCOMPARE(TabWalk(2, controls), (QStringList{"picker", "after"}));
    // The third argument walks backwards. Whichever part of the picker holds the focus, the walk
    // reports it under the picker's name.
    QCOMPARE(TabWalk(1, controls, true), QStringList{"picker"});
    QCOMPARE(TabWalk(1, controls), QStringList{"after"});
    // From the last control Tab wraps round to the first, and the second step enters the picker
    // again.
    QCOMPARE(TabWalk(2, controls), (QStringList{"before", "picker"}));
    QCOMPARE(picker->Edit()->currentSection(), QDateTimeEdit::YearSection);

    // Right and Left move between year, month and day; Up changes the field shown.
    PressKey(Qt::Key_Right);
    QCOMPARE(picker->Edit()->currentSection(), QDateTimeEdit::MonthSection);
    PressKey(Qt::Key_Right);
    QCOMPARE(picker->Edit()->currentSection(), QDateTimeEdit::DaySection);
    // The day is the last field, so a further Right stays there and does not leave the picker.
    PressKey(Qt::Key_Right);
    QCOMPARE(picker->Edit()->currentSection(), QDateTimeEdit::DaySection);
    PressKey(Qt::Key_Up);
    QCOMPARE(picker->DateTime(), EncodeDate(2024, 3, 6));
    PressKey(Qt::Key_Left);
    PressKey(Qt::Key_Up);
    // Up raised the day from 5 to 6 and then, one field to the left, the month from 3 to 4. Moving
    // between the fields counts as no change, hence two in all.
    QCOMPARE(picker->DateTime(), EncodeDate(2024, 4, 6));
    QCOMPARE(changes, 2);

    // Space toggles the check box; the unchecked picker keeps the focus on its check box,
    // where Tab finds it again and Space checks it.
    PressKey(Qt::Key_Space);
    QVERIFY(!picker->Checked());
    QCOMPARE(changes, 3);
    // Unchecking moves the focus from the date field to the check box, so the keyboard can still
    // reach the picker and check it again.
    QCOMPARE(QApplication::focusWidget(), picker->CheckBox());
    QCOMPARE(TabWalk(1, controls), QStringList{"after"});
    QCOMPARE(TabWalk(1, controls, true), QStringList{"picker"});
    QCOMPARE(QApplication::focusWidget(), picker->CheckBox());
    PressKey(Qt::Key_Space);
    QVERIFY(picker->Checked());
    // Checking and unchecking each raise OnChange once, on top of the two date changes.
    QCOMPARE(changes, 4);
    // Right goes from the check box to the year, Left from the year back to the check box.
    PressKey(Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), picker->Edit());
    QCOMPARE(picker->Edit()->currentSection(), QDateTimeEdit::YearSection);
    PressKey(Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), picker->CheckBox());
    QCOMPARE(TabWalk(1, controls), QStringList{"after"});
    // The date has come through the unchecking and checking again unchanged.
    QCOMPARE(picker->DateTime(), EncodeDate(2024, 4, 6));
    form.hide();
}

KV_TEST_MAIN(TestForms)
#include "tst_forms.moc"

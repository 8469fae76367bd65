// The platform combo box: Items mirrored into the Qt list, events in the platform's order,
// and the message hook seeing (and dropping) real mouse and keyboard input.

#include <QAbstractItemView>
#include <QDialog>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

#include <set>

#include "ComboBox.h"
#include "EditMenu.h"
#include "TestMain.h"

namespace {

// Records every message and every virtual step; drops the messages listed in drop.
class TRecordingCombo : public TCustomComboBox {
public:
    using TCustomComboBox::TCustomComboBox;
    // Messages are kept as "number:wParam:window" and virtual steps by bare name, in order of
    // arrival. KeyPress entries hold a colon too, so filters that split messages from steps must
    // treat them separately.
    QStringList log;
    // Looked up afresh for each message, so a test can refill or clear it between two inputs on
    // the same box.
    std::set<std::pair<unsigned, int>> drop; // (message, wParam); wParam -1 = any
    // The text as MessageHandled finds it after a paste or a cut. It lets a test tell a notice
    // sent after the edit changed from one sent before.
    QString textAfterPaste;

protected:
    // Logs first and decides afterwards, so a dropped message still shows in the log. Returning
    // false drops the message; mouseMessagesOfTheControl counts on both.
    bool FilterMessage(TMessage& m) override
    {
        // Indexed by the numeric value of m.Window, so the names must stay in the order of its
        // enumerators: 0 control, 1 edit, 2 list.
        static const char* windows[] = {"control", "edit", "list"};
        // The number is padded to four hex digits and wParam is decimal: message 0x102 with wParam
        // 97 in the edit gives "0102:97:edit".
        log << QString("%1:%2:%3")
                   .arg(m.Msg, 4, 16, QChar(u'0'))
                   .arg(m.WParam)
                   .arg(windows[int(m.Window)]);
        // The first lookup finds an entry that drops the message whatever its wParam, the second
        // one for this exact wParam; either is enough.
        return !drop.count({m.Msg, -1}) && !drop.count({m.Msg, m.WParam});
    }
    // Takes the text for a cut as well as a paste, despite the field's name. Other messages leave
    // the last value in place.
    void MessageHandled(const TMessage& m) override
    {
        if (m.Msg == kvmsg::WM_PASTE || m.Msg == kvmsg::WM_CUT)
            textAfterPaste = Text();
    }
    // The name is logged before the base call, so the log shows the order in which the steps are
    // entered, ahead of whatever the base step sets off.
    void Change() override { log << "Change"; TCustomComboBox::Change(); }
    void Click() override { log << "Click"; TCustomComboBox::Click(); }
    void DropDown() override { log << "DropDown"; TCustomComboBox::DropDown(); }
    // The character comes by reference and may be changed further on; logging it before the base
    // call records what was typed.
    void KeyPress(QChar& key) override
    {
        log << QString("KeyPress:%1").arg(key.unicode());
        TCustomComboBox::KeyPress(key);
    }
};

// A list-style box built in its style from the start, as the host's list boxes are.
class TListFromStart : public TRecordingCombo {
public:
    // Hands the style to the constructor and gives no parent; the test sets the parent afterwards,
    // so the style is in force before the box joins a window.
    explicit TListFromStart(TComboBoxStyle style) : TRecordingCombo(nullptr, style) {}
};

// Builds an expected log entry in the very format FilterMessage writes. The two must change
// together, or the comparisons fail on spelling alone.
QString Msg(unsigned msg, int wParam, const char* window)
{
    return QString("%1:%2:%3").arg(msg, 4, 16, QChar(u'0')).arg(wParam).arg(window);
}

// One key event carrying the given text, as a keyboard layout or an input method sends it.
void TypeUnit(QWidget* w, const QString& text)
{
    // Key_unknown leaves the text as the only carrier of the character, so the box can't work it
    // out from the key code.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// Reads the rows through QComboBox and not through Items(), so a comparison proves that the mirror
// was updated and not merely the source list.
QStringList QtItems(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}


} // namespace

// Most tests build a box on the stack, drive it with QTest events and compare its text, choice and
// log. Tests that look at one input clear the log just before it, as the setup may already have
// logged steps.
class tst_ComboBox : public QObject {
    Q_OBJECT

private slots:
    // Sends QStandardPaths to its test locations, so a run doesn't touch the user's own settings
    // and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Follows one list through appends, a batch, a sort, a replacement, inserts and deletes,
    // checking rows and choice as it goes. The steps build on one another, so a changed line
    // shifts the expected rows below it.
    void itemsMirrorSingleChangesAndBatches()
    {
        TCustomComboBox box;
        box.Items().Add("b");
        QCOMPARE(box.ItemIndex(), -1); // a new line chooses nothing
        box.Items().Add("a");
        box.SetItemIndex(1);
        box.Items().Add("c");
        QCOMPARE(QtItems(box), QStringList({"b", "a", "c"}));
        QCOMPARE(box.ItemIndex(), 1); // an appended line leaves the choice where it is

        box.Items().BeginUpdate();
        box.Items().Add("d");
        box.Items().Add("e");
        // Items already holds five lines here, while Qt still shows the three from before
        // BeginUpdate.
        QCOMPARE(box.count(), 3); // the Qt list waits for the end of the batch
        box.Items().EndUpdate();
        QCOMPARE(QtItems(box), QStringList({"b", "a", "c", "d", "e"}));
        QCOMPARE(box.ItemIndex(), 1);

        // A change the list makes by itself (sorting) still reaches the Qt list.
        static_cast<TStringList&>(box.Items()).Sort();
        // The chosen "a" moves from row 1 to row 0. The choice doesn't follow it through a sort,
        // as it does through inserts and deletes, but is given up.
        QCOMPARE(QtItems(box), QStringList({"a", "b", "c", "d", "e"}));
        QCOMPARE(box.ItemIndex(), -1); // row 1 no longer shows the chosen line

        // Put turns "a" into "z" at row 0 and Delete takes "b" from row 1, so "c" moves up to row
        // 1, the row chosen next.
        box.Items().Put(0, "z");
        box.Items().Delete(1);
        QCOMPARE(QtItems(box), QStringList({"z", "c", "d", "e"}));

        // A chosen line stays chosen where inserts and deletes move it; deleted, it is gone.
        box.SetItemIndex(1);
        // "c" is chosen at row 1. The insert above pushes it to row 2, deleting row 0 brings it
        // back to 1, and deleting row 1 removes "c" itself, hence -1.
        box.Items().Insert(0, "y");
        QCOMPARE(box.ItemIndex(), 2);
        box.Items().Delete(0);
        QCOMPARE(box.ItemIndex(), 1);
        box.Items().Delete(1);
        QCOMPARE(box.ItemIndex(), -1);
    }

    void itemsClearKeepsTextButClearDoesNot()
    {
        TCustomComboBox box;
        box.Items().Add("x");
        // Matches no line, so the text stands on its own and must outlive the lines.
        box.SetText("typed");
        box.Items().Clear();
        QCOMPARE(box.count(), 0);
        QCOMPARE(box.Text(), QString("typed"));
        box.Items().Add("x");
        box.SetItemIndex(0);
        // Unlike Items().Clear(), this empties the edit and the choice together with the lines.
        box.Clear();
        QCOMPARE(box.count(), 0);
        QCOMPARE(box.Text(), QString());
        QCOMPARE(box.ItemIndex(), -1);
    }

    void choiceInTheMiddleOfABatchSeesTheLines()
    {
        TCustomComboBox box;
        box.Items().BeginUpdate();
        box.Items().Add("a");
        box.Items().Add("b");
        // Row 1 exists only in the open batch. The choice has to count the pending lines, or it
        // would be out of range and be lost at EndUpdate.
        box.SetItemIndex(1);
        box.Items().EndUpdate();
        QCOMPARE(box.ItemIndex(), 1);
        QCOMPARE(box.Text(), QString("b"));

        box.Items().BeginUpdate();
        // There are two lines before and after, so a check of the count alone would miss the
        // change and the choice would show the old "a" instead of "c".
        box.Items().Put(0, "c"); // same count, new line
        box.SetItemIndex(0);
        box.Items().EndUpdate();
        QCOMPARE(box.ItemIndex(), 0);
        QCOMPARE(box.Text(), QString("c"));
    }

    void codeRaisesNoEvents()
    {
        // Sets the choice, the text and no choice from code. Of these only the input hook's events
        // could reach a handler, so neither Change nor Click may be in the log.
        TRecordingCombo box;
        box.Items().Add("a");
        box.Items().Add("b");
        box.SetItemIndex(1);
        box.SetText("other");
        box.SetItemIndex(-1);
        QCOMPARE(box.Text(), QString()); // no choice: the edit is empty
        QVERIFY2(!box.log.contains("Change") && !box.log.contains("Click"),
                 qPrintable(box.log.join(' ')));
    }

    // Leaving the edit or pressing Enter never turns the typed text into a choice.
    void finishingAnEditChoosesNothing()
    {
        // The typed "ABC" differs from the line "abc" only in case, so a lookup that ignores case
        // would find it and turn it into a choice.
        TRecordingCombo box;
        box.Items().Add("abc");
        box.show();
        QTest::keyClicks(&box, "ABC");
        box.log.clear();
        // Raises the line edit's signals directly, which tests whatever is connected to them
        // without needing a focus change or a real Enter.
        emit box.EditWindow()->editingFinished();
        emit box.EditWindow()->returnPressed();
        QCOMPARE(box.Text(), QString("ABC"));
        QCOMPARE(box.ItemIndex(), -1);
        QVERIFY2(!box.log.contains("Click"), qPrintable(box.log.join(' ')));
    }

    void listStyleTextChoosesTheItem()
    {
        TCustomComboBox box;
        box.SetStyle(csDropDownList);
        // A list-style box has no edit, so EditWindow() is null and callers must check it before
        // use.
        QVERIFY(!box.EditWindow());
        box.Items().Add("申购");
        box.Items().Add("赎回");
        // With no edit to hold free text, the text is looked up among the lines: the second one
        // matches, so row 1 becomes the choice.
        box.SetText("赎回");
        QCOMPARE(box.ItemIndex(), 1);
        QCOMPARE(box.Text(), QString("赎回"));
    }

    // Built as a list or switched to one after the default constructor: the same box.
    void listStyleFromTheStartIsTheSwitchedBox_data()
    {
        // The style travels as an int, so the rows cast it and the test casts it back to
        // TComboBoxStyle.
        QTest::addColumn<int>("style");
        QTest::newRow("csDropDownList") << int(csDropDownList);
        QTest::newRow("csOwnerDrawFixed") << int(csOwnerDrawFixed);
        QTest::newRow("csOwnerDrawVariable") << int(csOwnerDrawVariable);
    }
    void listStyleFromTheStartIsTheSwitchedBox()
    {
        QFETCH(int, style);
        const auto st = TComboBoxStyle(style);
        // The default constructor gives an editable box, so the switched box really loses an edit
        // that the built one never had.
        QCOMPARE(TCustomComboBox().Style(), csDropDown);
        QVERIFY(TCustomComboBox().EditWindow());

        QWidget owner;
        auto* built = new TListFromStart(st);
        built->setParent(&owner);
        auto* switched = new TRecordingCombo(&owner);
        switched->SetStyle(st);
        // Compares what a change of style could leave different. It is run before the first show
        // and again after it, since showing a widget can change its size and attributes.
        const auto same = [&](const char* when) {
            QCOMPARE(built->Style(), switched->Style());
            QVERIFY2(!built->EditWindow(), when);
            QCOMPARE(built->size(), switched->size());
            // Qt sets WA_Resized once a widget is given an explicit size; a stray resize on one of
            // the two paths would show here even where the sizes agree.
            QCOMPARE(built->testAttribute(Qt::WA_Resized), switched->testAttribute(Qt::WA_Resized));
            QCOMPARE(built->ListWindow()->verticalScrollBarPolicy(),
                     switched->ListWindow()->verticalScrollBarPolicy());
            // Compared by class name, as the two lists need not share one delegate object.
            QCOMPARE(built->ListWindow()->itemDelegate()->metaObject()->className(),
                     switched->ListWindow()->itemDelegate()->metaObject()->className());
            QCOMPARE(built->focusPolicy(), switched->focusPolicy());
            QCOMPARE(built->testAttribute(Qt::WA_InputMethodEnabled),
                     switched->testAttribute(Qt::WA_InputMethodEnabled));
        };
        same("new");
        for (TCustomComboBox* box : {static_cast<TCustomComboBox*>(built), static_cast<TCustomComboBox*>(switched)})
            for (int i = 0; i < 20; ++i)
                box->Items().Add(QString("第%1项").arg(i));
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        same("shown");

        // Keys and the message hook work alike: typed letters go to the control and choose.
        for (TRecordingCombo* box : {static_cast<TRecordingCombo*>(built), switched}) {
            // The other lines begin with "第", so "beta" is the only one a typed B can find.
            box->Items().Put(5, "beta");
            box->log.clear();
            box->setFocus();
            QTest::keyClick(box, Qt::Key_B);
        }
        // The whole logs must match, so the two boxes agree on the messages, their order and their
        // window, and not just on the row they end at.
        QCOMPARE(built->log, switched->log);
        QVERIFY(built->log.contains(Msg(kvmsg::WM_CHAR, 'b', "control")));
        QCOMPARE(built->ItemIndex(), switched->ItemIndex());

        // Made editable later, the box gets its edit with the hook, as the default one has.
        built->SetStyle(csDropDown);
        switched->SetStyle(csDropDown);
        QVERIFY(built->EditWindow());
        // Empties the edit of any text carried over from the list style, so that the typed x is
        // the whole text. The log is cleared after it to leave only the key.
        built->EditWindow()->clear();
        built->log.clear();
        QTest::keyClick(built->EditWindow(), Qt::Key_X);
        QCOMPARE(built->Text(), QString("x"));
        QVERIFY(built->log.contains(Msg(kvmsg::WM_CHAR, 'x', "edit")));
    }

    void userChoiceIsClickThenChange()
    {
        TRecordingCombo box;
        box.Items().Add("a");
        box.Items().Add("b");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedDown(true);
        QTRY_VERIFY(box.DroppedDown());
        QAbstractItemView* list = box.ListWindow();
        // visualRect answers in viewport coordinates, which is why the click goes to the viewport
        // and not to the list itself.
        const QRect r = list->visualRect(list->model()->index(1, 0));
        box.log.clear();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QTRY_VERIFY(!box.DroppedDown());
        QCOMPARE(box.ItemIndex(), 1);
        // Removes the messages, and any KeyPress entry with them, leaving only the bare step names
        // to be compared in order.
        box.log.removeIf([](const QString& s) { return s.contains(':'); });
        QCOMPARE(box.log, QStringList({"Click", "Change"}));
    }

    void typingRaisesChangeThroughKeyPress()
    {
        TRecordingCombo box;
        box.show();
        QTest::keyClicks(&box, "ab");
        QCOMPARE(box.Text(), QString("ab"));
        // Each letter runs the same chain: the key code goes down (65 for A), the character
        // arrives (97 for a), KeyPress sees it, and Change follows once the text has altered.
        QCOMPARE(box.log,
                 QStringList({Msg(kvmsg::WM_KEYDOWN, 'A', "edit"), Msg(kvmsg::WM_CHAR, 'a', "edit"),
                              "KeyPress:97", "Change", Msg(kvmsg::WM_KEYDOWN, 'B', "edit"),
                              Msg(kvmsg::WM_CHAR, 'b', "edit"), "KeyPress:98", "Change"}));
        QCOMPARE(box.CaretPos(), 2);
    }

    // Which message a real input event becomes, and on which window.
    void messagesOfInput_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QStringList>("messages");
        // QTest checks the type of a value against its column, so the modifiers and keys are
        // passed as int throughout.
        const int none = Qt::NoModifier;
        QTest::newRow("down in the edit") << int(csDropDown) << int(Qt::Key_Down) << none
                                          << QStringList{Msg(kvmsg::WM_KEYDOWN, vk::VK_DOWN, "edit")};
        // Alt turns the key into a system key message; the key code stays the same and no
        // character follows.
        QTest::newRow("alt+down") << int(csDropDown) << int(Qt::Key_Down) << int(Qt::AltModifier)
                                  << QStringList{Msg(kvmsg::WM_SYSKEYDOWN, vk::VK_DOWN, "edit")};
        // Ctrl with a letter still yields a character, the control code by place in the alphabet:
        // C is the third letter, so 3.
        QTest::newRow("ctrl+c") << int(csDropDown) << int(Qt::Key_C) << int(Qt::ControlModifier)
                                << QStringList{Msg(kvmsg::WM_KEYDOWN, 'C', "edit"),
                                               Msg(kvmsg::WM_CHAR, 3, "edit")};
        // Backspace sends a character, code 8, after its key, while Delete in the next row sends
        // the key alone.
        QTest::newRow("backspace") << int(csDropDown) << int(Qt::Key_Backspace) << none
                                   << QStringList{Msg(kvmsg::WM_KEYDOWN, vk::VK_BACK, "edit"),
                                                  Msg(kvmsg::WM_CHAR, 8, "edit")};
        QTest::newRow("delete types nothing") << int(csDropDown) << int(Qt::Key_Delete) << none
                                              << QStringList{Msg(kvmsg::WM_KEYDOWN, vk::VK_DELETE, "edit")};
        // Without an edit the messages go to the control itself. The key code is the capital A,
        // the character the small a.
        QTest::newRow("list style key") << int(csDropDownList) << int(Qt::Key_A) << none
                                        << QStringList{Msg(kvmsg::WM_KEYDOWN, 'A', "control"),
                                                       Msg(kvmsg::WM_CHAR, 'a', "control")};
        QTest::newRow("alt+f4") << int(csDropDownList) << int(Qt::Key_F4) << int(Qt::AltModifier)
                                << QStringList{Msg(kvmsg::WM_SYSKEYDOWN, vk::VK_F4, "control")};
    }
    void messagesOfInput()
    {
        QFETCH(int, style);
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QStringList, messages);
        TRecordingCombo box;
        box.SetStyle(TComboBoxStyle(style));
        box.Items().Add("a");
        box.show();
        QTest::keyClick(&box, Qt::Key(key), Qt::KeyboardModifiers(mods));
        // Keeps the messages only. KeyPress entries contain a colon as well and so need their own
        // test.
        box.log.removeIf([](const QString& s) { return !s.contains(':') || s.startsWith("KeyPress"); });
        // Bare modifier presses (Alt, Control) come first; the key's own messages follow.
        box.log.removeIf([](const QString& s) { return s.contains(":17:") || s.contains(":18:"); });
        QCOMPARE(box.log, messages);
    }

    void mouseMessagesOfTheControl()
    {
        TRecordingCombo box;
        box.SetStyle(csDropDownList);
        box.Items().Add("a");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Any press is dropped, whatever its wParam. It still appears in the log below, and the
        // release after it is delivered as usual.
        box.drop = {{kvmsg::WM_LBUTTONDOWN, -1}};
        QTest::mouseClick(&box, Qt::LeftButton);
        QVERIFY(!box.DroppedDown()); // the press that opens the list was dropped
        QCOMPARE(box.log, QStringList({Msg(kvmsg::WM_LBUTTONDOWN, 0, "control"),
                                       Msg(kvmsg::WM_LBUTTONUP, 0, "control")}));
        box.drop.clear();
        // The same press with nothing dropped does open the list, which shows that the drop above
        // was what kept it shut.
        QTest::mousePress(&box, Qt::LeftButton);
        QTRY_VERIFY(box.DroppedDown());
        box.hidePopup();
    }

    void droppedMessagesChangeNothing()
    {
        TRecordingCombo box;
        box.Items().Add("a");
        box.Items().Add("b");
        box.show();
        // The key messages pass and only the characters are dropped: that alone must keep the text
        // empty and Change silent.
        box.drop = {{kvmsg::WM_CHAR, -1}};
        QTest::keyClicks(&box, "xy");
        QCOMPARE(box.Text(), QString());
        QVERIFY(!box.log.contains("Change"));

        box.SetStyle(csDropDownList);
        box.SetItemIndex(0);
        // From row 0, Down would move to "b" and the search for B would choose it too; staying at
        // 0 proves that neither key got through.
        box.drop = {{kvmsg::WM_KEYDOWN, -1}};
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_B); // keyboard search of the list
        QCOMPARE(box.ItemIndex(), 0);
    }

    void pasteAndCutAreMessagesAfterTheirKeys()
    {
        TRecordingCombo box;
        box.show();
        QApplication::clipboard()->setText("粘贴");
        box.SetText("ab");
        // An empty selection at 1 puts the caret between a and b, so the paste lands in the
        // middle.
        box.SetSel(1, 1);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.Text(), QString("a粘贴b"));
        QCOMPARE(box.textAfterPaste, QString("a粘贴b")); // told after the text changed
        QVERIFY(box.log.contains(Msg(kvmsg::WM_PASTE, 0, "edit")));
        QVERIFY(box.log.contains("Change"));

        // Positions 1 to 3 cover the two pasted characters. Cutting them restores "ab" and leaves
        // the clipboard full for the dropped paste further down.
        box.SetSel(1, 3);
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(box.Text(), QString("ab"));
        QCOMPARE(QApplication::clipboard()->text(), QString("粘贴"));
        QVERIFY(box.log.contains(Msg(kvmsg::WM_CUT, 0, "edit")));

        box.drop = {{kvmsg::WM_PASTE, -1}};
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box.Text(), QString("ab"));
    }

    // The edit's menu pastes and cuts through the same messages as the keys.
    void editMenuPasteAndCutAreMessages()
    {
        // Repeats the key test's steps through the menu: paste at position 1, cut positions 1 to
        // 3, then a paste that is dropped. The clipboard still holds text at the end, so a paste
        // that slipped through would show.
        TRecordingCombo box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QApplication::clipboard()->setText("粘贴");
        box.SetText("ab");
        box.SetSel(1, 1);
        QVERIFY(TriggerEditMenu(box.EditWindow(), "&Paste"));
        QCOMPARE(box.Text(), QString("a粘贴b"));
        QCOMPARE(box.textAfterPaste, QString("a粘贴b"));
        QVERIFY(box.log.contains(Msg(kvmsg::WM_PASTE, 0, "edit")));

        box.SetSel(1, 3);
        QVERIFY(TriggerEditMenu(&box, "Cu&t")); // the menu asked for on the box itself
        QCOMPARE(box.Text(), QString("ab"));
        // The notice after the cut overwrites the value left by the paste, so "ab" shows that the
        // cut was reported after the text changed.
        QCOMPARE(box.textAfterPaste, QString("ab"));
        QVERIFY(box.log.contains(Msg(kvmsg::WM_CUT, 0, "edit")));

        box.drop = {{kvmsg::WM_PASTE, -1}};
        QVERIFY(TriggerEditMenu(box.EditWindow(), "&Paste"));
        QCOMPARE(box.Text(), QString("ab"));
    }

    void characterOfTwoUnitsArrivesWhole()
    {
        // U+1D11E lies above U+FFFF, so UTF-16 stores it as a pair of units, D834 and DD1E;
        // neither is a character by itself.
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        QCOMPARE(clef.size(), 2);
        TRecordingCombo box;
        box.show();
        box.SetText("ab");
        box.SetSel(1, 1);
        // Split over two key events, as QTest and some layouts deliver it.
        TypeUnit(&box, clef.left(1));
        QCOMPARE(box.Text(), QString("ab")); // nothing half-typed shows
        TypeUnit(&box, clef.mid(1));
        QCOMPARE(box.Text(), "a" + clef + "b");
        // The caret counts UTF-16 units: one for a and two for the clef make 3. The second clef
        // takes it to 5.
        QCOMPARE(box.CaretPos(), 3);
        // In one event.
        TypeUnit(&box, clef);
        QCOMPARE(box.Text(), "a" + clef + clef + "b");
        QCOMPARE(box.CaretPos(), 5);
    }

    void chineseTypedAndCommitted()
    {
        TRecordingCombo box;
        box.show();
        TypeUnit(&box, "现");
        // A commit brings finished text without key events. It is sent to the box, not to its
        // edit, and must still pass through KeyPress and end up after the text already typed.
        QInputMethodEvent commit;
        commit.setCommitString("金");
        QApplication::sendEvent(&box, &commit);
        QCOMPARE(box.Text(), QString("现金"));
        QVERIFY(box.log.contains(QString("KeyPress:%1").arg(QChar(u'金').unicode())));
    }

    void droppedWidthAndAdjust()
    {
        TRecordingCombo box;
        box.resize(120, box.sizeHint().height());
        // Sixteen rows are allowed and ten are filled in, so the limit doesn't hide the change in
        // height when rows are deleted.
        box.SetDropDownCount(16);
        // Fills the list only while it is empty, so opening it again would not add the rows twice.
        box.OnDropDown = [&box](QObject*) {
            if (box.Items().IsEmpty())
                for (int i = 0; i < 10; ++i)
                    box.Items().Add(QString("行%1").arg(i));
        };
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedWidth(300);
        box.SetDroppedDown(true);
        QTRY_VERIFY(box.DroppedDown()); // the list filled at the drop-down opens
        QCOMPARE(box.count(), 10);
        QVERIFY2(box.DroppedWidth() >= 300, qPrintable(QString::number(box.DroppedWidth())));
        // The list's parent is the popup window around it; its height is what the operator sees
        // and what AdjustDropDown has to fit.
        const int tall = box.ListWindow()->parentWidget()->height();
        // Deletes from the top while the list is open, ten rows down to two, leaving a popup sized
        // for more rows than it has.
        while (box.Items().Count() > 2)
            box.Items().Delete(0);
        box.AdjustDropDown();
        QVERIFY(box.ListWindow()->parentWidget()->height() < tall);
        QCOMPARE(box.log.count("DropDown"), 1); // fitting is no new drop-down
        box.SetDroppedDown(false);
    }

    // Enter, Escape and Tab of a closed box are the form's keys; the box sees them first.
    void dialogKeysReachTheForm()
    {
        QDialog dialog;
        // Made before the buttons, since Qt's tab order follows creation: Tab from the box must
        // land on the first button.
        auto* box = new TRecordingCombo(&dialog);
        auto* next = new QPushButton("下一个", &dialog);
        next->move(0, 40);
        auto* ok = new QPushButton("确定", &dialog);
        ok->move(100, 40);
        // As the default button it is what Enter presses once the box lets the key through, and
        // its click accepts the dialog.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        int keyDowns = 0;
        box->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
            if (key == vk::VK_RETURN || key == vk::VK_ESCAPE || key == vk::VK_TAB)
                ++keyDowns;
        };
        box->Items().Add("a");
        box->SetText("a");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Tab);
        QTRY_VERIFY(next->hasFocus());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(box->Text(), QString("a"));
        // Accepting hid the dialog, so it is shown again before Escape is tried.
        dialog.show();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // One each for Tab, Enter and Escape: the box's OnKeyDown saw the keys although the form
        // acted on them.
        QCOMPARE(keyDowns, 3);
    }

    void enterInTheOpenListTakesTheHighlight()
    {
        TRecordingCombo box;
        box.Items().Add("a");
        box.Items().Add("b");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedDown(true);
        QTRY_VERIFY(box.DroppedDown());
        // A choice made from code raises no events, so the Click and Change found below can only
        // come from Enter.
        box.SetItemIndex(1); // highlighted while open
        box.log.clear();
        // Sent to the list, not the box. Enter closes the list and reports the highlighted row as
        // the operator's choice, even though that row is already the ItemIndex.
        QTest::keyClick(box.ListWindow(), Qt::Key_Return);
        QVERIFY(!box.DroppedDown());
        QCOMPARE(box.ItemIndex(), 1);
        QCOMPARE(box.Text(), QString("b"));
        QCOMPARE(box.log.filter(QRegularExpression("^(Click|Change)$")), QStringList({"Click", "Change"}));
    }

    // A list opened with no rows counts as open; F4 or the button closes it like a shown
    // list, and the next one opens it again (its drop-down may bring rows).
    void emptyOpenListTogglesByKeyAndButton()
    {
        TRecordingCombo box;
        box.resize(150, box.sizeHint().height());
        int closeUps = 0;
        // Counts closings, to show that an open list without rows is really closed and reported
        // once per toggle.
        box.OnCloseUp = [&](QObject*) { ++closeUps; };
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedDown(true);
        QVERIFY(box.DroppedDown());
        QTest::keyClick(&box, Qt::Key_F4);
        QVERIFY(!box.DroppedDown());
        QCOMPARE(closeUps, 1);

        box.SetDroppedDown(true);
        // Five pixels in from the right edge, at half height, the click falls on the drop-down
        // button and not in the edit.
        QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.width() - 5, box.height() / 2));
        QVERIFY(!box.DroppedDown());
        QCOMPARE(closeUps, 2);

        box.OnDropDown = [&box](QObject*) { box.Items().Add("a"); };
        QTest::keyClick(&box, Qt::Key_F4);
        QTRY_VERIFY(box.ListWindow()->isVisible());
        // Two openings from code and one by F4 make three; the closings in between add none.
        QCOMPARE(box.log.count("DropDown"), 3);
        box.SetDroppedDown(false);

        // Rows that came while the empty list was open show at the next F4.
        box.OnDropDown = nullptr;
        // With the handler gone and the lines cleared, the next opening stays empty, and "b"
        // arrives only once the list counts as open.
        box.Items().Clear();
        box.SetDroppedDown(true);
        box.Items().Add("b");
        QTest::keyClick(&box, Qt::Key_F4);
        QTRY_VERIFY(box.ListWindow()->isVisible());
        // The fourth DropDown came from opening the empty list. F4 then shows the new row as part
        // of that same opening and raises no fifth.
        QCOMPARE(box.log.count("DropDown"), 4);
        box.SetDroppedDown(false);
    }

    void autoDropDownOpensOnTyping()
    {
        TCustomComboBox box;
        box.Items().Add("a");
        box.AutoDropDown = true;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The one key does both jobs: it opens the list and still types its letter, which the text
        // check below depends on.
        QTest::keyClick(&box, Qt::Key_A);
        QTRY_VERIFY(box.DroppedDown());
        // While the list is open, typing still goes to the edit.
        QTest::keyClick(box.ListWindow(), Qt::Key_B);
        QCOMPARE(box.Text(), QString("ab"));
        box.SetDroppedDown(false);
    }
};

KV_TEST_MAIN(tst_ComboBox)
#include "tst_combobox.moc"

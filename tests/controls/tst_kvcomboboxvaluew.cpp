// The value combo box: choosing and reading by value, the choice following the values, the
// drop-down width, and read-only mode under real mouse and keyboard input.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QWheelEvent>
#include <QtTest>

#include "ControlKinds.h"
#include "EditMenu.h"
#include "Forms.h"
#include "Keys.h"
#include "StdCtrls.h"
#include "kvComboBox.h"
#include "kvComboBoxValueEn.h"
#include "TestMain.h"

namespace {

// Drives the value combo box through its public methods, its published properties, its message
// filter and simulated mouse and keyboard input. Most tests build a fresh box, load its parallel
// text and value lists through Fill, act on it, and compare index, value, text and the number of
// notifications. TProbeCombo makes FilterMessage public so that the message table can feed it
// single messages, while TClosingForm turns a key that gets past the box into a visible effect.
// Lists are filled before a value is chosen, and a box is shown before its list is opened, since
// later steps rest on both.
class TProbeCombo : public TkvComboBoxValueW {
public:
    using TkvComboBoxValueW::TkvComboBoxValueW;
    using TkvComboBoxValueW::FilterMessage;
};

// A form that closes itself on Alt+F4 when the key reaches it.
class TClosingForm : public QWidget {
protected:
    // Qt offers a key to the parent when the focused child ignores it, so a closed form proves
    // that the box let Alt+F4 through.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_F4 && (e->modifiers() & Qt::AltModifier))
            close();
        else
            QWidget::keyPressEvent(e);
    }
};

// Texts and values pair up by position: item i carries value i. Choose an item after this call,
// not before, because replacing the values can clear a choice.
void Fill(TkvComboBoxValueW& box, const QStringList& items, const QStringList& values)
{
    box.Items().Assign(items);
    box.Values().Assign(values);
}

// Aims at the drop-down button, 5 pixels in from the right edge at half height; a box 150 wide
// gives x = 145.
QPoint ArrowPoint(const QWidget& box)
{
    return QPoint(box.width() - 5, box.height() / 2);
}

} // namespace

class tst_kvComboBoxValueW : public QObject {
    Q_OBJECT

private slots:
    // Test mode sends QStandardPaths to separate test locations, so a run does not touch the
    // user's own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void creationDefaults()
    {
        TkvComboBoxValueW box;
        QCOMPARE(box.DropDownCount(), 16);
        QVERIFY(!box.ReadOnly());
        QVERIFY(!box.DropDownAutoWidth);
        QCOMPARE(box.Style(), csDropDown);
        // The dialog services find these by name.
        for (const char* name : {"ReadOnly", "Value", "Color", "Font", "Enabled", "Text", "ItemIndex"})
            QVERIFY2(box.metaObject()->indexOfProperty(name) >= 0, name);
    }

    void setValueChoosesAndNotifiesOnce()
    {
        TkvComboBoxValueW box;
        Fill(box, {"申购", "赎回"}, {"1", "2"});
        // Counts through the whole test: choosing "2" makes it 1, choosing "2" again leaves it at
        // 1, and the unknown "9" makes it 2, because losing a choice is a change too.
        int changes = 0;
        box.OnChange = [&](QObject* sender) {
            // QCOMPARE returns from the lambda when it fails, so a wrong sender also leaves the
            // count short.
            QCOMPARE(sender, &box);
            ++changes;
        };
        box.SetValue("2");
        QCOMPARE(box.ItemIndex(), 1);
        QCOMPARE(box.Value(), QString("2"));
        QCOMPARE(changes, 1);
        box.SetValue("2");
        QCOMPARE(changes, 1);
        box.SetValue("9"); // no item carries it: the choice is cleared
        QCOMPARE(box.ItemIndex(), -1);
        QCOMPARE(box.Value(), QString());
        QCOMPARE(changes, 2);
        // Through the published property, as the dialog services write it.
        QVERIFY(box.setProperty("Value", "1"));
        QCOMPARE(box.property("Value").toString(), QString("1"));
    }

    // An empty value makes the item's text stand in for it when looking up, but not when reading.
    // Item 0 is found by "全部", yet GetValue then returns the stored empty string, so what was set
    // is not what is read back. An index past the end, such as 5, gives an empty string.
    void itemWithoutValueIsChosenByItsText()
    {
        TkvComboBoxValueW box;
        Fill(box, {"全部", "赎回"}, {"", "2"});
        QCOMPARE(box.GetItemValue(0), QString("全部"));
        QCOMPARE(box.GetItemValue(5), QString());
        box.SetValue("全部");
        QCOMPARE(box.ItemIndex(), 0);
        QCOMPARE(box.GetValue(), QString());
    }

    // Both items carry "x". With item 1 chosen the value already matches, so the choice must not
    // jump to the first match; with nothing chosen the search starts from the top and takes item
    // 0.
    void sameValueTwiceKeepsTheChosenItem()
    {
        TkvComboBoxValueW box;
        Fill(box, {"a", "b"}, {"x", "x"});
        box.SetItemIndex(1);
        box.SetValue("x");
        QCOMPARE(box.ItemIndex(), 1);
        box.SetItemIndex(-1);
        box.SetValue("x");
        QCOMPARE(box.ItemIndex(), 0);
    }

    // In the drop-down style the text decides the value. "aBC" equals "Abc" apart from case and so
    // reads as "7"; "Def" cut to "De" matches no item and reads as empty, although item 1 had been
    // chosen.
    void typedTextInOtherCaseFindsTheItem()
    {
        TkvComboBoxValueW box;
        Fill(box, {"Abc", "Def"}, {"7", "8"});
        box.show();
        QTest::keyClicks(&box, "aBC");
        QCOMPARE(box.Text(), QString("aBC"));
        QCOMPARE(box.Value(), QString("7"));
        // An item chosen whose text was then edited no longer counts by its index.
        box.SetValue("8");
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.Text(), QString("De"));
        QCOMPARE(box.Value(), QString());
    }

    // This style has no text to edit, so the value comes from the chosen index: none gives an
    // empty string, 1 gives "2".
    void listStyleReadsTheIndex()
    {
        TkvComboBoxValueW box;
        box.SetStyle(csDropDownList);
        Fill(box, {"申购", "赎回"}, {"1", "2"});
        QCOMPARE(box.Value(), QString()); // filling the lists chooses nothing
        box.SetItemIndex(1);
        QCOMPARE(box.Value(), QString("2"));
    }

    void choiceFollowsTheValues()
    {
        TkvComboBoxValueW box;
        Fill(box, {"a", "b"}, {"1", "2"});
        box.SetValue("2");
        // Starts counting after the first choice, so only changes caused by editing the values are
        // seen.
        int changes = 0;
        box.OnChange = [&](QObject*) { ++changes; };
        box.Values().Put(1, "3"); // the chosen item carries a new value: it stays chosen
        QCOMPARE(box.ItemIndex(), 1);
        QCOMPARE(changes, 0);
        box.Values().Put(1, ""); // its value is gone: the choice is cleared
        QCOMPARE(box.ItemIndex(), -1);
        QCOMPARE(changes, 1);

        // SetValues must take over the contents, not the list itself: changing the caller's list
        // afterwards leaves the box at "8" and "9".
        TStringList copy({"8", "9"});
        box.SetValues(copy);
        copy.Put(0, "changed");
        QCOMPARE(box.Values().ToQStringList(), QStringList({"8", "9"}));
    }

    void clearEmptiesItemsTextAndValues()
    {
        TkvComboBoxValueW box;
        Fill(box, {"a", "b"}, {"1", "2"});
        // Choosing first puts text into the edit, so the test also shows that Clear removes that
        // text and not just the two lists.
        box.SetValue("1");
        box.Clear();
        QCOMPARE(box.Items().Count(), 0);
        QCOMPARE(box.Values().Count(), 0);
        QCOMPARE(box.Text(), QString());
        QCOMPARE(box.Value(), QString());
    }

    void userChoiceReappliesTheValue()
    {
        TkvComboBoxValueW box;
        Fill(box, {"申购", "赎回"}, {"1", "2"});
        // Each entry records the value as the handler reads it, so the expected list fixes two
        // things: OnClick comes before OnChange, and the new value is already readable in both.
        QStringList events;
        box.OnClick = [&](QObject*) { events << "click:" + box.Value(); };
        box.OnChange = [&](QObject*) { events << "change:" + box.Value(); };
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedDown(true);
        QTRY_VERIFY(box.DroppedDown());
        QAbstractItemView* list = box.ListWindow();
        // The click goes to the viewport because visualRect returns viewport coordinates. Row 1 is
        // the second item, the one with value "2".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(1, 0)).center());
        QTRY_VERIFY(!box.DroppedDown());
        QCOMPARE(events, QStringList({"click:2", "change:2"}));
    }

    // The rows differ in the wanted text width and in whether the option is on. "off" repeats the
    // long text of the first row, so only the option can explain the different result.
    void autoWidth_data()
    {
        QTest::addColumn<bool>("autoWidth");
        QTest::addColumn<int>("longest"); // pixels wanted for the longest item
        QTest::addColumn<bool>("widened");
        QTest::newRow("longest 150 px") << true << 150 << true;
        QTest::newRow("all under 110 px") << true << 100 << false;
        QTest::newRow("off") << false << 150 << false;
    }
    void autoWidth()
    {
        QFETCH(bool, autoWidth);
        QFETCH(int, longest);
        QFETCH(bool, widened);
        TkvComboBoxValueW box;
        // The fixed width of 120 is the threshold: the list widens only if the longest text plus
        // 10 pixels exceeds it, hence the 110 in the row names.
        box.resize(120, box.sizeHint().height());
        const QFontMetrics metrics(box.font());
        // Grows the text until one more character would pass the wanted width, so the test does
        // not depend on the font. With characters 12 pixels wide, 150 stops at 12 characters, or
        // 144 pixels, and 100 stops at 8, or 96.
        QString text = "应付账款";
        while (metrics.horizontalAdvance(text + "款") <= longest)
            text += "款";
        Fill(box, {"现金", text}, {"1", "2"});
        box.DropDownAutoWidth = autoWidth;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.SetDroppedDown(true);
        QTRY_VERIFY(box.DroppedDown());
        // A text of 144 pixels expects 154. One of 96 would need 106, less than the box, so the
        // list keeps the box's 120.
        const int expected = widened ? metrics.horizontalAdvance(text) + 10 : 120;
        // Guards the test data: with a font whose text ends up too short to need widening, the row
        // would prove nothing.
        QVERIFY(!widened || expected > 120);
        QCOMPARE(box.DroppedWidth(), expected);
        // The view's parent is the popup around it; a frame may add to its width, hence at least
        // and not equal.
        QVERIFY(box.ListWindow()->parentWidget()->width() >= expected);
        box.SetDroppedDown(false);
    }

    // Each row of the read-only message table.
    void readOnlyMessageTable_data()
    {
        // Column types must match exactly what is streamed into the rows, which is why characters
        // are cast to int below. The window travels as int and is cast back to TComboWindow in the
        // test.
        QTest::addColumn<int>("window");
        QTest::addColumn<uint>("msg");
        QTest::addColumn<int>("wParam");
        QTest::addColumn<bool>("passes");
        const int control = int(TComboWindow::Control), edit = int(TComboWindow::Edit),
                  list = int(TComboWindow::List);
        // On the box itself a press or double click is held back, while the release passes. Plain
        // keys are held back too, even Home, which the edit lets through.
        QTest::newRow("control button down") << control << kvmsg::WM_LBUTTONDOWN << 0 << false;
        QTest::newRow("control double click") << control << kvmsg::WM_LBUTTONDBLCLK << 0 << false;
        QTest::newRow("control button up") << control << kvmsg::WM_LBUTTONUP << 0 << true;
        QTest::newRow("control key down") << control << kvmsg::WM_KEYDOWN << int('A') << false;
        QTest::newRow("control key home") << control << kvmsg::WM_KEYDOWN << vk::VK_HOME << false;
        QTest::newRow("control alt+f4") << control << kvmsg::WM_SYSKEYDOWN << vk::VK_F4 << true;
        QTest::newRow("control alt+down") << control << kvmsg::WM_SYSKEYDOWN << vk::VK_DOWN << false;
        QTest::newRow("control wheel") << control << kvmsg::WM_MOUSEWHEEL << 0 << false;
        QTest::newRow("control char") << control << kvmsg::WM_CHAR << int('a') << true;
        // The edit and the list obey the same rules, so one loop writes the rows for both, with
        // the window's name as prefix to keep them apart.
        for (int w : {edit, list}) {
            const QByteArray name = w == edit ? "edit " : "list ";
            QTest::newRow(name + "char a") << w << kvmsg::WM_CHAR << int('a') << false;
            // Ctrl with a letter arrives as a control character, numbered by the letter's place in
            // the alphabet: V is 22 and C is 3. Copying leaves the text alone and passes; pasting
            // does not.
            QTest::newRow(name + "char ctrl+v") << w << kvmsg::WM_CHAR << 22 << false;
            QTest::newRow(name + "char ctrl+c") << w << kvmsg::WM_CHAR << 3 << true;
            // Keys that move the choice or open the list are held back; those in the next loop
            // only move the caret, or belong to copying, and pass.
            for (int key : {vk::VK_PRIOR, vk::VK_NEXT, vk::VK_UP, vk::VK_DOWN, vk::VK_F4})
                QTest::newRow(name + "key " + QByteArray::number(key)) << w << kvmsg::WM_KEYDOWN << key << false;
            for (int key : {vk::VK_HOME, vk::VK_END, vk::VK_LEFT, vk::VK_RIGHT, int('C')})
                QTest::newRow(name + "key " + QByteArray::number(key)) << w << kvmsg::WM_KEYDOWN << key << true;
            // The same key code gives opposite results by message: F4 as WM_KEYDOWN is held back,
            // but with Alt it comes as WM_SYSKEYDOWN and passes, so the form can still be closed.
            QTest::newRow(name + "alt+f4") << w << kvmsg::WM_SYSKEYDOWN << vk::VK_F4 << true;
            QTest::newRow(name + "alt+down") << w << kvmsg::WM_SYSKEYDOWN << vk::VK_DOWN << false;
            QTest::newRow(name + "button down") << w << kvmsg::WM_LBUTTONDOWN << 0 << true;
            QTest::newRow(name + "paste") << w << kvmsg::WM_PASTE << 0 << true;
        }
    }
    // Sends one message through the filter twice, before and after SetReadOnly, so a row expecting
    // false shows that read-only mode is what stops it.
    void readOnlyMessageTable()
    {
        QFETCH(int, window);
        QFETCH(uint, msg);
        QFETCH(int, wParam);
        QFETCH(bool, passes);
        TProbeCombo box;
        TMessage m;
        m.Msg = msg;
        m.WParam = wParam;
        m.Window = TComboWindow(window);
        QVERIFY(box.FilterMessage(m)); // everything passes while editable
        box.SetReadOnly(true);
        QCOMPARE(box.FilterMessage(m), passes);
    }

    void readOnlyDropDownUnderRealInput()
    {
        TClosingForm form;
        auto* box = new TkvComboBoxValueW(&form);
        box->setGeometry(10, 10, 150, box->sizeHint().height());
        Fill(*box, {"申购", "赎回", "转换"}, {"1", "2", "3"});
        // The middle of three items is chosen, so a step in either direction would change the
        // value and be noticed.
        box->SetValue("2");
        // Taken before read-only mode is set, to compare with at the end.
        const QColor base = box->palette().color(QPalette::Base);
        box->SetReadOnly(true);
        QVERIFY(box->EditWindow()->isReadOnly());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        box->setFocus();

        QTest::mouseClick(box, Qt::LeftButton, {}, ArrowPoint(*box));
        QTest::mouseDClick(box, Qt::LeftButton, {}, ArrowPoint(*box));
        // Lets queued events run first; a list about to open would otherwise escape the check.
        QCoreApplication::processEvents();
        QVERIFY(!box->DroppedDown());
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_F4})
            QTest::keyClick(box, key);
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        // An angle delta of -120 is one wheel notch downwards.
        QWheelEvent wheel(QPointF(20, 5), box->mapToGlobal(QPointF(20, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QVERIFY(!box->DroppedDown());
        QCOMPARE(box->Value(), QString("2"));

        QTest::keyClicks(box, "x");
        QTest::keyClick(box, Qt::Key_Backspace);
        // Selects both characters, so that a paste or cut that got through would have something to
        // replace or remove.
        box->SetSel(0, 2);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(box->Text(), QString("赎回"));

        // Emptied first, so the text found afterwards can only come from this Ctrl+C and not from
        // the Ctrl+X above.
        QApplication::clipboard()->clear();
        box->SetSel(0, 2);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("赎回"));
        QTest::keyClick(box, Qt::Key_Home);
        QCOMPARE(box->CaretPos(), 0);
        QTest::keyClick(box, Qt::Key_End);
        QCOMPARE(box->CaretPos(), 2);

        // Neither disabled nor recoloured.
        QVERIFY(box->isEnabled());
        QCOMPARE(box->palette().color(QPalette::Base), base);

        // Must come last, since the key closes the form that holds the box.
        QTest::keyClick(box, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(!form.isVisible());
    }

    // Tab with the list open closes the list first, then moves on: the next field takes
    // what is typed after it. Shift+Tab likewise moves back.
    void tabClosesTheOpenListThenMovesOn_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("value combo, drop-down") << "drop-down";
        QTest::newRow("value combo, drop-down list") << "drop-down list";
        QTest::newRow("host value combo") << "host";
    }
    void tabClosesTheOpenListThenMovesOn()
    {
        QFETCH(QString, kind);
        TForm form;
        form.resize(400, 80);
        // The box stands between two edits, so a Tab in either direction lands in a field whose
        // text shows where typing went.
        auto* before = new TEdit(&form);
        before->setObjectName("before");
        before->setGeometry(10, 10, 60, 21);
        TCustomComboBox* box = nullptr;
        if (kind == "host") {
            auto* host = new TkvComboBoxValue(&form);
            host->AddItemValue("申购", "1");
            host->AddItemValue("赎回", "2");
            box = host;
        } else {
            auto* value = new TkvComboBoxValueW(&form);
            if (kind == "drop-down list")
                value->SetStyle(csDropDownList);
            Fill(*value, {"申购", "赎回"}, {"1", "2"});
            box = value;
        }
        box->setObjectName("box");
        box->setGeometry(80, 10, 120, 21);
        auto* rate = new TEdit(&form);
        rate->setObjectName("rate");
        rate->setGeometry(210, 10, 100, 21);
        const QList<QWidget*> controls{before, box, rate};
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        QTRY_COMPARE(FocusedAmong(controls), box);
        // Compared again after each walk: the box must take none of the typed characters, nor
        // change its choice while its list closes.
        const QString text = box->Text();

        PressKey(Qt::Key_F4);
        QTRY_VERIFY(box->DroppedDown());
        // One Tab must both close the list and reach "rate"; a box that used up the key just to
        // close would keep the focus and fail here.
        QCOMPARE(TabWalk(1, controls), QStringList{"rate"});
        QVERIFY(!box->DroppedDown());
        TypeText("1.5");
        QCOMPARE(rate->text(), QString("1.5"));
        QCOMPARE(box->Text(), text);

        // Walking backwards from "rate" returns to the box, so the second half starts with the
        // focus where the first half did.
        QCOMPARE(TabWalk(1, controls, true), QStringList{"box"});
        PressKey(Qt::Key_F4);
        QTRY_VERIFY(box->DroppedDown());
        QCOMPARE(TabWalk(1, controls, true), QStringList{"before"});
        QVERIFY(!box->DroppedDown());
        TypeText("x");
        QCOMPARE(before->text(), QString("x"));
        QCOMPARE(box->Text(), text);
        form.hide();
    }

    // The read-only grey the dialogs give a box (its Color) shows on screen whatever the box's
    // style and the desktop's style, against the white of an open box.
    void readOnlyGreyShowsInEveryStyle_data()
    {
        // One row for each pairing of an installed Qt style with a kind of box, so the number of
        // rows depends on the platform.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("desktop");
        for (const QString& desktop : QStyleFactory::keys())
            for (const char* kind : {"drop-down", "drop-down list", "host"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(kind, desktop))) << QString(kind) << desktop;
    }
    void readOnlyGreyShowsInEveryStyle()
    {
        QFETCH(QString, kind);
        QFETCH(QString, desktop);
        // Widgets do not own the style given to setStyle. It is held here so that it outlives the
        // boxes, which are destroyed at the end of each call of the lambda.
        std::unique_ptr<QStyle> style(QStyleFactory::create(desktop));
        QVERIFY(style);
        // The colour of the face half-way along the box, away from its text and its button.
        auto face = [&](quint32 color) {
            std::unique_ptr<TCustomComboBox> box;
            if (kind == "host") {
                auto* host = new TkvComboBoxValue;
                host->AddItemValue("甲", "1");
                box.reset(host);
            } else {
                auto* value = new TkvComboBoxValueW;
                if (kind == "drop-down list")
                    value->SetStyle(csDropDownList);
                Fill(*value, {"甲"}, {"1"});
                box.reset(value);
            }
            box->setStyle(style.get());
            box->resize(160, 22);
            // 0xFFFFFFFF is a marker meaning that Color is not set at all, which gives the look of
            // an untouched box.
            if (color != 0xFFFFFFFF)
                SetPublishedProperty(box.get(), "Color", QVariant::fromValue<quint32>(color));
            box->SetItemIndex(0);
            const QImage shot = box->grab().toImage();
            return shot.pixelColor(box->width() / 2, box->height() / 2);
        };
        const QColor untouched = face(0xFFFFFFFF);
        const QColor open = face(clWindow);
        const QColor grey = face(RGB(240, 240, 240));
        QVERIFY2(untouched == open, qPrintable(untouched.name() + " " + open.name()));
        // Asks for a grey level at least 8 lower. White against 240 differs by 15, which leaves a
        // style some room for its own shading.
        QVERIFY2(qGray(open.rgb()) - qGray(grey.rgb()) >= 8, qPrintable(open.name() + " " + grey.name()));
    }

    // Read-only stays read-only when the box changes style: the edit a drop-down style brings
    // takes no typing, and the list style takes no keys.
    void readOnlySurvivesAStyleChange()
    {
        TkvComboBoxValueW box;
        box.SetStyle(csDropDownList);
        Fill(box, {"申购", "赎回"}, {"1", "2"});
        box.SetValue("1");
        // Set while the box has the list style, so the edit that arrives with the next style
        // change has to pick the flag up.
        box.SetReadOnly(true);
        box.SetStyle(csDropDown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(&box, "x");
        QTest::keyClick(&box, Qt::Key_Backspace);
        QTest::keyClick(&box, Qt::Key_Down);
        // Nor does the edit's own menu change the text.
        box.SetSel(0, 2);
        TriggerEditMenu(box.EditWindow(), "Delete");
        QCOMPARE(box.Text(), QString("申购"));
        QCOMPARE(box.Value(), QString("1"));
        QVERIFY(box.EditWindow()->isReadOnly());
        box.SetStyle(csDropDownList);
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.Value(), QString("1"));
        // The reverse order: the flag is cleared in the list style, and the next edit must arrive
        // open for typing.
        box.SetReadOnly(false);
        box.SetStyle(csDropDown);
        QVERIFY(!box.EditWindow()->isReadOnly());

        // The host's box likewise.
        TkvComboBoxValue host;
        host.AddItemValue("申购", "1");
        host.SetValue("1");
        host.SetReadOnly(true);
        host.SetStyle(csDropDown);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::keyClicks(&host, "x");
        QTest::keyClick(&host, Qt::Key_Backspace);
        QCOMPARE(host.Text(), QString("申购"));
        QVERIFY(host.EditWindow()->isReadOnly());
    }

    // The list style has no edit to refuse input, so the box itself must ignore clicks, arrows,
    // Alt+Down and Space.
    void readOnlyListStyleUnderRealInput()
    {
        TkvComboBoxValueW box;
        box.SetStyle(csDropDownList);
        Fill(box, {"申购", "赎回", "转换"}, {"1", "2", "3"});
        box.SetValue("1");
        box.SetReadOnly(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::mouseClick(&box, Qt::LeftButton);
        QTest::keyClick(&box, Qt::Key_Down);
        QTest::keyClick(&box, Qt::Key_Down, Qt::AltModifier);
        QTest::keyClick(&box, Qt::Key_Space);
        QCoreApplication::processEvents();
        QVERIFY(!box.DroppedDown());
        QCOMPARE(box.Value(), QString("1"));

        // Editable again: the same input works.
        box.SetReadOnly(false);
        // Also proves that the input above did reach the box: the same Down key now moves from "1"
        // to "2".
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(box.Value(), QString("2"));
        QTest::mouseClick(&box, Qt::LeftButton);
        QTRY_VERIFY(box.DroppedDown());
        box.SetDroppedDown(false);
    }
};

// The moc file included next is needed because the Q_OBJECT class lives in this source file;
// without it the class's meta-object code is missing when linking.
KV_TEST_MAIN(tst_kvComboBoxValueW)
#include "tst_kvcomboboxvaluew.moc"

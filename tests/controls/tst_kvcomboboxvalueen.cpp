// The searchable value combo box: the list rebuilt from the rows that match what is typed or
// pasted (local filter or OnQuery), choosing a value by looking up its row, and the editing
// keys with the caret restored.

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QtTest>

#include "Recordset.h"
#include "EditMenu.h"
#include "RowsetBuilder.h"
#include "Forms.h"
#include "Keys.h"
#include "StdCtrls.h"
#include "kvComboBoxValueEn.h"
#include "TestMain.h"

namespace {

const QStringList kColumns = {"vc_code:string", "vc_name:string"};
const QList<QList<Variant>> kSubjects = {{"101", "现金"}, {"102", "银行存款"}, {"220", "应付账款"}};

// A shown box over local rows (codes and names), as an owner sets it up.
struct LocalBox {
    explicit LocalBox(const QList<QList<Variant>>& rows = kSubjects)
    {
        box.KeyField = "vc_code";
        box.DisplayFields = {"vc_code", "vc_name"};
        box.ConnecttDBQuery = false;
        box.DataSet()->SetRecordset(MakeRecordset(kColumns, rows));
        box.LocalSource = &box;
        box.resize(200, box.sizeHint().height());
        box.show();
    }
    ~LocalBox() { box.SetDroppedDown(false); }
    TkvComboBoxValueEn box;
};

QStringList ItemsOf(const TkvComboBoxValueEn& box) { return box.Items().ToQStringList(); }

// One key event carrying the given text, as a keyboard layout or an input method sends it.
void TypeUnit(QWidget* w, const QString& text)
{
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// Rows whose code or name contains text (the owner's own search) or whose code is text.
RecordsetPtr Search(const QString& text, bool byKey)
{
    QList<QList<Variant>> rows;
    for (const auto& row : kSubjects) {
        const QString code = row[0].ToString(), name = row[1].ToString();
        if (byKey ? code == text : (code.contains(text) || name.contains(text)))
            rows << row;
    }
    return MakeRecordset(kColumns, rows);
}

// A shown box that asks its owner for rows on every search, recording each call as
// "text:byKey".
struct QueryBox {
    QueryBox()
    {
        box.KeyField = "vc_code";
        box.DisplayFields = {"vc_code", "vc_name"};
        box.OnQuery = [this](const QString& text, bool byKey, RecordsetPtr& rs) {
            calls << QString("%1:%2").arg(text).arg(byKey);
            rs = Search(text, byKey);
        };
        box.show();
    }
    ~QueryBox() { box.SetDroppedDown(false); }
    TkvComboBoxValueEn box;
    QStringList calls;
};


} // namespace

class tst_kvComboBoxValueEn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void creationDefaults()
    {
        TkvComboBoxValueEn box;
        QVERIFY(box.ConnecttDBQuery);
        QCOMPARE(box.ViewRecordCount, 100);
        QVERIFY(!box.OnQuery);
        QVERIFY(!box.LocalSource);
        QCOMPARE(box.Text(), QString());
        // The value combo's own defaults hold for the searchable box too.
        QCOMPARE(box.DropDownCount(), 16);
        QCOMPARE(box.Style(), csDropDown);
        QVERIFY(!box.ReadOnly());
        QCOMPARE(box.Value(), QString());
        QVERIFY(box.metaObject()->indexOfProperty("ConnecttDBQuery") >= 0);
        QVERIFY(box.metaObject()->indexOfProperty("ViewRecordCount") >= 0);
        // Its own data set, empty and unowned, goes with the box.
        auto* owned = new TkvComboBoxValueEn;
        QPointer<TADODataSet> rows = owned->DataSet();
        QVERIFY(rows);
        QVERIFY(!rows->parent());
        QVERIFY(!rows->Active());
        QCOMPARE(rows->RecordCount(), 0);
        delete owned;
        QVERIFY(rows.isNull());
    }

    void searchFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::newRow("plain") << "10" << "(vc_code like '%10%') or (vc_name like '%10%')";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("quote") << "a'b" << "(vc_code like '%a''b%') or (vc_name like '%a''b%')";
        QTest::newRow("wildcards") << "%*[" << "(vc_code like '%[%][*][[]%') or (vc_name like '%[%][*][[]%')";
    }
    void searchFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QCOMPARE(TkvComboBoxValueEn::SearchFilter({"vc_code", "", "vc_name"}, typed), filter);
    }

    // Whatever is typed, the filter finds exactly the rows that contain it as text.
    void typedTextIsALiteral_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* t : {"%", "*", "[", "]", "[]", "[%]", "_", "'", "''", "\\", "a]b",
                              "' or vc_code like '%", "%') or (vc_code like '%", "现%金"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void typedTextIsALiteral()
    {
        QFETCH(QString, typed);
        TkvComboBoxValueEn box;
        box.DataSet()->SetRecordset(MakeRecordset(
            kColumns, {{"1", "x" + typed + "y"}, {"2", "plain"}, {"3", "other 现金 text"}}));
        box.DataSet()->SetFilter(TkvComboBoxValueEn::SearchFilter({"vc_code", "vc_name"}, typed));
        box.DataSet()->SetFiltered(true);
        QCOMPARE(box.DataSet()->RecordCount(), 1);
        QCOMPARE(box.DataSet()->FieldByName("vc_code")->AsString(), QString("1"));
    }

    void typingOneThenZeroListsTheMatches()
    {
        LocalBox f;
        QTest::keyClick(&f.box, Qt::Key_1);
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
        QTest::keyClick(&f.box, Qt::Key_0);
        QCOMPARE(f.box.DataSet()->Filter(), QString("(vc_code like '%10%') or (vc_name like '%10%')"));
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
        QCOMPARE(f.box.Values().ToQStringList(), QStringList({"101", "102"}));
        QVERIFY(f.box.DroppedDown());
        QCOMPARE(f.box.ItemIndex(), 0); // the first row is highlighted
        QCOMPARE(f.box.Text(), QString("10"));
        QCOMPARE(f.box.CaretPos(), 2);
        // The rows the list shows are the filtered ones, at most what fits.
        QCOMPARE(f.box.ListWindow()->model()->rowCount(), 2);
    }

    // Once the list is open it has the keyboard; typing still edits and searches.
    void keysAtTheOpenList()
    {
        LocalBox f;
        QTest::keyClick(&f.box, Qt::Key_2);
        QVERIFY(f.box.DroppedDown());
        QAbstractItemView* list = f.box.ListWindow();
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(f.box.Items().Count(), 3);
        QTest::keyClick(list, Qt::Key_1);
        QTest::keyClick(list, Qt::Key_0);
        QCOMPARE(f.box.Text(), QString("10"));
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
        QTest::keyClick(list, Qt::Key_Down); // the list moves its highlight
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!f.box.DroppedDown());
        QCOMPARE(f.box.Text(), QString("102 银行存款"));
        QCOMPARE(f.box.Value(), QString("102"));
    }

    void typedWildcardsMatchThemselves()
    {
        LocalBox f({{"1%2", "百分"}, {"152", "其他"}, {"1*2", "星"}, {"[1]", "括号"}});
        TypeUnit(&f.box, "%");
        QCOMPARE(ItemsOf(f.box), QStringList({"1%2 百分"}));
        f.box.SetText("");
        TypeUnit(&f.box, "*");
        QCOMPARE(ItemsOf(f.box), QStringList({"1*2 星"}));
        f.box.SetText("");
        TypeUnit(&f.box, "[");
        QCOMPARE(ItemsOf(f.box), QStringList({"[1] 括号"}));
    }

    void quoteIsDiscardedButTheListRefreshes()
    {
        for (const char* quote : {"'", "\""}) {
            LocalBox f;
            QTest::keyClicks(&f.box, "10");
            f.box.Items().Clear();
            f.box.Values().Clear();
            int changes = 0;
            f.box.OnChange = [&](QObject*) { ++changes; };
            TypeUnit(&f.box, quote);
            QCOMPARE(f.box.Text(), QString("10"));
            QCOMPARE(f.box.CaretPos(), 2);
            QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
            QCOMPARE(changes, 0);
        }
    }

    void backspace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selStart");
        QTest::addColumn<int>("selEnd");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("filter");
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        QTest::newRow("caret after b") << "abcd" << 2 << 2 << "acd" << 1
                                       << "(vc_code like '%acd%') or (vc_name like '%acd%')";
        QTest::newRow("bc selected") << "abcd" << 1 << 3 << "ad" << 1
                                     << "(vc_code like '%ad%') or (vc_name like '%ad%')";
        QTest::newRow("caret at start") << "abcd" << 0 << 0 << "abcd" << 0
                                        << "(vc_code like '%abcd%') or (vc_name like '%abcd%')";
        QTest::newRow("after a pair") << "a" + clef + "b" << 3 << 3 << "ab" << 1
                                      << "(vc_code like '%ab%') or (vc_name like '%ab%')";
        QTest::newRow("chinese") << "现金" << 2 << 2 << "现" << 1
                                 << QStringLiteral("(vc_code like '%现%') or (vc_name like '%现%')");
    }
    void backspace()
    {
        QFETCH(QString, text);
        QFETCH(int, selStart);
        QFETCH(int, selEnd);
        QFETCH(QString, after);
        QFETCH(int, caret);
        QFETCH(QString, filter);
        LocalBox f;
        f.box.SetText(text);
        f.box.SetSel(selStart, selEnd);
        f.box.Items().Clear();
        int changes = 0;
        f.box.OnChange = [&](QObject*) { ++changes; };
        QTest::keyClick(&f.box, Qt::Key_Backspace);
        QCOMPARE(f.box.Text(), after);
        QCOMPARE(f.box.SelStart(), caret);
        QCOMPARE(f.box.SelLength(), 0);
        QCOMPARE(changes, 1);
        QVERIFY(f.box.DroppedDown()); // the search ran
        QCOMPARE(f.box.DataSet()->Filter(), filter);
    }

    void typingReplacesTheSelection()
    {
        LocalBox f;
        f.box.SetText("1x9");
        f.box.SetSel(1, 3);
        QTest::keyClick(&f.box, Qt::Key_0);
        QCOMPARE(f.box.Text(), QString("10"));
        QCOMPARE(f.box.CaretPos(), 2);
        QCOMPARE(f.box.Items().Count(), 2);
    }

    void characterOutsideTheBasicPlaneArrivesWhole()
    {
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        LocalBox f({{"1" + clef, "符号"}, {"2", "其他"}});
        TypeUnit(&f.box, "1");
        TypeUnit(&f.box, clef.left(1)); // split over two key events
        TypeUnit(&f.box, clef.mid(1));
        QCOMPARE(f.box.Text(), "1" + clef);
        QCOMPARE(f.box.CaretPos(), 3);
        QCOMPARE(ItemsOf(f.box), QStringList({"1" + clef + " 符号"}));
        TypeUnit(&f.box, clef); // in one event
        QCOMPARE(f.box.Text(), "1" + clef + clef);
        QCOMPARE(f.box.CaretPos(), 5);
    }

    void chineseTypedOrCommitted()
    {
        LocalBox f;
        TypeUnit(&f.box, "银");
        QCOMPARE(ItemsOf(f.box), QStringList({"102 银行存款"}));
        QInputMethodEvent commit;
        commit.setCommitString("行存");
        QApplication::sendEvent(&f.box, &commit);
        QCOMPARE(f.box.Text(), QString("银行存"));
        QCOMPARE(f.box.CaretPos(), 3);
        QCOMPARE(ItemsOf(f.box), QStringList({"102 银行存款"}));
    }

    void pasteAndCutSearch()
    {
        LocalBox f;
        QApplication::clipboard()->setText("现");
        f.box.SetText("");
        QTest::keyClick(&f.box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.box.Text(), QString("现"));
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金"}));
        QCOMPARE(f.box.ItemIndex(), 0);
        QCOMPARE(f.box.CaretPos(), 1);

        f.box.SetSel(0, 1);
        QTest::keyClick(&f.box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.box.Text(), QString());
        QCOMPARE(f.box.Items().Count(), 3); // nothing typed: every row
        QCOMPARE(f.box.ItemIndex(), -1);

        // Pasting from the edit's menu searches as well.
        QApplication::clipboard()->setText("银");
        QVERIFY(TriggerEditMenu(f.box.EditWindow(), "&Paste"));
        QCOMPARE(f.box.Text(), QString("银"));
        QCOMPARE(ItemsOf(f.box), QStringList({"102 银行存款"}));
    }

    void enterTakesTheHighlightedItem()
    {
        LocalBox f;
        QTest::keyClicks(&f.box, "10");
        QVERIFY(f.box.DroppedDown());
        QStringList changes;
        f.box.OnChange = [&](QObject*) { changes << f.box.Value(); };
        QTest::keyClick(&f.box, Qt::Key_Return);
        QCOMPARE(f.box.Text(), QString("101 现金"));
        QCOMPARE(f.box.Value(), QString("101"));
        // One choice, one change event, reporting the new value.
        QCOMPARE(changes, QStringList{"101"});
        QVERIFY(!f.box.DroppedDown());
    }

    // Tab with the searched list open closes it first, then moves on: the rate typed next
    // goes to the rate, not into the box ("001.5").
    void tabClosesTheSearchedListThenMovesOn()
    {
        TForm form;
        form.resize(400, 80);
        auto* box = new TkvComboBoxValueEn(&form);
        box->setObjectName("box");
        box->setGeometry(10, 10, 200, 21);
        box->KeyField = "vc_code";
        box->DisplayFields = {"vc_code", "vc_name"};
        box->ConnecttDBQuery = false;
        box->DataSet()->SetRecordset(MakeRecordset(kColumns, kSubjects));
        box->LocalSource = box;
        auto* rate = new TEdit(&form);
        rate->setObjectName("rate");
        rate->setGeometry(220, 10, 100, 21);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        box->setFocus();
        QTRY_VERIFY(box->EditWindow()->hasFocus());
        TypeText("10");
        QVERIFY(box->DroppedDown());
        QCOMPARE(ItemsOf(*box), QStringList({"101 现金", "102 银行存款"}));
        QCOMPARE(TabWalk(1, {box, rate}), QStringList{"rate"});
        QVERIFY(!box->DroppedDown());
        TypeText("1.5");
        QCOMPARE(rate->text(), QString("1.5"));
        QCOMPARE(box->Text(), QString("10"));
        form.hide();
    }

    void setValueInsertsAnUnlistedRowAtTheTop()
    {
        LocalBox f;
        f.box.ViewRecordCount = 2;
        f.box.LoadItems("");
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
        int changes = 0;
        f.box.OnChange = [&](QObject*) { ++changes; };
        f.box.SetValue("220");
        QCOMPARE(ItemsOf(f.box), QStringList({"220 应付账款", "101 现金", "102 银行存款"}));
        QCOMPARE(f.box.ItemIndex(), 0);
        QCOMPARE(f.box.Value(), QString("220"));
        QCOMPARE(changes, 1);
        f.box.SetValue("999"); // no such row: the choice stays
        QCOMPARE(f.box.Value(), QString("220"));
        f.box.SetValue(""); // changes nothing
        QCOMPARE(f.box.Value(), QString("220"));
        // The dialog services write the value by property name.
        QVERIFY(f.box.setProperty("Value", "102"));
        QCOMPARE(f.box.property("Value").toString(), QString("102"));
    }

    void setValueBeforeLocalRowsDoesNothing()
    {
        TkvComboBoxValueEn box;
        box.ConnecttDBQuery = false;
        box.KeyField = "no_such_field"; // not even looked at
        box.SetValue("101");
        QCOMPARE(box.Value(), QString());
        box.DataSet()->SetRecordset(MakeRecordset(kColumns, kSubjects));
        box.SetValue("101"); // rows there, but the owner has not said so
        QCOMPARE(box.Value(), QString());
    }

    void viewRecordCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("0 still lists one") << 0 << 1;
        QTest::newRow("-5 still lists one") << -5 << 1;
        QTest::newRow("more than rows") << 10 << 2;
    }
    void viewRecordCount()
    {
        QFETCH(int, count);
        QFETCH(int, listed);
        LocalBox f;
        f.box.ViewRecordCount = count;
        QTest::keyClick(&f.box, Qt::Key_1);
        QCOMPARE(f.box.Items().Count(), listed);
        QCOMPARE(f.box.Items()[0], QString("101 现金"));
    }

    void queryModeAsksOnEveryKeystroke()
    {
        TkvComboBoxValueEn box;
        box.KeyField = "vc_code";
        box.DisplayFields = {"vc_code", "vc_name"};
        QStringList calls;
        box.OnQuery = [&](const QString& text, bool byKey, RecordsetPtr& rs) {
            QVERIFY(!rs);
            calls << QString("%1:%2:%3").arg(text).arg(byKey).arg(box.Items().Count());
            rs = Search(text, byKey);
        };
        box.show();
        QTest::keyClick(&box, Qt::Key_1);
        QTest::keyClick(&box, Qt::Key_0);
        QTest::keyClick(&box, Qt::Key_Backspace);
        TypeUnit(&box, "'");
        QTest::keyClick(&box, Qt::Key_2);
        // Each keystroke asks with the text as typed, before the list is rebuilt.
        QCOMPARE(calls, QStringList({"1:0:0", "10:0:2", "1:0:2", "1:0:2", "12:0:2"}));
        QCOMPARE(box.Items().Count(), 0);
        QVERIFY(box.DataSet()->Filter().isEmpty()); // no local filter in this mode

        // A paste asks for rows; a cut only rebuilds from the rows there are.
        calls.clear();
        QApplication::clipboard()->setText("现");
        box.SetText("");
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(calls, QStringList({"现:0:0"}));
        QCOMPARE(ItemsOf(box), QStringList({"101 现金"}));
        box.SetSel(0, 1);
        QTest::keyClick(&box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(calls.filter(":0:").size(), 1); // no search asked for by the cut
        QCOMPARE(box.Text(), QString());

        calls.clear();
        box.SetValue("220");
        QCOMPARE(calls, QStringList({"220:1:1"}));
        QCOMPARE(ItemsOf(box), QStringList({"220 应付账款", "101 现金"}));
        QCOMPARE(box.Value(), QString("220"));

        // A handler that returns nothing empties the rows; the choice stays.
        box.OnQuery = [](const QString&, bool, RecordsetPtr&) {};
        box.SetValue("101");
        QCOMPARE(box.Value(), QString("220"));
        box.SetDroppedDown(false);
    }

    // Backspace at the start deletes nothing and still searches; the highlighted row goes,
    // so nothing is looked up by key.
    void backspaceAtTheStartInQueryMode()
    {
        QueryBox f;
        QTest::keyClick(&f.box, Qt::Key_1);
        QCOMPARE(f.box.ItemIndex(), 0);
        QTest::keyClick(&f.box, Qt::Key_Home);
        QTest::keyClick(&f.box, Qt::Key_Backspace);
        QCOMPARE(f.box.Text(), QString("1"));
        QCOMPARE(f.calls, QStringList({"1:0", "1:0"}));
        QCOMPARE(f.box.Items().Count(), 2);
    }

    // A cut lists the rows the last search delivered: the highlighted row of that search
    // no longer stands for the text, so nothing is looked up by key on the way.
    void cutInQueryModeKeepsTheSearchedRows()
    {
        QueryBox f;
        QTest::keyClick(&f.box, Qt::Key_1);
        QCOMPARE(f.box.ItemIndex(), 0);
        f.box.SetSel(0, 1);
        QTest::keyClick(&f.box, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.box.Text(), QString());
        QCOMPARE(f.calls, QStringList({"1:0"}));
        QCOMPARE(ItemsOf(f.box), QStringList({"101 现金", "102 银行存款"}));
    }

    void emptyListReloadsAtTheNextDropDown()
    {
        LocalBox f;
        QTest::keyClicks(&f.box, "zz");
        QCOMPARE(f.box.Items().Count(), 0);
        f.box.SetDroppedDown(false);
        f.box.SetDroppedDown(true);
        QCOMPARE(f.box.Items().Count(), 3); // reloaded unfiltered
        f.box.SetDroppedDown(false);
        f.box.Items().Clear();
        f.box.SetDroppedDown(true); // only once after a search
        QCOMPARE(f.box.Items().Count(), 0);
    }

    // The list a search opens shows what that search found, also after the list was closed
    // with nothing found (which leaves the next drop-down set to reload every row).
    void searchAfterAnEmptyListShowsItsOwnRows()
    {
        LocalBox f;
        QTest::keyClicks(&f.box, "zz");
        QCOMPARE(f.box.Items().Count(), 0);
        QTest::keyClick(&f.box, Qt::Key_Escape);
        QVERIFY(!f.box.DroppedDown());
        QTest::keyClick(&f.box, Qt::Key_Z);
        QCOMPARE(f.box.Text(), QString("zzz"));
        QCOMPARE(f.box.Items().Count(), 0);
        QCOMPARE(f.box.DataSet()->Filter(), QString("(vc_code like '%zzz%') or (vc_name like '%zzz%')"));

        QTest::keyClick(&f.box, Qt::Key_Escape);
        QApplication::clipboard()->setText("y");
        QTest::keyClick(&f.box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.box.Text(), QString("zzzy"));
        QCOMPARE(f.box.Items().Count(), 0);
        QCOMPARE(f.box.ItemIndex(), -1);

        // F4 closes the empty list; the next F4 opens it with every row.
        QTest::keyClick(&f.box, Qt::Key_F4);
        QVERIFY(!f.box.DroppedDown());
        QTest::keyClick(&f.box, Qt::Key_F4);
        QVERIFY(f.box.DroppedDown());
        QCOMPARE(f.box.Items().Count(), 3);
    }

    void readOnlyBoxDoesNotSearch()
    {
        LocalBox f;
        f.box.SetReadOnly(true);
        QTest::keyClicks(&f.box, "10");
        QTest::keyClick(&f.box, Qt::Key_Backspace);
        QCOMPARE(f.box.Text(), QString());
        QCOMPARE(f.box.Items().Count(), 0);
        QVERIFY(!f.box.DroppedDown());
    }

    void dataSetErrorsLeaveTheBoxUsable()
    {
        LocalBox f;
        f.box.KeyField = "no_such_field";
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, f.box.LoadItems(""));
        QCOMPARE(f.box.Items().UpdateCount(), 0);
        QCOMPARE(f.box.Values().UpdateCount(), 0);
        f.box.KeyField = "vc_code";
        f.box.LoadItems("");
        QCOMPARE(f.box.Items().Count(), 3);
        f.box.SetValue("102");
        QCOMPARE(f.box.Value(), QString("102"));
        // The guards were reset: an edit is a change again.
        int changes = 0;
        f.box.OnChange = [&](QObject*) { ++changes; };
        QTest::keyClick(&f.box, Qt::Key_Backspace);
        QCOMPARE(changes, 1);
    }
};

KV_TEST_MAIN(tst_kvComboBoxValueEn)
#include "tst_kvcomboboxvalueen.moc"

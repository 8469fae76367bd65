// The list frame's commands on the list shown: title sorting, the find command with the
// filter-conditions dialog, the column submenu "显示", Ctrl+C of a cell, and the precedence of
// the short-cuts of the frame brought to the front.

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "BaseListFrame_Select.h"
#include "Clipbrd.h"
#include "ListOwner.h"
#include "ModalDriver.h"
#include "WaitForm.h"
#include "kvCalendar.h"
#include "kvComboBox.h"
#include "kvIniFile.h"

// Lets findRemovesFailingRecords_data use QList<int> as the type of its "kept" column, which
// addColumn and QFETCH look up as a Qt meta-type.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// Reads column 0 of each record by position, straight from the record set, so the data set's
// current record is not set here. The positions follow the active sort and the find command's
// deletions, so comparing the list checks order and content at once.
QList<int> Ids(TADODataSet* ds)
{
    QList<int> out;
    for (int pos = 0; pos < ds->RecordCount(); ++pos)
        out << ds->Recordset()->ValueAt(pos, 0).ToInt();
    return out;
}

// Sends a real mouse click to the header's viewport, the widget that receives mouse events in a Qt
// scroll area, so the title's own click handling runs.
void ClickTitle(ListOwner& o, const QString& field)
{
    QHeaderView* header = o.grid()->horizontalHeader();
    const int c = o.col(field);
    // The viewport position already allows for horizontal scrolling. Half the section's width
    // keeps the click away from the section borders, where a press would start a column resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
}

// One condition row as the operator fills it in: the field's title, the comparison's code,
// and the value (text; "yyyy-mm-dd" for dates, "-" for an unchecked picker; a number).
struct Row {
    QString title;
    // As matchCondition_data shows: 0 equal, 1 not equal, 2 begins, 3 ends, 4 contains, 5 does not
    // contain, 6 greater, 7 less, and 99 for no condition.
    QString code;
    QString value;
};

// Fills dialog row k, counted from 1. The field comes first, because the value goes into whichever
// of the three editors is not hidden once that field has been chosen.
void FillRow(TSelectForm* dlg, int k, const Row& r)
{
    TkvComboBoxValue* zd = dlg->zd[k];
    zd->SetItemIndex(zd->Items().IndexOf(r.title));
    // Must run before the hidden states are read below, so that they belong to the field just
    // chosen and not to the one before it.
    dlg->zdChange(k);
    dlg->tj[k]->SetValue(r.code);
    // isHidden() tells whether the editor itself was hidden, whatever the state of its parents.
    // "-" means an empty date only when both the text and the number editor are hidden; in a text
    // field it would be typed as it stands.
    if (!dlg->Edit[k]->isHidden())
        dlg->Edit[k]->setText(r.value);
    else if (!dlg->cEdit[k]->isHidden())
        dlg->cEdit[k]->setValue(r.value.toDouble());
    else if (r.value == "-")
        dlg->dEdit[k]->SetValue(Variant::Null());
    else
        dlg->dEdit[k]->SetValue(Variant(r.value));
}

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Row)
Q_DECLARE_METATYPE(QList<Row>)

class TestListFrameCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this after each test function and after each data row, so a window left open
    // is reported against the test that left it.
    void cleanup();

    // Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once
    // for each row.
    void titleClicksSortAndKeepTheRecord_data();
    void titleClicksSortAndKeepTheRecord();
    void sortingOffLeavesTitlesAlone();
    void refreshKeepsTheSort();
    void matchCondition_data();
    void matchCondition();
    void findRemovesFailingRecords_data();
    void findRemovesFailingRecords();
    void findMatchesWholePickListKeys();
    void findOffersOnlyUsableColumns();
    void findCancelledChangesNothing();
    void findFailureClosesTheWaitWindow();
    void columnSubmenu();
    void ctrlCCopiesTheDisplayText();
    void frameBroughtToFrontWinsShortCuts();

private:
    // Lives as long as the test object and removes its directory when destroyed. It only supplies
    // a path at which the tests create no file.
    QTemporaryDir m_dir;
};

void TestListFrameCommands::initTestCase()
{
    // Sends the standard locations to Qt's test directories, so a run does not touch the settings
    // of the user who starts it.
    QStandardPaths::setTestModeEnabled(true);
    // No settings file: the dialog neither restores nor saves conditions.
    SetIniFilenameOverride(m_dir.filePath("none.ini"));
}

void TestListFrameCommands::cleanupTestCase()
{
    SetIniFilenameOverride(QString());
}

void TestListFrameCommands::cleanup()
{
    QVERIFY(!WaitFormWindow());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestListFrameCommands::titleClicksSortAndKeepTheRecord_data()
{
    // Title clicks, then the sort text, the markers (U up, D down, - none) of VC_MC, EN_JE.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("markers");
    QTest::newRow("first click ascending") << QStringList{"VC_MC"} << "VC_MC ASC" << "U-";
    QTest::newRow("second click descending") << QStringList{"VC_MC", "VC_MC"} << "VC_MC DESC" << "D-";
    QTest::newRow("third click ascending") << QStringList{"VC_MC", "VC_MC", "VC_MC"} << "VC_MC ASC" << "U-";
    // Traced: VC_MC ascending, VC_MC descending, then EN_JE starts descending although it is
    // clicked for the first time. VC_MC loses its marker, hence "-D".
    QTest::newRow("another column keeps the direction")
        << QStringList{"VC_MC", "VC_MC", "EN_JE"} << "EN_JE DESC" << "-D";
}

// Clicks the titles in turn, then checks three things that must agree: the data set's sort text,
// the markers in the titles and the record that is current.
void TestListFrameCommands::titleClicksSortAndKeepTheRecord()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, sort);
    QFETCH(QString, markers);
    ListOwner o;
    o.frame->SetSortEnabled(true);
    // Before any sort, record 4 has id 4. Sorting moves it: by descending amount it stands third,
    // so the id check at the end fails if only the position was kept.
    o.data()->SetRecNo(4);
    for (const QString& c : clicks)
        ClickTitle(o, c);
    // simplified() collapses blanks, so the check does not depend on the exact spacing of the sort
    // text.
    QCOMPARE(o.data()->Sort().simplified(), sort);
    auto marker = [&](const QString& f) {
        const TSortMarkerEh m = o.frame->FindColumn(f, false)->Title()->SortMarker();
        return m == smUpEh ? 'U' : m == smDownEh ? 'D' : '-';
    };
    QCOMPARE(QString("%1%2").arg(marker("VC_MC")).arg(marker("EN_JE")), markers);
    QCOMPARE(o.currentId(), 4);
}

// Covers two ways for a title click to have no effect: the sort switch as a new frame has it, and
// the serial column shown while the switch is on.
void TestListFrameCommands::sortingOffLeavesTitlesAlone()
{
    ListOwner o;
    ClickTitle(o, "VC_MC");
    QCOMPARE(o.data()->Sort(), QString());
    // The serial column switches title sorting off without changing the switch.
    o.frame->SetSortEnabled(true);
    o.frame->SetbShowSerialNO(true);
    ClickTitle(o, "VC_MC");
    QCOMPARE(o.data()->Sort(), QString());
    QVERIFY(o.frame->SortEnabled());
}

void TestListFrameCommands::refreshKeepsTheSort()
{
    ListOwner o;
    o.frame->SetSortEnabled(true);
    // Two clicks are needed. Amounts rise with the ids, so an ascending sort gives 1 to 6, the
    // same as the unsorted order, and would not show whether the refresh kept anything.
    ClickTitle(o, "EN_JE");
    ClickTitle(o, "EN_JE");
    o.frame->RefreshList();
    QCOMPARE(o.data()->Sort().simplified(), QString("EN_JE DESC"));
    QCOMPARE(Ids(o.data()), QList<int>({6, 5, 4, 3, 2, 1}));
}

// "value" is what the operator entered and "text" what the record holds. The comparison reads from
// the record's side: "greater" with 10 and 10.5 matches because 10.5 > 10.
void TestListFrameCommands::matchCondition_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dashes");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("match");
    QTest::newRow("equal is case-sensitive") << "abc" << "ABC" << false << "0" << false;
    QTest::newRow("equal trims both") << " abc" << " abc " << false << "0" << true;
    QTest::newRow("not equal") << "a" << "b" << false << "1" << true;
    QTest::newRow("begins") << "ab" << "abc" << false << "2" << true;
    // An empty value is treated differently by each comparison: "begins" and "contains" fail on
    // it, while "ends" and "not contains" accept it. A change to one of them must not level out
    // the others.
    QTest::newRow("begins, empty never") << "" << "abc" << false << "2" << false;
    QTest::newRow("ends") << "bc" << "abc" << false << "3" << true;
    QTest::newRow("ends, empty always") << "" << "abc" << false << "3" << true;
    QTest::newRow("contains") << "b" << "abc" << false << "4" << true;
    QTest::newRow("contains, empty never") << "" << "abc" << false << "4" << false;
    QTest::newRow("not contains") << "x" << "abc" << false << "5" << true;
    QTest::newRow("not contains, empty always") << "" << "abc" << false << "5" << true;
    QTest::newRow("greater") << "10" << "10.5" << false << "6" << true;
    // The thousands separator in the value is ignored: 1,000 is read as 1000, and 1000.5 is
    // greater.
    QTest::newRow("greater, grouped value") << "1,000" << "1000.5" << false << "6" << true;
    // A text that is not a number fails "greater", and the empty text below fails "less", so such
    // records are removed by either comparison.
    QTest::newRow("greater, not a number") << "10" << "abc" << false << "6" << false;
    QTest::newRow("less") << "10" << "9" << false << "7" << true;
    QTest::newRow("less, empty text") << "10" << "" << false << "7" << false;
    // With dashes set, dates compare as the numbers left without them: 20080106 > 20080105. The
    // next row shows that an equal date is not greater.
    QTest::newRow("dates by their digits") << "2008-01-05" << "2008-01-06" << true << "6" << true;
    QTest::newRow("same date not greater") << "2008-01-05" << "2008-01-05" << true << "6" << false;
    QTest::newRow("no condition") << "x" << "y" << false << "99" << true;
    // A code that cannot be read as a number acts like 99: the condition is dropped and the record
    // stays.
    QTest::newRow("unreadable code is none") << "x" << "y" << false << "abc" << true;
}

void TestListFrameCommands::matchCondition()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(bool, dashes);
    QFETCH(QString, code);
    QFETCH(bool, match);
    QCOMPARE(TBaseListFrame::MatchCondition(value, text, dashes, code), match);
}

void TestListFrameCommands::findRemovesFailingRecords_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<QList<int>>("kept");
    // Names: abc, ABC, " abc ", xyz, abd, bcd; dates 01-05, 01-06, 01-04, none, 01-05, 02-01 (2008);
    // amounts 10 … 60; states 1, 0, 2, 3, 4, 5.
    QTest::newRow("equal, case and blanks") << QList<Row>{{"名称", "0", "abc"}} << QList<int>{1, 3};
    // Strictly later than 5 January: record 2 (6 January) and record 6 (1 February). Record 4 has
    // no date and fails.
    QTest::newRow("date greater") << QList<Row>{{"日期", "6", "2008-01-05"}} << QList<int>{2, 6};
    // FillRow turns "-" into a Null date, and equality with Null keeps just the record whose date
    // is empty.
    QTest::newRow("date unchecked equal: empty dates") << QList<Row>{{"日期", "0", "-"}} << QList<int>{4};
    // Amounts 10 and 20 pass; record 3 with exactly 30 does not, as the comparison is strict.
    QTest::newRow("amount less") << QList<Row>{{"金额", "7", "30"}} << QList<int>{1, 2};
    // The comparison works on the state's display text and not on the stored number: states 1 and
    // 0, in records 1 and 2, have texts containing 复核.
    QTest::newRow("state contains 复核") << QList<Row>{{"状态", "4", "复核"}} << QList<int>{1, 2};
    QTest::newRow("state without condition keeps listed keys") << QList<Row>{{"状态", "99", ""}} << QList<int>{1, 2, 3, 4, 5, 6};
    // Names containing "ab" are records 1, 3 and 5 ("ABC" differs in case); amounts above 20 are
    // records 3 to 6. Both hold for 3 and 5.
    QTest::newRow("two rows joined by and")
        << QList<Row>{{"名称", "4", "ab"}, {"金额", "6", "20"}} << QList<int>{3, 5};
}

void TestListFrameCommands::findRemovesFailingRecords()
{
    QFETCH(QList<Row>, rows);
    QFETCH(QList<int>, kept);
    ListOwner o;
    // The rows on 状态 need this: without verification the dialog does not offer that field, as
    // findOffersOnlyUsableColumns shows.
    o.frame->SetVerifyEnabled(true);
    bool closedWait = false;
    // The driver has to exist before Ctrl+F is sent, because the key press returns only after the
    // modal dialog has closed. Its callback fills in the dialog meanwhile.
    ModalDriver driver([&](QWidget* dialog) {
        auto* dlg = qobject_cast<TSelectForm*>(dialog);
        // Inside the callback a failed QVERIFY leaves only the lambda, not the test, so the test
        // goes on to check Acted() and Closed() itself.
        QVERIFY(dlg);
        // Dialog rows count from 1 and the test's list from 0. Each row after the first is
        // requested with ToolButton1 before it is filled.
        for (int k = 1; k <= rows.size(); ++k) {
            if (k > 1)
                QTest::mouseClick(dlg->ToolButton1, Qt::LeftButton);
            FillRow(dlg, k, rows[k - 1]);
        }
        QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
    });
    o.data()->SetRecNo(3);
    o.key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(driver.Acted());
    QVERIFY(driver.Closed());
    QCOMPARE(Ids(o.data()), kept);
    closedWait = !WaitFormWindow();
    QVERIFY(closedWait);
    QVERIFY(!o.data()->ControlsDisabled());
    QVERIFY(!o.frame->FindDialog());
    // The next refresh brings every record back.
    o.frame->RefreshList();
    QCOMPARE(o.data()->RecordCount(), 6);
}

void TestListFrameCommands::findMatchesWholePickListKeys()
{
    // Codes that are not numbers: "abc" is not the key "xabc", though it ends it. Selected
    // records filtered away leave the selection.
    ListOwner o;
    TColumnEh* names = o.frame->FindColumn("VC_MC", false);
    // The two lists run in parallel: 甲 stands for the key "xabc" and 乙 for "bcd".
    names->KeyList()->SetCommaText("xabc,bcd");
    names->PickList()->SetCommaText("甲,乙");
    // Builds a new driver for each search, so every opened dialog has its own callback.
    auto find = [&](const QString& pick) {
        ModalDriver driver([&](QWidget* dialog) {
            auto* dlg = qobject_cast<TSelectForm*>(dialog);
            QVERIFY(dlg);
            FillRow(dlg, 1, {"名称", "0", pick});
            QTest::mouseClick(dlg->BBtnOK, Qt::LeftButton);
        });
        o.key(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(driver.Closed());
    };
    // 甲 asks for the key "xabc", which no record holds. Records 1 and 3 would wrongly stay if the
    // end of the key were enough.
    find("甲");
    QCOMPARE(Ids(o.data()), QList<int>{});
    // Brings the six records back; the search above has removed them all.
    o.frame->RefreshList();
    // The selection keeps only the records left in sight.
    o.frame->SetMultiSelect(true);
    o.frame->SelectAllOrNone();
    o.frame->SelectAllOrNone();
    QCOMPARE(o.selected().size(), 6);
    // 乙 asks for "bcd", the name of record 6. The other five leave the list and, with it, the
    // selection.
    find("乙");
    QCOMPARE(Ids(o.data()), QList<int>{6});
    QCOMPARE(o.selected(), QList<int>{6});
}

void TestListFrameCommands::findOffersOnlyUsableColumns()
{
    ListOwner o;
    // These three lines put a check box column, a serial column and a hidden data column into the
    // grid. None of them may appear among the offered fields.
    o.frame->SetMultiSelect(true);
    o.frame->SetbShowSerialNO(true);
    o.frame->FindColumn("L_ZTBH", false)->SetVisible(false);
    QStringList offered, types;
    ModalDriver driver([&](QWidget* dialog) {
        auto* dlg = qobject_cast<TSelectForm*>(dialog);
        offered = dlg->zd[1]->Items().ToQStringList();
        types = dlg->FieldTypes;
        // Row 10 offers the same fields as row 1, although no further row was requested in the
        // dialog.
        QCOMPARE(dlg->zd[10]->Items().ToQStringList(), offered);
        dlg->BBtnCancel->click();
    });
    o.frame->acFind->Execute();
    QVERIFY(driver.Closed());
    QCOMPARE(offered, QStringList({"编号", "名称", "日期", "金额"}));
    // FieldTypes runs parallel to the offered titles, starting at 0: 编号 is a number, 名称 a string,
    // 日期 a date, 金额 a number.
    QCOMPARE(types.mid(0, 4), QStringList({"number", "string", "date", "number"}));
}

void TestListFrameCommands::findCancelledChangesNothing()
{
    ListOwner o;
    ModalDriver driver([&](QWidget* dialog) {
        auto* dlg = qobject_cast<TSelectForm*>(dialog);
        // No record is named "zzz", so applying this condition would empty the list. Six records
        // afterwards prove that Cancel applied nothing.
        FillRow(dlg, 1, {"名称", "0", "zzz"});
        dlg->BBtnCancel->click();
    });
    o.frame->acFind->Execute();
    QVERIFY(driver.Closed());
    QCOMPARE(o.data()->RecordCount(), 6);
}

void TestListFrameCommands::findFailureClosesTheWaitWindow()
{
    // A record set that refuses deletions makes the filtering fail: the error reaches the
    // caller, and the wait window, the controls and the dialog are all cleaned up.
    ListOwner o;
    // Each refresh now hands the frame a read-only clone, so the handler must be set before the
    // RefreshList call that puts it into use.
    o.frame->OnRefresh = [&](TADODataSet*& d) { d->SetRecordset(MakeRecordset(o.columns, o.rows)->Clone(adLockReadOnly)); };
    o.frame->RefreshList();
    ModalDriver driver([&](QWidget* dialog) {
        auto* dlg = qobject_cast<TSelectForm*>(dialog);
        // The condition must fail for some records; if all of them matched, nothing would be
        // deleted and no error raised.
        FillRow(dlg, 1, {"名称", "0", "abc"});
        dlg->BBtnOK->click();
    });
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, o.frame->acFind->Execute());
    QVERIFY(driver.Closed());
    QVERIFY(!WaitFormWindow());
    QVERIFY(!o.data()->ControlsDisabled());
    QVERIFY(!o.frame->FindDialog());
    QCOMPARE(o.data()->RecordCount(), 6);
}

void TestListFrameCommands::columnSubmenu()
{
    ListOwner o;
    o.frame->SetColVisibility(true);
    // Sends a context-menu event to the grid's viewport, as a right click on record 2 would, and
    // returns the menu then shown. The event needs the point in both viewport and screen
    // coordinates.
    auto popup = [&]() -> QMenu* {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, o.cell(2, "VC_MC"), o.grid()->viewport()->mapToGlobal(o.cell(2, "VC_MC")));
        QApplication::sendEvent(o.grid()->viewport(), &ev);
        return o.frame->PopupMenu1->ShownMenu();
    };
    // A short-cut follows the caption after a tab, so only the part before the tab is compared.
    // Returns null when there is no such entry.
    auto entry = [&](QMenu* menu, const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text().section('\t', 0, 0) == text)
                return a;
        return nullptr;
    };
    // Lists the entries in menu order, with "+" after each checked one, so order and visibility
    // are compared together.
    auto titles = [&](QMenu* sub) {
        QStringList out;
        for (QAction* a : sub->actions())
            out << a->text() + (a->isChecked() ? "+" : "");
        return out;
    };
    QMenu* menu = popup();
    QVERIFY(menu);
    QAction* show = entry(menu, "显示");
    QVERIFY(show && show->menu());
    QVERIFY(menu->actions().at(menu->actions().indexOf(show) - 1)->isSeparator());
    QCOMPARE(titles(show->menu()), QStringList({"编号+", "账套+", "名称+", "日期+", "金额+"}));
    // Hiding columns through their entries, down to one.
    for (const QString title : {"账套", "编号", "名称", "金额"}) {
        // The menu is closed and opened again after each change, so the next entry is looked up in
        // the menu as it then stands.
        entry(entry(menu, "显示")->menu(), title)->trigger();
        menu->close();
        menu = popup();
    }
    QCOMPARE(titles(entry(menu, "显示")->menu()), QStringList({"编号", "账套", "名称", "日期+", "金额"}));
    // The last visible column cannot be hidden.
    entry(entry(menu, "显示")->menu(), "日期")->trigger();
    menu->close();
    QVERIFY(o.frame->FindColumn("D_RQ", false)->Visible());
    // Two columns with one title share one entry.
    o.frame->FindColumn("EN_JE", false)->Title()->SetCaption("日期");
    menu = popup();
    // 日期 and 金额 now carry the same title, yet the submenu may hold it only once.
    QCOMPARE(titles(entry(menu, "显示")->menu()).filter("日期").size(), 1);
    menu->close();
    // Switched off, "显示" and its separator go.
    o.frame->SetColVisibility(false);
    menu = popup();
    QVERIFY(!entry(menu, "显示"));
    QVERIFY(!menu->actions().last()->isSeparator());
    menu->close();
}

void TestListFrameCommands::ctrlCCopiesTheDisplayText()
{
    ListOwner o;
    o.frame->SetVerifyEnabled(true);
    // Record 4 holds state 3. The copy must give the text shown for it, 修改, and not the stored
    // number.
    o.click(4, "state");
    Clipboard()->SetAsText("before");
    o.key(Qt::Key_C);
    QCOMPARE(Clipboard()->AsText(), QString("before"));
    o.key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard()->AsText(), QString("修改"));
    o.click(2, "VC_MC");
    // Further modifiers beside Ctrl do not prevent the copy: Ctrl+Shift here, Ctrl+Alt below.
    o.key(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Clipboard()->AsText(), QString("ABC"));
    o.click(3, "VC_MC");
    o.key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    // The blanks around the name are copied too, although the find command trims them when it
    // compares.
    QCOMPARE(Clipboard()->AsText(), QString(" abc "));
}

void TestListFrameCommands::frameBroughtToFrontWinsShortCuts()
{
    ListOwner o(false);
    auto* second = new TBaseListFrame(&o.window);
    second->setGeometry(0, 0, 760, 320);
    second->hide();
    // The edit belongs to the window and to neither frame, so focus in it gives no frame an
    // advantage, and only their order decides who receives F5.
    auto* edit = new QLineEdit(&o.window);
    edit->setGeometry(0, 300, 100, 20);
    edit->show();
    int firstRefreshes = 0, secondRefreshes = 0;
    o.frame->OnRefresh = [&](TADODataSet*&) { ++firstRefreshes; };
    second->OnRefresh = [&](TADODataSet*&) { ++secondRefreshes; };
    auto pressF5Elsewhere = [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F5);
    };
    pressF5Elsewhere();
    QCOMPARE(firstRefreshes, 1); // created first, first in line
    second->show();
    // Bringing the frame to the front also moves the focus into its grid, and from then on its
    // short-cuts come first even with the focus elsewhere.
    second->SetZOrder(true);
    QVERIFY(second->DBGridEh1->hasFocus());
    pressF5Elsewhere();
    QCOMPARE(secondRefreshes, 1);
    o.frame->SetZOrder(true);
    pressF5Elsewhere();
    QCOMPARE(firstRefreshes, 2);
    QCOMPARE(secondRefreshes, 1);
}

QTEST_MAIN(TestListFrameCommands)
#include "tst_listframe_commands.moc"

// The list frame: columns and special columns, keys, refresh with re-location, the actions
// and their short-cuts, the verification switches, and multi-selection by the mouse.

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include "Clipbrd.h"
#include "ListOwner.h"
#include "Screen.h"

// Drives a list frame on a six-record fixture and checks what its owner and its operator would
// notice: columns, keys, the current record, action states and the selection. Nearly every test
// builds a fresh ListOwner, so no state passes between them; the decimal and hidden key cases
// build a bare form and frame, because their columns vary by row. Tests edit the fixture's rows
// and then refresh, since a change reaches the data set through the refresh handler. The default
// fixture has already refreshed once, so its counter starts at 1 and later counts build on that.
// Mouse and key tests send real events to the widgets.
Q_DECLARE_METATYPE(QList<int>)

class TestBaseListFrame : public QObject {
    Q_OBJECT
private slots:
    void columnsFoundIgnoringCaseAndSpecApplied();
    // Qt Test pairs slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row of it.
    void specialColumnPositions_data();
    void specialColumnPositions();
    void lookFieldNormalised_data();
    void lookFieldNormalised();
    void nodeIdPlainOrArray();
    void keysFromRecordset_data();
    void keysFromRecordset();
    void refreshRelocates_data();
    void refreshRelocates();
    void refreshWithoutSupplierChangesNothing();
    void firstRefreshTakesFirstFieldAsKey();
    void refreshFailureRestoresControlsAndCursor();
    void nodeEventsAndRefreshContract();
    void shortCutsOfTheFrame();
    void popupMenuAsShown();
    void verificationSwitches();
    void openNodeShowsViewAndDoubleClickViews();
    void mouseSelection_data();
    void mouseSelection();
    void selectAllOrNoneOnTheTitle();
    void multiSelectActsOnFirstSelected();
    void selectionPrunedAfterRefresh();
    void clicksOnTheFrozenColumns();
};

void TestBaseListFrame::columnsFoundIgnoringCaseAndSpecApplied()
{
    ListOwner o(false, false);
    // The second argument decides what happens to a missing field: false answers null, true
    // appends a column. The name matches whatever its case, but the column keeps the field's own
    // spelling.
    TColumnEh* c = o.frame->FindColumn("vc_mc", false);
    QVERIFY(c);
    QCOMPARE(c->FieldName(), QString("VC_MC"));
    QCOMPARE(c->Width(), 90);
    QCOMPARE(c->Title()->Caption(), QString("名称"));
    QCOMPARE(c->Alignment(), taLeftJustify);
    QVERIFY(!o.frame->FindColumn("L_XGBZ", false));
    TColumnEh* added = o.frame->FindColumn("L_XGBZ", true);
    // Five columns exist, numbered 0 to 4, so the appended one gets index 5.
    QCOMPARE(added->Index(), 5);
    QCOMPARE(added->Title()->Alignment(), taCenter);
    // The text mixes size, caption, check box and position, and all of them must take effect on
    // the same column. Index=0 moves it from the end to the front.
    o.frame->ApplyColumnSpec(added, QString::fromUtf8("Width=30;Title=选择;Checkbox=true;Index=0"));
    QCOMPARE(added->Index(), 0);
    QCOMPARE(added->Width(), 30);
    QVERIFY(added->Checkboxes());
    QCOMPARE(added->Title()->Caption(), QString("选择"));
    o.frame->ApplyColumnSpec(added, "index=6");   // equal to the count: not moved
    QCOMPARE(added->Index(), 0);
    // A null column must be accepted quietly; the test passes here simply by getting through the
    // call.
    o.frame->ApplyColumnSpec(nullptr, "width=1"); // nothing
}

void TestBaseListFrame::specialColumnPositions_data()
{
    // Switches in the order they are turned on, then the field order and the frozen count.
    QTest::addColumn<QString>("switches");
    // A capital letter turns a switch on and a small one turns it off: S for serial numbers, M for
    // multi-selection, V for verification.
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("frozen");
    QTest::addColumn<bool>("indicator");
    // The serial column takes the place of the grid's own indicator, so each row that contains S
    // expects the indicator off, while M or V alone leaves it on.
    QTest::newRow("serial") << "S" << "_SerialNO L_ID L_ZTBH VC_MC D_RQ EN_JE" << 1 << false;
    QTest::newRow("select") << "M" << "_Select L_ID L_ZTBH VC_MC D_RQ EN_JE" << 1 << true;
    QTest::newRow("serial then select") << "SM" << "_SerialNO _Select L_ID L_ZTBH VC_MC D_RQ EN_JE" << 2 << false;
    // Verification adds three columns, but just the state column goes to the front and is frozen.
    // VC_LLR and VC_FHR go to the end, so the frozen count is 1, not 3.
    QTest::newRow("verify") << "V" << "state L_ID L_ZTBH VC_MC D_RQ EN_JE VC_LLR VC_FHR" << 1 << true;
    QTest::newRow("serial select verify")
        << "SMV" << "_SerialNO _Select state L_ID L_ZTBH VC_MC D_RQ EN_JE VC_LLR VC_FHR" << 3 << false;
    QTest::newRow("serial verify") << "SV" << "_SerialNO state L_ID L_ZTBH VC_MC D_RQ EN_JE VC_LLR VC_FHR" << 2 << false;
    // Same result as the row before with the switches swapped: the places of the special columns
    // are fixed as serial, select, state, and do not depend on which was turned on first.
    QTest::newRow("verify then serial") << "VS" << "_SerialNO state L_ID L_ZTBH VC_MC D_RQ EN_JE VC_LLR VC_FHR" << 2 << false;
    // Switching everything off must remove all added columns and bring the frozen count back to 0.
    // The indicator is expected to stay off even though the serial column is gone.
    QTest::newRow("all, then off again") << "SMVsmv" << "L_ID L_ZTBH VC_MC D_RQ EN_JE" << 0 << false;
}

void TestBaseListFrame::specialColumnPositions()
{
    QFETCH(QString, switches);
    QFETCH(QString, order);
    QFETCH(int, frozen);
    QFETCH(bool, indicator);
    ListOwner o;
    // Switches are applied one by one, so a later one has to fit its column in among those already
    // placed.
    for (QChar c : switches) {
        const bool on = c.isUpper();
        switch (c.toUpper().unicode()) {
        case 'S': o.frame->SetbShowSerialNO(on); break;
        case 'M': o.frame->SetMultiSelect(on); break;
        case 'V': o.frame->SetVerifyEnabled(on); break;
        }
    }
    QCOMPARE(o.fieldOrder().join(' '), order);
    QCOMPARE(o.grid()->FrozenCols(), frozen);
    QCOMPARE(o.grid()->Options().Contains(dgIndicator), indicator);
    // Not every row has a serial column, so these checks run where it exists. Equal minimum,
    // maximum and width pin the column at 30 so that it cannot be resized.
    if (TColumnEh* serial = o.frame->FindColumn("_SerialNO", false)) {
        QCOMPARE(serial->Width(), 30);
        QCOMPARE(serial->MinWidth(), 30);
        QCOMPARE(serial->MaxWidth(), 30);
        QCOMPARE(serial->Alignment(), taCenter);
    }
    // Record 4 is used because its state code has the text 修改; the clipboard check in
    // clicksOnTheFrozenColumns relies on the same record.
    if (TColumnEh* state = o.frame->FindColumn("state", false)) {
        QCOMPARE(state->Title()->Caption(), QString("状态"));
        QCOMPARE(state->Alignment(), taCenter);
        // Codes show as their texts.
        o.data()->SetRecNo(4);
        QCOMPARE(state->DisplayText(), QString("修改"));
    }
}

void TestBaseListFrame::lookFieldNormalised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalised");
    // The number of key values NodeID should give, or -1 where just the normalised text is
    // compared.
    QTest::addColumn<int>("keys");
    QTest::newRow("bars around") << "|L_ID|" << "L_ID" << 1;
    QTest::newRow("commas") << "L_ID,L_ZTBH" << "L_ID;L_ZTBH" << 2;
    QTest::newRow("bar") << "L_ID|L_ZTBH" << "L_ID;L_ZTBH" << 2;
    QTest::newRow("semicolons unchanged") << "L_ID;L_ZTBH" << "L_ID;L_ZTBH" << 2;
    // Outer blanks go first, then the comma becomes a semicolon and the closing separator is
    // dropped. The blank that stood before that separator therefore survives at the end, and the
    // names still carry blanks, so no key is read for this row.
    QTest::newRow("trimmed, inner blanks kept") << "  L_ID , L_ZTBH ;" << "L_ID ; L_ZTBH " << -1;
}

void TestBaseListFrame::lookFieldNormalised()
{
    QFETCH(QString, text);
    QFETCH(QString, normalised);
    QFETCH(int, keys);
    ListOwner o;
    o.frame->SetLookField(text);
    QCOMPARE(o.frame->LookField(), normalised);
    if (keys < 0)
        return;
    o.data()->SetRecNo(3);
    const Variant id = o.frame->NodeID();
    // One key field gives a plain value and several give an array, so a plain value is counted as
    // 1.
    QCOMPARE(id.IsArray() ? id.ArrayCount() : 1, keys);
}

void TestBaseListFrame::nodeIdPlainOrArray()
{
    ListOwner o;
    o.data()->SetRecNo(3);
    // The fixture starts with a two-field key. Record 3 has L_ID 3 and L_ZTBH 2, so both values
    // come back, in the order of the look field.
    QCOMPARE(o.frame->NodeID(), ListOwner::key2(3, 2));
    o.frame->SetLookField("L_ZTBH");
    QCOMPARE(o.frame->NodeID(), Variant(2));
    // No record, no key: Null, never an error.
    o.frame->SetLookField("");
    QCOMPARE(o.frame->LookField(), QString());
    QVERIFY(o.frame->NodeID().IsNull());
    // A valid look field is set again first, so that the Null below comes from the empty list and
    // not from a missing key name.
    o.frame->SetLookField("L_ID");
    o.rows.clear();
    o.frame->RefreshList();
    QVERIFY(o.frame->NodeID().IsNull());
    // A closed data set is a different case from an open one without records, and it must give
    // Null as well.
    o.data()->Close();
    QVERIFY(o.frame->NodeID().IsNull());
}

void TestBaseListFrame::keysFromRecordset_data()
{
    // Each column is written as name:kind, and an exclamation mark at the end hides it. The kinds
    // are decoded in keysFromRecordset.
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("look");
    // True where the key has to be read from the recordset under the data set: for a hidden
    // column, or for a decimal of 18 digits whose six decimals must be kept. Integers and the
    // 20-digit decimal are read through their fields.
    QTest::addColumn<bool>("fromRecordset");
    QTest::newRow("integer key") << QStringList{"K:int", "V:string"} << "K" << false;
    QTest::newRow("hidden key") << QStringList{"V:string", "K:int!"} << "V;K" << true;
    QTest::newRow("decimal key, scale 6") << QStringList{"K:decimal", "V:string"} << "K" << true;
    QTest::newRow("full-precision decimal key") << QStringList{"K:wide", "V:string"} << "K" << false;
    // The key field is not named here but taken from the first column, so its decimal type has to
    // be noticed at that moment too.
    QTest::newRow("empty look field, first field decimal") << QStringList{"K:decimal", "V:string"} << "" << true;
}

void TestBaseListFrame::keysFromRecordset()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, look);
    QFETCH(bool, fromRecordset);
    TForm window;
    auto* frame = new TBaseListFrame(&window);
    TADODataSet ds;
    // The handler builds a new recordset at each refresh and hands over the same data set through
    // the reference, which is how the frame receives its data.
    frame->OnRefresh = [&](TADODataSet*& d) {
        auto rs = _Recordset::Create();
        for (const QString& c : columns) {
            const QString name = c.section(':', 0, 0);
            const QString kind = c.section(':', 1);
            if (kind.startsWith("decimal"))
                rs->AddColumn(name, adNumeric, 18, 6);
            else if (kind.startsWith("wide"))
                rs->AddColumn(name, adNumeric, 20, 6); // beyond 18 digits: a full-precision field
            else if (kind.startsWith("int"))
                rs->AddColumn(name, adInteger, 0, 0, kind.endsWith('!'));
            else
                rs->AddColumn(name, adVarWChar);
        }
        // Row i holds i in integer columns, i + 0.123456 in decimal ones and the same "v" in every
        // text column. With the look field V;K, the text cannot tell the rows apart, so the hidden
        // K has to.
        for (int i = 1; i <= 3; ++i) {
            QList<Variant> row;
            for (const QString& c : columns)
                row << (c.contains("decimal") || c.contains("wide") ? Variant::FromDecimal(i + 0.123456) : c.contains("int") ? Variant(i) : Variant("v"));
            rs->AppendRow(row);
        }
        ds.SetRecordset(rs);
        d = &ds;
    };
    frame->SetLookField(look);
    frame->RefreshList();
    if (look.isEmpty())
        frame->RefreshList(); // the first refresh only takes the first field as the key
    // Checked after the refresh, because the decision depends on the column types that arrived
    // with the data.
    QCOMPARE(frame->KeysFromRecordset(), fromRecordset);
    ds.SetRecNo(2);
    const Variant id = frame->NodeID();
    // A six-decimal key keeps its decimals; a hidden key is read at all.
    if (columns.first().contains("decimal") || columns.first().contains("wide"))
        QCOMPARE(id.ToDouble(), 2.123456);
    if (look == "V;K")
        QCOMPARE(id[1].ToInt(), 2);
    // The key must find its own record again. One rounded to four decimals would be 2.1235 and
    // would miss the stored 2.123456.
    QVERIFY(ds.Locate(frame->LookField(), id, {loCaseInsensitive}));
    QCOMPARE(ds.RecNo(), 2);
}

void TestBaseListFrame::refreshRelocates_data()
{
    // Current record, what the next answer changes, the NodeID refreshed with (0: Null),
    // and the record (L_ID) current afterwards.
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("refreshWith");
    QTest::addColumn<int>("after");
    // Without L_ID 3 the rows are 1, 2, 4, 5, 6, so row number 3 now holds L_ID 4.
    QTest::newRow("deleted record: same row number") << 3 << "delete 3" << 3 << 4;
    // Five rows remain and row number 6 is past the end, so the position falls back to the last
    // row, L_ID 5.
    QTest::newRow("deleted last record: new last") << 6 << "delete 6" << 6 << 5;
    // After the reversal L_ID 4 stands in row 3. Ending on 4 shows that the record was found by
    // its key, since staying in row 4 would give L_ID 3.
    QTest::newRow("null: the current record, moved") << 4 << "reverse" << 0 << 4;
    QTest::newRow("given key wins") << 2 << "none" << 5 << 5;
    // With a Null key the frame looks for the record that was current. As that is gone, row number
    // 2 is kept, which now holds L_ID 3.
    QTest::newRow("null and current gone: same row number") << 2 << "delete 2" << 0 << 3;
}

void TestBaseListFrame::refreshRelocates()
{
    QFETCH(int, current);
    QFETCH(QString, change);
    QFETCH(int, refreshWith);
    QFETCH(int, after);
    ListOwner o;
    o.data()->SetRecNo(current);
    // Just the fixture's rows change here; the data set still shows the old records until the
    // refresh. L_ID n sits at index n - 1.
    if (change.startsWith("delete"))
        o.rows.removeAt(change.section(' ', 1).toInt() - 1);
    else if (change == "reverse")
        std::reverse(o.rows.begin(), o.rows.end());
    // The owner's keys: L_ZTBH is 1, 1, 2, 2, 3, 3 for L_ID 1 … 6.
    const Variant key = refreshWith ? ListOwner::key2(refreshWith, (refreshWith + 1) / 2) : Variant::Null();
    // For L_ID 5 the second key value is (5 + 1) / 2 = 3, and for L_ID 6 integer division of 7 by
    // 2 gives 3 too.
    o.frame->RefreshData(key);
    QCOMPARE(o.currentId(), after);
    // However the record was found, the refresh must leave the controls enabled and the cursor
    // normal; otherwise the grid would no longer follow the data set.
    QVERIFY(!o.data()->ControlsDisabled());
    QCOMPARE(Screen()->Cursor(), crDefault);
}

void TestBaseListFrame::refreshWithoutSupplierChangesNothing()
{
    ListOwner o;
    o.data()->SetRecNo(4);
    // With no handler there is nothing to fetch. The key passed below exists in the list, yet the
    // cursor must not move to it and the refresh counter stays at 1.
    o.frame->OnRefresh = nullptr;
    o.frame->RefreshData(ListOwner::key2(1, 1));
    QCOMPARE(o.data()->RecNo(), 4);
    QCOMPARE(o.refreshes, 1);
}

void TestBaseListFrame::firstRefreshTakesFirstFieldAsKey()
{
    ListOwner o(false);
    // An empty look field is filled by the refresh with the name of the first field, and from then
    // on NodeID gives a plain value.
    o.frame->SetLookField("");
    o.frame->RefreshList();
    QCOMPARE(o.frame->LookField(), QString("L_ID"));
    QCOMPARE(o.data()->RecNo(), 1);
    QCOMPARE(o.frame->NodeID(), Variant(1));
}

void TestBaseListFrame::refreshFailureRestoresControlsAndCursor()
{
    ListOwner o;
    TADODataSet* before = o.data();
    // The exception must reach the caller, while the frame still keeps its former data set and
    // undoes what it set up for the refresh.
    o.frame->OnRefresh = [](TADODataSet*&) { throw EDatabaseError("连接中断"); };
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, o.frame->RefreshList());
    QCOMPARE(o.data(), before);
    QVERIFY(!before->ControlsDisabled());
    QCOMPARE(Screen()->Cursor(), crDefault);
    // A key field the data lack raises the field error, with the same clean-up.
    o.frame->OnRefresh = [&](TADODataSet*& d) { d->SetRecordset(MakeRecordset(o.columns, o.rows)); };
    // Here the handler succeeds and the failure comes later, when the frame uses the key. This
    // covers the clean-up at a second point of the refresh.
    o.frame->SetLookField("L_NONE");
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, o.frame->RefreshList());
    QVERIFY(!before->ControlsDisabled());
    QCOMPARE(Screen()->Cursor(), crDefault);
}

void TestBaseListFrame::nodeEventsAndRefreshContract()
{
    ListOwner o;
    QList<Variant> seen;
    // Shared by the delete and edit handlers: their answer tells the frame whether the data
    // changed and a refresh is due.
    bool answer = true;
    // The row is removed by position, id - 1, which fits while no earlier row is gone. It works
    // because just one delete is answered with true.
    o.frame->OnDelNode = [&](const Variant& id) {
        seen << id;
        if (answer)
            o.rows.removeAt(ListOwner::id(id) - 1);
        return answer;
    };
    o.frame->OnEditNode = [&](const Variant& id) {
        seen << id;
        return answer;
    };
    // Captured by reference, so the test can later set it to Null and play an owner that reports
    // no key for its new record.
    Variant newKey = ListOwner::key2(7, 3);
    o.frame->OnAddNode = [&](Variant& id) {
        o.rows.append({7, 3, "new", 2, "2009-01-01", 70.0});
        id = newKey;
        return true;
    };
    // Record 2 is the target of both deletes below: the refused one leaves it in place, the second
    // removes it.
    o.data()->SetRecNo(2);
    // False: no refresh.
    answer = false;
    o.frame->acDel->Execute();
    QCOMPARE(o.refreshes, 1);
    QCOMPARE(seen.last(), ListOwner::key2(2, 1));
    // True: refreshed, and the row that followed the deleted one is current.
    answer = true;
    o.frame->acDel->Execute();
    QCOMPARE(o.refreshes, 2);
    // The rows are now 1, 3, 4, 5, 6, and row number 2, where the deleted record stood, holds L_ID
    // 3.
    QCOMPARE(o.currentId(), 3);
    o.frame->acEdit->Execute();
    QCOMPARE(o.refreshes, 3);
    QCOMPARE(o.currentId(), 3);
    // Add with a new key shows the new record; without a key the current one stays.
    o.frame->acAdd->Execute();
    QCOMPARE(o.currentId(), 7);
    newKey = Variant::Null();
    // Row 2 holds L_ID 3 since the delete, so 3 is expected after an add that reports no key,
    // although a record was appended.
    o.data()->SetRecNo(2);
    o.frame->acAdd->Execute();
    QCOMPARE(o.currentId(), 3);
    // Unassigned events do nothing; verify/undo are hidden and disabled until the owner enables them.
    QVERIFY(!o.frame->acVerify->Execute());
    QVERIFY(!o.frame->acVerify->Visible());
    // An empty list disables view, edit and delete.
    o.rows.clear();
    o.frame->RefreshList();
    // The enabled state is worked out when the action is updated, so the test asks for that itself
    // before reading it.
    o.frame->acEdit->Update();
    QVERIFY(!o.frame->acEdit->Enabled());
}

void TestBaseListFrame::shortCutsOfTheFrame()
{
    // Insert, Delete, F5, Enter, F2 (the popup item of edit) and Ctrl+F pressed on the grid.
    ListOwner o;
    QStringList events;
    // These handlers answer false, so none of them causes a refresh, and the single extra one
    // counted at the end must come from F5.
    o.frame->OnAddNode = [&](Variant&) { events << "add"; return false; };
    o.frame->OnDelNode = [&](const Variant&) { events << "del"; return false; };
    o.frame->OnEditNode = [&](const Variant&) { events << "edit"; return false; };
    // Enter views a record, and viewing is available once this handler is assigned.
    o.frame->SetOnOpenNode([&](const Variant&) { events << "open"; return false; });
    o.key(Qt::Key_Insert);
    o.key(Qt::Key_Delete);
    o.key(Qt::Key_F5);
    o.key(Qt::Key_Return);
    o.key(Qt::Key_F2);
    // F5 leaves no entry here; its effect is the refresh counter going from 1 to 2.
    QCOMPARE(events, QStringList({"add", "del", "open", "edit"}));
    QCOMPARE(o.refreshes, 2);
    // Without the find handler Ctrl+F does nothing (no dialog opens).
    o.frame->SetFindEnabled(false);
    // Updating the action carries the switch over to its enabled state.
    o.frame->acFind->Update();
    QVERIFY(!o.frame->acFind->Enabled());
    o.key(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!o.frame->FindDialog());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestBaseListFrame::popupMenuAsShown()
{
    // The grid's popup menu as the operator sees it after a right click: captions, item
    // short-cuts, the bold default; then with viewing and every verification action.
    ListOwner o;
    // Opens the real menu by sending a context menu event to the grid, then lists its visible
    // entries. A dash stands for a separator and a star marks the bold default item. The menu is
    // closed again so that the next call starts afresh.
    auto shown = [&] {
        QContextMenuEvent ev(QContextMenuEvent::Mouse, o.cell(2, "VC_MC"), o.grid()->viewport()->mapToGlobal(o.cell(2, "VC_MC")));
        QApplication::sendEvent(o.grid()->viewport(), &ev);
        QMenu* menu = o.frame->PopupMenu1->ShownMenu();
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isVisible())
                out << (a->isSeparator() ? QString("-") : a->text() + (a->font().bold() ? "*" : ""));
        menu->close();
        return out;
    };
    // The two dashes meet because the item between them, 取消复核, is hidden while verification is
    // off. Both separators stay visible.
    QCOMPARE(shown(), QStringList({"新建\tIns", "编辑\tF2", "删除\tDel", "-", "-", "刷新\tF5", "查找\tCtrl+F"}));
    // Assigning the handler brings in the view item at the top, bold as the default.
    o.frame->SetOnOpenNode([](const Variant&) { return false; });
    o.frame->SetVerifyEnabled(true);
    // The modes come after switching verification on, because they are ignored while it is off.
    o.frame->SetVerifyModes({vmUndo, vmUnVerify});
    // The undo item reads 撤回 in the menu, while its action in the table below is captioned 撤销, so
    // the item carries its own text.
    QCOMPARE(shown(), QStringList({"查看\tEnter*", "复核", "-", "新建\tIns", "编辑\tF2", "删除\tDel", "撤回", "-",
                                   "取消复核", "-", "刷新\tF5", "查找\tCtrl+F"}));
    // The actions themselves: caption, image, short-cut code, hint.
    const struct {
        TAction* a;
        const char* caption;
        int image;
        // Short-cuts are key codes with the modifiers added: Ctrl counts 16384 and F is 70, so
        // Ctrl+F is 16454. 0 means no short-cut.
        int shortCut;
    } table[] = {
        {o.frame->acAdd, "新建", 15, 45},   {o.frame->acOpen, "查看", 17, 13},     {o.frame->acEdit, "编辑", 8, 0},
        {o.frame->acDel, "删除", 0, 46},    {o.frame->acUndo, "撤销", 0, 0},       {o.frame->acVerify, "复核", 1, 0},
        {o.frame->acUnVerify, "取消复核", 2, 0}, {o.frame->acRefresh, "刷新", 20, 116}, {o.frame->acFind, "查找", 17, 16454},
        {o.frame->acClose, "关闭", 3, 0},
    };
    for (const auto& t : table) {
        QCOMPARE(t.a->Caption(), QString::fromUtf8(t.caption));
        QCOMPARE(t.a->Hint(), QString::fromUtf8(t.caption));
        QCOMPARE(t.a->ImageIndex(), t.image);
        QCOMPARE(t.a->ShortCut(), t.shortCut);
    }
    // F2 belongs to the menu item and not to the edit action, which has 0 in the table.
    QCOMPARE(o.frame->NacEdit->ShortCut(), 113);
}

void TestBaseListFrame::verificationSwitches()
{
    ListOwner o;
    // Three digits, 1 for visible, in the order verify, undo, cancel verification.
    auto visible = [&] {
        return QString("%1%2%3").arg(int(o.frame->acVerify->Visible())).arg(int(o.frame->acUndo->Visible())).arg(int(o.frame->acUnVerify->Visible()));
    };
    QCOMPARE(visible(), QString("000"));
    // Modes are ignored while verification is off, also later.
    o.frame->SetVerifyModes({vmUndo});
    o.frame->SetVerifyEnabled(true);
    // The undo mode set beforehand was dropped, so the default shows: verify and its cancellation.
    QCOMPARE(visible(), QString("101"));
    // A new set replaces the old one: undo appears and cancellation goes. Verify itself stays
    // visible with either mode.
    o.frame->SetVerifyModes({vmUndo});
    QCOMPARE(visible(), QString("110"));
    QVERIFY(o.frame->FindColumn("state", false));
    // The empty set switches verification off and takes the columns away.
    o.frame->SetVerifyModes({});
    QVERIFY(!o.frame->VerifyEnabled());
    QCOMPARE(visible(), QString("000"));
    QVERIFY(!o.frame->FindColumn("state", false));
    QVERIFY(!o.frame->FindColumn("VC_LLR", false));
    QCOMPARE(o.grid()->FrozenCols(), 0);
    // Switching on with no modes changes nothing.
    o.frame->SetVerifyEnabled(true);
    QVERIFY(!o.frame->VerifyEnabled());
}

void TestBaseListFrame::openNodeShowsViewAndDoubleClickViews()
{
    ListOwner o;
    // The view item and the separator below it stay hidden until there is a handler to call.
    QVERIFY(!o.frame->NacOpen->Visible());
    QVERIFY(!o.frame->Nac_Sep1->Visible());
    QList<int> opened;
    // It answers true, which after an edit or a delete would cause a refresh; the counter at the
    // end shows that viewing ignores the answer.
    o.frame->SetOnOpenNode([&](const Variant& id) {
        opened << ListOwner::id(id);
        return true;
    });
    QVERIFY(o.frame->acOpen->Visible());
    QVERIFY(o.frame->NacOpen->Visible());
    QVERIFY(o.frame->Nac_Sep1->Visible());
    QVERIFY(o.frame->NacOpen->Default());
    // A double-click on a data row views that record, on the titles nothing; viewing never refreshes.
    o.doubleClick(4, "VC_MC");
    QCOMPARE(opened, QList<int>{4});
    // The point lies 10 pixels inside the title of a data column, so the double-click meets a real
    // title and not empty space.
    QTest::mouseDClick(o.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                       QPoint(o.grid()->columnViewportPosition(o.col("VC_MC")) + 10, 5));
    QCOMPARE(opened, QList<int>{4});
    QCOMPARE(o.refreshes, 1);
}

void TestBaseListFrame::mouseSelection_data()
{
    // Clicks on records: "3" plain, "^3" Ctrl, "+3" Shift, "s3" on the check box, "r3" right
    // button; then the selected L_IDs in their order, and whether MultiSelectEx is on.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<bool>("ex");
    QTest::addColumn<QList<int>>("selected");
    // Record 1 is already selected when the clicks begin. A plain click drops it, so just 4 is
    // left.
    QTest::newRow("plain click selects only it") << "2 4" << false << QList<int>{4};
    // With ex a plain click keeps the rest: {1}, then {1, 2}, {1, 2, 4}, and the second click on 2
    // gives {1, 4}.
    QTest::newRow("plain click toggles with ex") << "2 4 2" << true << QList<int>{1, 4};
    QTest::newRow("ctrl adds and removes") << "^2 ^5 ^2" << false << QList<int>{1, 5};
    QTest::newRow("shift range from last click") << "2 +5" << false << QList<int>{2, 3, 4, 5};
    QTest::newRow("shift range upwards") << "5 +2" << false << QList<int>{2, 3, 4, 5};
    // There is no earlier click to start a range from, so the selection stays at record 1 and 3
    // becomes the anchor.
    QTest::newRow("first shift only anchors") << "+3" << false << QList<int>{1};
    QTest::newRow("second shift then ranges") << "+3 +5" << false << QList<int>{3, 4, 5};
    // The range is measured from 3 both times: first 3 to 5, then 1 to 3. A Shift click replaces
    // the former range and does not move the anchor.
    QTest::newRow("anchor stays for shifts") << "3 +5 +1" << false << QList<int>{1, 2, 3};
    QTest::newRow("check box toggles") << "s3 s6 s3" << false << QList<int>{1, 6};
    // The right click on 5 leaves the selection alone but forgets the anchor, so +6 just sets a
    // new one and 3 remains selected.
    QTest::newRow("right click clears the anchor") << "3 r5 +6" << false << QList<int>{3};
    QTest::newRow("refused records stay out") << "2 +6" << false << QList<int>{2, 3, 5, 6};
    // The click on 4 would normally clear the selection first. A refusal has to be noticed before
    // that, so 2 stays selected.
    QTest::newRow("refused click changes nothing") << "2 4" << false << QList<int>{2};
}

void TestBaseListFrame::mouseSelection()
{
    QFETCH(QString, clicks);
    QFETCH(bool, ex);
    QFETCH(QList<int>, selected);
    ListOwner o;
    o.frame->SetMultiSelect(true);
    o.frame->SetMultiSelectEx(ex);
    // The name of the data row decides whether record 4 is refused, so renaming those rows would
    // change what they test.
    if (QString(QTest::currentDataTag()).startsWith("refused"))
        o.frame->OnCanSelect = [](const Variant& id, bool& can) { can = ListOwner::id(id) != 4; };
    QCOMPARE(o.selected(), QList<int>{1}); // the current record is selected on switching on
    for (const QString& c : clicks.split(' ')) {
        const QChar kind = c.at(0);
        // A plain click is a bare number; the other kinds have one letter or sign in front, which
        // is cut off before the number is read.
        const int rec = (kind.isDigit() ? c : c.mid(1)).toInt();
        if (kind == '^')
            o.click(rec, "VC_MC", Qt::ControlModifier);
        else if (kind == '+')
            o.click(rec, "VC_MC", Qt::ShiftModifier);
        else if (kind == 's')
            o.click(rec, "_Select");
        else if (kind == 'r')
            o.click(rec, "VC_MC", {}, Qt::RightButton);
        else
            o.click(rec, "VC_MC");
        // This holds for right clicks and refused records as well: the current record follows the
        // mouse even where the selection does not.
        QCOMPARE(o.currentId(), rec); // the grid moved to the clicked row
    }
    QCOMPARE(o.selected(), selected);
}

void TestBaseListFrame::selectAllOrNoneOnTheTitle()
{
    ListOwner o;
    o.frame->SetMultiSelect(true);
    // Set after multi-selection is on, so record 1 is already selected although the handler would
    // refuse it. The first title click must still clear it.
    o.frame->OnCanSelect = [](const Variant& id, bool& can) { can = ListOwner::id(id) % 2 == 0; };
    auto clickTitle = [&](const QString& field) {
        QHeaderView* header = o.grid()->horizontalHeader();
        const int c = o.col(field);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    QCOMPARE(o.selected(), QList<int>{1});
    clickTitle("_Select"); // some selected: none
    QCOMPARE(o.selected(), QList<int>{});
    clickTitle("_Select"); // none selected: all that may be
    QCOMPARE(o.selected(), QList<int>({2, 4, 6}));
    clickTitle("VC_MC"); // another title: nothing
    QCOMPARE(o.selected(), QList<int>({2, 4, 6}));
    // Clicks on titles leave no anchor, so a following Shift click would have nothing to range
    // from.
    QCOMPARE(o.frame->AnchorRecNo(), -1);
}

void TestBaseListFrame::multiSelectActsOnFirstSelected()
{
    ListOwner o;
    o.frame->SetMultiSelect(true);
    QList<int> edited, verified;
    o.frame->OnEditNode = [&](const Variant& id) { edited << ListOwner::id(id); return false; };
    o.frame->OnVerifyNode = [&](const Variant& id) { verified << ListOwner::id(id); return false; };
    // Enabled by hand, so that verify doing nothing at the end is due to the empty selection and
    // not to a disabled action.
    o.frame->acVerify->SetEnabled(true);
    o.click(5, "VC_MC");
    o.click(2, "VC_MC", Qt::ControlModifier);
    o.click(6, "VC_MC", Qt::ControlModifier);
    QCOMPARE(o.currentId(), 6);
    o.frame->acEdit->Execute();
    // Record 5 was selected first. The current record is 6 and the lowest is 2, so neither of
    // these decides which one is edited.
    QCOMPARE(edited, QList<int>{5});
    // Nothing selected: edit and view disabled, verify does nothing.
    o.frame->SelectedList->Clear();
    o.frame->acEdit->Update();
    QVERIFY(!o.frame->acEdit->Enabled());
    o.frame->acVerify->Execute();
    QCOMPARE(verified, QList<int>{});
}

void TestBaseListFrame::selectionPrunedAfterRefresh()
{
    ListOwner o;
    o.frame->SetMultiSelect(true);
    o.click(1, "VC_MC");
    o.click(6, "VC_MC", Qt::ShiftModifier); // all six
    QCOMPARE(o.selected().size(), 6);
    o.rows.removeAt(2); // L_ID 3 gone
    // Set once everything is selected, so record 5 is in the selection and has to be removed by
    // the refresh. Record 3 goes because it no longer exists, 5 because it is now refused.
    o.frame->OnCanSelect = [](const Variant& id, bool& can) { can = ListOwner::id(id) != 5; };
    o.frame->RefreshList();
    QCOMPARE(o.selected(), QList<int>({1, 2, 4, 6}));
    // Pruning on its own leaves the cursor where it was.
    o.data()->SetRecNo(3);
    o.frame->PruneSelection();
    QCOMPARE(o.data()->RecNo(), 3);
}

void TestBaseListFrame::clicksOnTheFrozenColumns()
{
    // The special columns are frozen and painted in an overlay above the grid: clicks go to
    // whatever widget stands under the mouse, as the operator's do.
    ListOwner o;
    // Sorting is on so that a title click could sort; without it the check for an empty sort below
    // would prove nothing.
    o.frame->SetSortEnabled(true);
    o.frame->SetMultiSelect(true);
    o.frame->SetVerifyEnabled(true);
    // The select and state columns.
    QCOMPARE(o.grid()->FrozenCols(), 2);
    auto clickAt = [&](QPoint at, Qt::KeyboardModifiers mods = {}) {
        // The topmost child at the point gets the click, which over the frozen columns is the
        // overlay. Sending it straight to the viewport would bypass the overlay. Points are in
        // grid coordinates and are converted for the widget found.
        QWidget* w = o.grid()->childAt(at);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, mods, w->mapFrom(o.grid(), at));
    };
    // Cell positions are relative to the viewport, so they are shifted to the grid's coordinates
    // that clickAt expects.
    auto cellAt = [&](int rec, const QString& f) { return o.grid()->viewport()->mapTo(o.grid(), o.cell(rec, f)); };
    auto titleAt = [&](const QString& f) {
        QHeaderView* h = o.grid()->horizontalHeader();
        const int c = o.col(f);
        return h->mapTo(o.grid(), QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    };
    clickAt(titleAt("_Select")); // one selected: none
    QCOMPARE(o.selected(), QList<int>{});
    clickAt(titleAt("_Select")); // none: all, and the check-box title does not sort
    QCOMPARE(o.selected(), QList<int>({1, 2, 3, 4, 5, 6}));
    QCOMPARE(o.data()->Sort(), QString());
    clickAt(cellAt(3, "_Select"));
    QCOMPARE(o.selected(), QList<int>({1, 2, 4, 5, 6}));
    QCOMPARE(o.currentId(), 3);
    // Ctrl+Shift is a Shift click: the first sets the anchor, the next selects the range.
    clickAt(cellAt(2, "VC_MC"), Qt::ControlModifier | Qt::ShiftModifier);
    // The check-box click on 3 left no anchor; otherwise this click would already have selected 2
    // to 3.
    QCOMPARE(o.selected(), QList<int>({1, 2, 4, 5, 6}));
    clickAt(cellAt(5, "VC_MC"), Qt::ControlModifier | Qt::ShiftModifier);
    // The range replaces the whole selection: 1 and 6 drop out, and 3, unchecked before, comes
    // back.
    QCOMPARE(o.selected(), QList<int>({2, 3, 4, 5}));
    // Ctrl+C on the frozen state cell copies its text.
    clickAt(cellAt(4, "state"));
    QCOMPARE(o.grid()->SelectedColumn()->FieldName(), QString("state"));
    // The key goes to whichever widget has the focus after the click, since that may be the
    // overlay and not the grid.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(Clipboard()->AsText(), QString("修改"));
}

// Widgets need a full QApplication, which this macro creates. The include after it brings in the
// meta-object code of a test class declared in a source file.
QTEST_MAIN(TestBaseListFrame)
#include "tst_base_listframe.moc"

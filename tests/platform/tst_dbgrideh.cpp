// The data-aware grid: columns bound to fields, display texts, painting-row override, reads
// per operation, titles, mouse and keys driven by real events.
#include <QtTest>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include "ADODataSet.h"
#include "DBGridEh.h"
#include "Menus.h"
#include "ComboBox.h"
#include "DataSource.h"
#include "Recordset.h"
#include "RowsetBuilder.h"

#include <memory>

namespace {

// Builds the row set the tests count on. Row i holds L_ID = i, so the key equals the 1-based
// record number as long as nothing is filtered or sorted. state is i % 6 and EN_NLL is i * 0.5:
// row 3 becomes {3, "名称3", 3, 1.5}, and row 6 goes back to state 0.
RecordsetPtr numbered(int rows)
{
    auto rs = _Recordset::Create();
    rs->AddColumn("L_ID", adInteger);
    rs->AddColumn("VC_NAME", adVarWChar);
    rs->AddColumn("state", adInteger);
    rs->AddColumn("EN_NLL", adNumeric, 18, 4);
    rs->Reserve(rows);
    for (int i = 1; i <= rows; ++i)
        rs->AppendRow({i, QStringLiteral("名称%1").arg(i), i % 6, i * 0.5});
    return rs;
}

// A grid on a data set, shown in a window of a fixed size.
struct Fixture {
    // Sets up data set, source, columns and grid before the window is shown, so the first paint
    // already has its rows. The three columns are 90 wide each, 270 in all, which fits the 500
    // pixel window; tests that need horizontal scrolling shrink the grid or add a column.
    explicit Fixture(int rows = 50)
    {
        ds.SetRecordset(numbered(rows));
        source.SetDataSet(&ds);
        grid = new TDBGridEh(&window);
        for (const char* name : {"L_ID", "VC_NAME", "state"}) {
            TColumnEh* c = grid->Columns()->Add();
            c->SetFieldName(name);
            c->SetWidth(90);
        }
        // KeyList and PickList are matched by position: key "0" shows the first text, key "3" the
        // fourth. Both need the same number of entries in the same order, and six of them cover
        // the whole range of i % 6.
        grid->Columns()->Items(2)->KeyList()->SetCommaText("0,1,2,3,4,5");
        grid->Columns()->Items(2)->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        grid->SetDataSource(&source);
        window.resize(500, 300);
        grid->setGeometry(0, 0, 500, 300);
        window.show();
    }
    // Takes zero-based model row and column and answers in viewport coordinates, so the point must
    // be sent to the grid's viewport, not to the grid. Row 3 here is record 4.
    QPoint cellCenter(int row, int col) const
    {
        const QRect r = grid->visualRect(grid->model()->index(row, col));
        return r.center();
    }
    // Members are destroyed in reverse order: the source and the data set go first, and the
    // window, which owns the grid as its child, goes last. The grid therefore has to survive the
    // loss of its data source.
    QWidget window;
    TADODataSet ds;
    TDataSource source;
    TDBGridEh* grid = nullptr;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test it is named after. Tests that need a grid build their own Fixture on the stack, so
// handlers, filters and cursor positions do not carry over from one to the next.
class tst_dbgrideh : public QObject {
    Q_OBJECT
private slots:
    void showsFieldsThroughKeyLists()
    {
        Fixture f;
        QCOMPARE(f.grid->model()->rowCount(), 50);
        QCOMPARE(f.grid->model()->index(0, 1).data().toString(), QStringLiteral("名称1"));
        // state 3 shows as its display text.
        QCOMPARE(f.grid->model()->index(2, 2).data().toString(), QStringLiteral("修改"));
        // CellDisplayText takes a 1-based record number, unlike the model's rows. Record 6 has
        // state 6 % 6 = 0, hence the first text; a zero-based reading would land on record 7 and
        // give "复核".
        QCOMPARE(f.grid->CellDisplayText(f.grid->Columns()->Items(2), 6), QStringLiteral("未复核"));
        // Reading rows for the screen never moves the cursor.
        QCOMPARE(f.ds.RecNo(), 1);
    }

    // While a row is painted, the data set must answer for that row and not for the cursor's row,
    // and the switch must stay invisible from outside: same RecNo afterwards and no scroll event.
    void paintingRowIsTheCurrentRecord()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.ds.SetRecNo(5);
        QList<int> seen;
        bool badRecNo = false;
        f.grid->OnGetCellParams = [&](QObject*, TColumnEh* column, TFont&, TColor&, TGridDrawState) {
            // Looking at one column only gives one entry per painted row. The RecNo check is
            // gathered in a flag because a QCOMPARE inside the handler would return from the
            // handler alone.
            if (column->FieldName() == "L_ID") {
                seen << f.ds.FieldByName("L_ID")->AsInteger();
                badRecNo |= f.ds.RecNo() != f.grid->PaintedRecNo();
            }
        };
        int scrolls = 0;
        // Hooked up after SetRecNo(5), so that move is not counted and any scroll seen here comes
        // from painting.
        f.ds.AfterScroll = [&](QObject*) { ++scrolls; };
        // repaint() paints before it returns, so the results can be checked on the next line
        // without running the event loop.
        f.grid->viewport()->repaint();
        QVERIFY(!seen.isEmpty());
        // The cursor stands on record 5, yet the first value read is 1: it came from the painted
        // row.
        QCOMPARE(seen.first(), 1);
        QVERIFY(!badRecNo);
        QCOMPARE(f.ds.RecNo(), 5);
        QCOMPARE(scrolls, 0);
    }

    void titleClickRaisesBothEventsForTitleButtons()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QStringList got;
        f.grid->OnTitleClick = [&](TColumnEh* c) { got << "click:" + c->FieldName(); };
        f.grid->OnTitleBtnClick = [&](QObject*, int aCol, TColumnEh* c) { got << QString("btn:%1:%2").arg(aCol).arg(c->FieldName()); };
        f.grid->Columns()->Items(1)->Title()->SetTitleButton(true);
        QHeaderView* h = f.grid->horizontalHeader();
        // Ten pixels into the section keeps the click clear of the border, where the header would
        // take the press for a resize.
        const int x0 = h->sectionViewportPosition(0) + 10, x1 = h->sectionViewportPosition(1) + 10;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x0, h->height() / 2));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x1, h->height() / 2));
        // The plain title raises only OnTitleClick; the button title raises OnTitleClick first and
        // then OnTitleBtnClick. The latter reports grid column 2 for column item 1, because the
        // indicator takes column 0.
        QCOMPARE(got, QStringList({"click:L_ID", "click:VC_NAME", "btn:2:VC_NAME"}));
        QCOMPARE(f.ds.RecNo(), 1);
    }

    void mouseDownAndCoordinates()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        struct Down { TMouseButton b; TShiftState s; int recNo; TGridCoord at; };
        QList<Down> downs;
        f.grid->OnMouseDown = [&](QObject*, TMouseButton b, TShiftState s, int x, int y) {
            // RecNo is read inside the handler, which proves that the cursor has already moved to
            // the clicked row when OnMouseDown is raised.
            downs << Down{b, s, f.ds.RecNo(), f.grid->MouseCoord(x, y)};
        };
        int dbl = 0;
        f.grid->OnDblClick = [&](QObject*) { ++dbl; };
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, Qt::ControlModifier, f.cellCenter(3, 1));
        QTest::mouseClick(f.grid->viewport(), Qt::RightButton, {}, f.cellCenter(6, 2));
        QTest::mouseDClick(f.grid->viewport(), Qt::LeftButton, {}, f.cellCenter(2, 0));
        QCOMPARE(downs.size(), 3); // the double click counts with ssDouble
        QCOMPARE(downs[0].b, mbLeft);
        QVERIFY(downs[0].s.Contains(ssCtrl) && downs[0].s.Contains(ssLeft));
        QCOMPARE(downs[0].recNo, 4);
        // Both coordinates are one above the model's indexes, column first: cellCenter(3, 1) gives
        // 1 + 1 = 2 and 3 + 1 = 4.
        QCOMPARE(downs[0].at, (TGridCoord{2, 4})); // indicator is column 0, titles row 0
        // The right button moves the cursor too: model row 6 becomes record 7.
        QCOMPARE(downs[1].b, mbRight);
        QCOMPARE(downs[1].recNo, 7);
        QVERIFY(downs[2].s.Contains(ssDouble));
        QCOMPARE(downs[2].recNo, 3); // a double click on another row moves there first
        QCOMPARE(downs[2].at, (TGridCoord{1, 3}));
        QCOMPARE(dbl, 1);
    }

    // Every operation reads about the cells on screen, never the rows of the data set.
    void readsPerOperation_data()
    {
        QTest::addColumn<QString>("op");
        for (const char* op : {"repaint", "pageDown", "scrollToBottom", "reset", "titleSort", "typedLetter",
                               "windowResize", "columnResize", "downKey"})
            QTest::newRow(op) << QString(op);
    }
    // Runs one operation on 100,000 rows and compares the grid's own read counter with the number
    // of cells on screen. A code path that walks the data set would exceed the limit by orders of
    // magnitude.
    void readsPerOperation()
    {
        QFETCH(QString, op);
        Fixture f(100000);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.grid->setFocus();
        f.grid->Columns()->Items(1)->Title()->SetTitleButton(true);
        f.grid->OnTitleBtnClick = [&](QObject*, int, TColumnEh* c) { f.ds.SetSort(c->FieldName() + " DESC"); };
        // The first paint and the events still pending from showing the window must be over before
        // the counter is zeroed, or their reads would be charged to the operation.
        f.grid->viewport()->repaint();
        QCoreApplication::processEvents();
        f.grid->ResetDataReads();
        QHeaderView* h = f.grid->horizontalHeader();
        // "repaint" matches none of the branches, so that row measures just the forced repaint
        // below and serves as the baseline.
        if (op == "pageDown")
            QTest::keyClick(f.grid, Qt::Key_PageDown);
        else if (op == "scrollToBottom")
            f.grid->scrollToBottom();
        else if (op == "reset") {
            f.ds.SetFilter("L_ID > 10");
            f.ds.SetFiltered(true);
        } else if (op == "titleSort")
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(1) + 10, h->height() / 2));
        else if (op == "typedLetter")
            QTest::keyClick(f.grid, Qt::Key_M);
        else if (op == "windowResize")
            f.grid->resize(600, 400);
        else if (op == "columnResize")
            h->resizeSection(0, 150);
        else if (op == "downKey")
            QTest::keyClick(f.grid, Qt::Key_Down);
        // Delayed layouts and posted updates run here, so that the reads they cause are counted
        // along with those of the repaint.
        QCoreApplication::processEvents();
        f.grid->viewport()->repaint();
        // The + 1 stands for a row cut off at the bottom, and 3 is the number of columns. A
        // viewport 270 high with rows of 20 gives 13 + 1 = 14 rows and 42 cells. The height is
        // taken after the operation, so a resized grid is measured by its new size.
        const quint64 visibleCells = quint64(f.grid->viewport()->height() / f.grid->RowHeight() + 1) * 3;
        // Without this lower bound a grid that painted nothing, or a counter that never moved,
        // would pass.
        QVERIFY(f.grid->DataReads() > 0);
        // Twice the visible cells leaves room for one paint caused by the operation itself and one
        // by the forced repaint: 84 reads in the example of 42 cells.
        QVERIFY2(f.grid->DataReads() <= 2 * visibleCells,
                 qPrintable(QString("%1 reads for %2 visible cells").arg(f.grid->DataReads()).arg(visibleCells)));
        // A typed letter must not start a search that moves the cursor.
        if (op == "typedLetter")
            QCOMPARE(f.ds.RecNo(), 1);
        // The filter drops L_ID 1 to 10, which leaves 99,990 rows.
        if (op == "reset")
            QCOMPARE(f.grid->model()->rowCount(), 100000 - 10);
        if (op == "titleSort")
            QCOMPARE(f.ds.Sort(), QString("VC_NAME DESC"));
    }

    // Replacing 100,000 rows while the controls are disabled resets the model once and
    // paints the grid once.
    void refreshIsOneResetAndOnePaint()
    {
        Fixture f(10);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Paints left over from showing the window are flushed before the spy and the counter are
        // attached; otherwise they would spoil the exact counts below.
        QCoreApplication::processEvents();
        QSignalSpy resets(f.grid->model(), &QAbstractItemModel::modelReset);
        // Counts paint events as they pass and returns false, so that the viewport still receives
        // them and really paints.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override { paints += e->type() == QEvent::Paint; return false; }
        } counter;
        f.grid->viewport()->installEventFilter(&counter);
        // Closing, replacing the rows and moving the cursor all fall between DisableControls and
        // EnableControls. The grid may react only when the controls are enabled again, and then
        // once for all three.
        f.ds.DisableControls();
        f.ds.Close();
        f.ds.SetRecordset(numbered(100000));
        f.ds.SetRecNo(50000);
        f.ds.EnableControls();
        // The paint comes from the event loop, so the test waits for it. The exact counts can only
        // be checked after that first paint has arrived.
        QTRY_VERIFY(counter.paints > 0);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(counter.paints, 1);
        // Record 50,000 is model row 49,999: the cursor set while the controls were disabled is
        // picked up by the reset.
        QCOMPARE(f.grid->currentIndex().row(), 49999);
        QCOMPARE(f.grid->model()->rowCount(), 100000);
    }

    // A cell handler that fails leaves that cell blank and the rest painted; one that moves
    // the cursor is followed after the paint, without re-entering it.
    void cellHandlersThatThrowOrMoveTheCursor()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        int calls = 0;
        f.grid->OnGetCellParams = [&](QObject*, TColumnEh*, TFont&, TColor&, TGridDrawState) {
            ++calls;
            // The handler fails for the cells of record 2 only, which sits between rows that must
            // still be painted.
            if (f.ds.RecNo() == 2)
                throw std::runtime_error("bad row");
        };
        f.grid->viewport()->repaint();
        // Records 1 and 2 account for six calls, three columns each. More than six means that
        // painting went on past the row that failed.
        QVERIFY(calls > 6);
        bool moved = false;
        f.grid->OnGetCellParams = [&](QObject*, TColumnEh*, TFont&, TColor&, TGridDrawState) {
            // The handler runs once per cell, so the flag limits the move to the first call; later
            // cells are painted with the cursor already sent elsewhere.
            if (!moved) {
                moved = true;
                f.ds.SetRecNo(8);
            }
        };
        f.grid->viewport()->repaint();
        // The grid follows the cursor from the event loop and not within the paint, so the check
        // has to wait. Record 8 is row 7.
        QTRY_COMPARE(f.grid->currentIndex().row(), 7);
        QCOMPARE(f.ds.RecNo(), 8);
        // One that filters the rows away while they paint: the grid resets after the paint.
        bool filtered = false;
        f.grid->OnGetCellParams = [&](QObject*, TColumnEh*, TFont&, TColor&, TGridDrawState) {
            if (!filtered) {
                filtered = true;
                f.ds.SetFilter("L_ID <= 3");
                f.ds.SetFiltered(true);
            }
        };
        f.grid->viewport()->repaint();
        QTRY_COMPARE(f.grid->model()->rowCount(), 3);
        // Paints once more on the three remaining rows, to show that the grid is still usable
        // after rows vanished in the middle of a paint.
        f.grid->viewport()->repaint();
    }

    void keysGoThroughOnKeyDown()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.grid->setFocus();
        QList<QPair<int, quint64>> keys;
        bool swallowDown = true;
        // The key comes in by reference, and a handler that sets it to 0 keeps the grid from
        // acting on it. swallowDown switches this between the two Down presses.
        f.grid->OnKeyDown = [&](QObject*, quint16& key, TShiftState shift) {
            keys << qMakePair(int(key), shift.Bits());
            if (key == vk::VK_DOWN && swallowDown)
                key = 0;
        };
        QTest::keyClick(f.grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // last() is used because Qt Test sends presses for the modifier keys ahead of the letter.
        // The letter arrives as its upper-case key code, with the modifiers in the shift set.
        QCOMPARE(keys.last().first, int('C'));
        QCOMPARE(keys.last().second, (TShiftState{ssCtrl, ssShift}).Bits());
        QTest::keyClick(f.grid, Qt::Key_Down);
        QCOMPARE(f.ds.RecNo(), 1); // swallowed
        swallowDown = false;
        QTest::keyClick(f.grid, Qt::Key_Down);
        QCOMPARE(f.ds.RecNo(), 2);
        // Down changes the record but leaves the selected column where it was; Right then moves
        // the column.
        QCOMPARE(f.grid->SelectedField()->FieldName(), QString("L_ID"));
        QTest::keyClick(f.grid, Qt::Key_Right);
        QCOMPARE(f.grid->SelectedField()->FieldName(), QString("VC_NAME"));
        QCOMPARE(f.grid->SelectedIndex(), 1);
    }

    void columnsWidthsOrderAndVisibility()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QHeaderView* h = f.grid->horizontalHeader();
        TColumnEh* id = f.grid->Columns()->Items(0);
        // Equal minimum and maximum pin the column at 30, and its former width of 90 is pulled in
        // at once.
        id->SetMinWidth(30);
        id->SetMaxWidth(30);
        QCOMPARE(h->sectionSize(0), 30);
        // The limits also hold against a resize made through the header: 80 goes back to 30 in
        // both the section and the column, so the two never disagree.
        h->resizeSection(0, 80); // as a drag on the border would
        QCOMPARE(h->sectionSize(0), 30);
        QCOMPARE(id->Width(), 30);
        h->resizeSection(1, 123);
        QCOMPARE(f.grid->Columns()->Items(1)->Width(), 123);
        // INDEX moves the column; the model follows.
        f.grid->Columns()->Items(2)->SetIndex(0);
        // The order is now state, L_ID, VC_NAME. Record 1 has state 1, so cell (0, 0) shows the
        // second pick text.
        QCOMPARE(f.grid->model()->headerData(0, Qt::Horizontal).toString(), QString("state"));
        QCOMPARE(f.grid->model()->index(0, 0).data().toString(), QStringLiteral("复核"));
        // Item 2 is VC_NAME after the move. It stays in the model and is only hidden, so column
        // numbers do not shift.
        f.grid->Columns()->Items(2)->SetVisible(false);
        QVERIFY(f.grid->isColumnHidden(2));
        QCOMPARE(f.grid->VisibleColumns().size(), size_t(2));
        // A reset keeps widths and hidden flags from the columns.
        f.ds.SetFilter("L_ID < 5");
        f.ds.SetFiltered(true);
        QCOMPARE(f.grid->model()->rowCount(), 4);
        QVERIFY(f.grid->isColumnHidden(2));
        // Section 1 is now L_ID, still pinned at 30.
        QCOMPARE(h->sectionSize(1), 30);
        // Auto width: the flagged columns take the room the others leave.
        f.grid->Columns()->Items(0)->SetAutoFitColWidth(true);
        // VC_NAME is hidden and L_ID stays at 30, so the flagged state column has to take the
        // viewport width less 30. Hidden sections count as 0 in the sum.
        int sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += f.grid->isColumnHidden(i) ? 0 : h->sectionSize(i);
        QCOMPARE(sum, f.grid->viewport()->width());
        // Resizing the grid must fit the flagged column again, without SetAutoFitColWidth being
        // called a second time.
        f.grid->resize(400, 300);
        QCoreApplication::processEvents();
        sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += f.grid->isColumnHidden(i) ? 0 : h->sectionSize(i);
        QCOMPARE(sum, f.grid->viewport()->width());
        // Deleting a column removes it from the grid.
        delete f.grid->Columns()->Items(0);
        QCOMPARE(f.grid->model()->columnCount(), 2);
    }

    // Check boxes are drawn by the grid itself: 13 x 13, sunken or flat, greyed when disabled.
    void checkBoxPixels_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("flat");
        // Two values in each of three loops give eight rows. The values are streamed in the order
        // of the addColumn calls, which differs from the order of the words in the row's name.
        for (bool flat : {false, true})
            for (bool enabled : {true, false})
                for (bool checked : {true, false})
                    QTest::addRow("%s %s %s", flat ? "flat" : "3-D", enabled ? "enabled" : "disabled",
                                  checked ? "checked" : "unchecked") << enabled << checked << flat;
    }
    void checkBoxPixels()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, checked);
        QFETCH(bool, flat);
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            // The braces end the painter before the pixels are read, so the drawing is finished by
            // then.
            QPainter p(&img);
            TCanvas canvas(&p);
            canvas.Brush.Color = RGB(200, 220, 240);
            const TRect box = CheckBoxRectEh(TRect{0, 0, 20, 20});
            // A box of 13 in 20 leaves 7 pixels, placed as 4 before and 3 after. Right and bottom
            // are exclusive: 4 + 13 = 17, so the last painted pixel is 16, as used for the corner
            // below.
            QCOMPARE(box, (TRect{4, 4, 17, 17}));
            DrawCheckBoxEh(canvas, box, checked ? cbChecked : cbUnchecked, enabled, flat);
        }
        const QColor bg(200, 220, 240);
        const QColor topLeft = img.pixelColor(4, 4);
        const QColor bottomRight = img.pixelColor(16, 16);
        if (flat)
            QCOMPARE(topLeft, bottomRight); // one frame colour all round
        else
            QVERIFY(topLeft != bottomRight); // sunken: dark above, light below
        QVERIFY(topLeft != bg);
        QCOMPARE(img.pixelColor(3, 3), QColor(Qt::white)); // nothing outside the 13 x 13 box
        QCOMPARE(img.pixelColor(17, 10), QColor(Qt::white));
        // The tick passes through the box's middle; the background shows elsewhere inside.
        const QColor tick = img.pixelColor(9, 11);
        QCOMPARE(img.pixelColor(13, 13), bg);
        if (!checked)
            QCOMPARE(tick, bg);
        else
            QCOMPARE(tick, enabled ? QColor(Qt::black) : QColor(128, 128, 128));
        // Enabled and disabled boxes differ also when unchecked.
        QImage other(20, 20, QImage::Format_RGB32);
        other.fill(Qt::white);
        {
            QPainter p(&other);
            TCanvas canvas(&p);
            canvas.Brush.Color = RGB(200, 220, 240);
            // Draws the same box with only the enabled state turned round, so any difference
            // between the images comes from greying.
            DrawCheckBoxEh(canvas, CheckBoxRectEh(TRect{0, 0, 20, 20}), checked ? cbChecked : cbUnchecked, !enabled, flat);
        }
        QVERIFY(other != img);
    }

    // Data cells: flat ones are plain, three-dimensional ones have a light top-left edge and a
    // shadowed bottom-right one.
    void flatAnd3DCells()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.grid->SetColor(RGB(200, 220, 240));
        // With the grid lines taken out, the pixels at a cell's edge belong to the cell itself.
        f.grid->SetOptions(f.grid->Options() >> dgColLines >> dgRowLines);
        // Row 4 is not the current row, so no highlight covers the colours being checked.
        const QRect cell = f.grid->visualRect(f.grid->model()->index(4, 1));
        // Grabs the viewport anew on each call, so a change of options shows in the next pixel
        // read.
        auto pixel = [&](int x, int y) { return f.grid->viewport()->grab().toImage().pixelColor(x, y); };
        QCOMPARE(pixel(cell.left(), cell.top()), QColor(200, 220, 240));
        f.grid->SetOptionsEh(f.grid->OptionsEh() << dghData3D);
        // Three pixels along the edge avoids the corners, where the light and the shadowed edges
        // meet.
        QCOMPARE(pixel(cell.left(), cell.top() + 3), QColor(Qt::white));
        QCOMPARE(pixel(cell.right(), cell.top() + 3), QColor(160, 160, 160));
        QCOMPARE(pixel(cell.left() + 3, cell.bottom()), QColor(160, 160, 160));
    }

    // Sort markers: up for ascending, down for descending, none elsewhere.
    void sortMarkerPixels()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QHeaderView* h = f.grid->horizontalHeader();
        // Returns one count per image row that has dark pixels in the strip, from top to bottom,
        // so the list describes the outline of the marker. Rows without any are left out.
        auto darkRows = [&](int section) {
            const QImage img = h->grab().toImage();
            // Stopping 2 pixels short of the section's end keeps the border between titles out of
            // the count.
            const int x0 = h->sectionViewportPosition(section), x1 = x0 + h->sectionSize(section) - 2;
            // The marker stands right of the caption: count dark pixels per row at the right end.
            QList<int> counts;
            for (int y = 0; y < img.height(); ++y) {
                int n = 0;
                for (int x = x1 - 16; x < x1; ++x)
                    n += qGray(img.pixel(x, y)) < 110;
                if (n > 0)
                    counts << n;
            }
            return counts;
        };
        // Proves that the caption does not reach into the strip; otherwise its glyphs would be
        // taken for a marker later.
        QVERIFY(darkRows(1).isEmpty());
        f.grid->Columns()->Items(1)->Title()->SetSortMarker(smUpEh);
        QList<int> up = darkRows(1);
        QVERIFY(up.size() >= 2);
        // An arrow pointing up begins narrow and ends wide, for example 1, 3, 5 dark pixels; the
        // descending one gives the reverse.
        QVERIFY2(up.first() < up.last(), "ascending: the arrow widens downwards (points up)");
        f.grid->Columns()->Items(1)->Title()->SetSortMarker(smDownEh);
        QList<int> down = darkRows(1);
        QVERIFY(down.size() >= 2);
        QVERIFY2(down.first() > down.last(), "descending: the arrow points down");
    }

    // Frozen columns: an overlay that stays aligned with the rows and takes clicks.
    void frozenColumnsStayAligned()
    {
        Fixture f(100000);
        // Three columns of 90 need 270 pixels, more than the 260 given, so the part beside the
        // frozen column has to scroll.
        f.window.resize(260, 300);
        f.grid->setGeometry(0, 0, 260, 300);
        f.grid->SetFrozenCols(1);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The overlay is not reachable through the grid's own methods here, so it is found as the
        // visible table view among the grid's children.
        QTableView* overlay = nullptr;
        for (QTableView* v : f.grid->findChildren<QTableView*>())
            if (v != f.grid && v->isVisible())
                overlay = v;
        QVERIFY(overlay);
        QCOMPARE(overlay->width(), 90);
        f.grid->scrollToBottom();
        // Compared without running the event loop, so the overlay must follow the grid's scroll
        // bar directly.
        QCOMPARE(overlay->verticalScrollBar()->value(), f.grid->verticalScrollBar()->value());
        QTest::keyClick(f.grid, Qt::Key_PageUp);
        QCOMPARE(overlay->verticalScrollBar()->value(), f.grid->verticalScrollBar()->value());
        // A click on the overlay moves the grid's row and reports the frozen column.
        TGridCoord at;
        f.grid->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int x, int y) { at = f.grid->MouseCoord(x, y); };
        // Under Qt's default scrolling by items, the scroll bar's value is the index of the top
        // row. The row two below it is top + 2, which is record top + 3.
        const int top = f.grid->verticalScrollBar()->value();
        const QRect r = overlay->visualRect(overlay->model()->index(top + 2, 0));
        QTest::mouseClick(overlay->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(f.ds.RecNo(), top + 3);
        // The row coordinate counts from the start of the data and not from the top of the screen,
        // and the frozen column reports as 1, next to the indicator.
        QCOMPARE(at, (TGridCoord{1, top + 3}));
        // A reset that adds a column leaves it out of the overlay.
        TColumnEh* extra = f.grid->Columns()->Add();
        extra->SetFieldName("EN_NLL");
        // The added column has index 3 and lies beyond the single frozen one. The reset must hide
        // it in the overlay again while column 0 stays visible.
        QVERIFY(overlay->isColumnHidden(3));
        QVERIFY(!overlay->isColumnHidden(0));
        f.grid->SetFrozenCols(0);
        QVERIFY(!overlay->isVisible());
    }

    // The frozen overlay and the scrolling part show the same rows at the same pixels through
    // every way of scrolling: the horizontal lines between rows continue across the overlay's
    // edge and the row under each line is the same on both sides.
    void frozenRowsMatchByPixels()
    {
        // With the fourth column the widths add up to 360 against a grid of 300, so there is a
        // horizontal range to scroll.
        Fixture f(100000);
        TColumnEh* extra = f.grid->Columns()->Add();
        extra->SetFieldName("EN_NLL");
        extra->SetWidth(90);
        f.window.resize(300, 260);
        f.grid->setGeometry(0, 0, 300, 260);
        f.grid->SetFrozenCols(1);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTableView* overlay = nullptr;
        for (QTableView* v : f.grid->findChildren<QTableView*>())
            if (v != f.grid && v->isVisible())
                overlay = v;
        QVERIFY(overlay);
        f.grid->setFocus();

        // y of each horizontal line that runs through [x0, x0 + 20) in the grid's viewport.
        const auto rowLines = [&](const QImage& img, int x0) {
            QList<int> ys;
            // The image shows the whole grid, titles included, so the viewport's geometry within
            // the grid limits the search to the data rows.
            const QRect vp = f.grid->viewport()->geometry();
            for (int y = vp.top(); y <= vp.bottom(); ++y) {
                const QRgb c = img.pixel(x0, y);
                if (qGray(c) > 200)
                    continue; // cell background, not a line
                // One pixel high, so a highlighted row is no line.
                bool line = img.pixel(x0, y - 1) != c && img.pixel(x0, y + 1) != c;
                // One colour over 20 pixels is asked for, so strokes of text do not pass for a
                // line.
                for (int x = x0; x < x0 + 20 && line; ++x)
                    line = img.pixel(x, y) == c;
                if (line)
                    ys << y;
            }
            return ys;
        };
        // QVERIFY2 in a lambda returns from the lambda only. The callers therefore ask
        // currentTestFailed() after each step and leave the test themselves, so the first step
        // that fails is the one reported.
        const auto check = [&](const char* step) {
            QCoreApplication::processEvents();
            const QImage img = f.grid->grab().toImage();
            // Both sample columns are in the grid's coordinates: one starts 10 pixels inside the
            // overlay, the other 10 pixels beyond its right edge.
            const int frozenX = overlay->geometry().left() + 10;
            const int mainX = overlay->geometry().right() + 10;
            const QList<int> frozenLines = rowLines(img, frozenX);
            const QList<int> mainLines = rowLines(img, mainX);
            // Two empty lists would compare equal, so a minimum number of lines is asked for
            // first.
            QVERIFY2(frozenLines.size() > 3, step);
            QVERIFY2(frozenLines == mainLines, qPrintable(QStringLiteral("%1: overlay lines %2, grid lines %3")
                                                        .arg(step, QDebug::toString(frozenLines), QDebug::toString(mainLines))));
            // Three pixels below the first line and above the last lie inside a row. Each point is
            // mapped into its own viewport, because indexAt() expects viewport coordinates.
            for (int y : {frozenLines.first() + 3, frozenLines.last() - 3}) {
                const QPoint p = f.grid->viewport()->mapFrom(f.grid, QPoint(mainX, y));
                const QPoint fp = overlay->viewport()->mapFrom(f.grid, QPoint(frozenX, y));
                QVERIFY2(overlay->indexAt(fp).row() == f.grid->indexAt(p).row(), step);
            }
        };
        check("start");
        if (QTest::currentTestFailed())
            return;
        // Titles that grow push the rows down on both sides.
        f.grid->SetTitleFont(TFont(QStringLiteral("宋体"), -20));
        check("larger titles");
        if (QTest::currentTestFailed())
            return;
        f.grid->Columns()->Items(3)->Title()->SetCaption(QStringLiteral("年利率\n(%)"));
        check("two-line title");
        if (QTest::currentTestFailed())
            return;
        f.grid->horizontalScrollBar()->setValue(f.grid->horizontalScrollBar()->maximum());
        check("scrolled right");
        if (QTest::currentTestFailed())
            return;
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(f.grid, Qt::Key_PageDown);
        check("page down");
        if (QTest::currentTestFailed())
            return;
        // Sixty rows do not fit into a grid 260 high, so the cursor is pushed past the bottom edge
        // and the view scrolls row by row.
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(f.grid, Qt::Key_Down);
        check("60 x down");
        if (QTest::currentTestFailed())
            return;
        const QPoint at = overlay->viewport()->rect().center();
        for (int i = 0; i < 5; ++i) {
            // An angle of -120 is one notch of the wheel downwards. It goes to the overlay's
            // viewport, so the overlay has to pass the scrolling on to the grid.
            QWheelEvent wheel(at, overlay->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(overlay->viewport(), &wheel);
        }
        check("wheel over the overlay");
        if (QTest::currentTestFailed())
            return;
        f.grid->horizontalScrollBar()->setValue(40);
        check("scrolled half way");
        if (QTest::currentTestFailed())
            return;
        f.grid->scrollToBottom();
        check("bottom");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(f.grid, Qt::Key_End, Qt::ControlModifier);
        check("ctrl+end");
        if (QTest::currentTestFailed())
            return;
        // A wider grid loses its horizontal scroll bar and shows one row more at the bottom.
        f.grid->setGeometry(0, 0, 500, 260);
        check("scroll bar gone at the bottom");
        if (QTest::currentTestFailed())
            return;
        // The returning scroll bar takes height from the viewport while the view stands at its
        // very end, so the range and position of both sides must be adjusted together.
        f.grid->setGeometry(0, 0, 300, 260);
        check("scroll bar back at the bottom");
        if (QTest::currentTestFailed())
            return;
        f.grid->horizontalScrollBar()->setValue(0);
        check("scrolled back left");
        if (QTest::currentTestFailed())
            return;
        QTest::keyClick(f.grid, Qt::Key_Home, Qt::ControlModifier);
        check("ctrl+home");
        if (QTest::currentTestFailed())
            return;
        f.grid->SetRowLines(2);
        f.grid->scrollToBottom();
        check("two-line rows at the bottom");
        if (QTest::currentTestFailed())
            return;
        // Scrolling by pixels stops between rows: the overlay stops at the same pixel.
        f.grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // In this mode the value is in pixels: 500 whole rows plus 7 leaves row 500 cut off at the
        // top by 7 pixels.
        f.grid->verticalScrollBar()->setValue(f.grid->RowHeight() * 500 + 7);
        check("by pixels, between rows");
        if (QTest::currentTestFailed())
            return;
    }

    // Rows are all one height: one line of the cell font unless more lines or pixels are
    // asked for; a word-wrapped column then shows its further lines.
    void rowHeightAndWrappedLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<int>("shownLines");
        QTest::newRow("default") << 0 << 0 << 1;
        QTest::newRow("two lines") << 2 << 0 << 2;
        // A height below one line is ignored, so the text is never cut to less than a line.
        QTest::newRow("pixels below one line") << 0 << 5 << 1;
        QTest::newRow("pixels for three lines") << 1 << 60 << 2; // the text has two
    }
    void rowHeightAndWrappedLines()
    {
        QFETCH(int, lines);
        QFETCH(int, pixels);
        QFETCH(int, shownLines);
        Fixture f(1000);
        TColumnEh* name = f.grid->Columns()->Items(1);
        name->SetWordWrap(true);
        name->SetWidth(34); // "名称123" wraps onto two lines at this width
        // Taken before any lines or pixels are set, as the base for the expected height.
        const int oneLine = f.grid->RowHeight();
        f.grid->SetRowLines(lines);
        f.grid->SetRowHeight(pixels);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        const QFontMetrics fm(f.grid->Font().toQFont());
        // Each line beyond the first adds one line spacing, 0 lines counts as 1, and the pixels
        // act as a lower limit. With a base of 20 and a spacing of 16, two lines give 36, while
        // one line with 60 pixels gives 60.
        QCOMPARE(f.grid->RowHeight(), std::max(oneLine + (std::max(lines, 1) - 1) * fm.lineSpacing(), pixels));
        // Uniform: the rows stand at multiples of the height, even far down.
        f.grid->scrollToBottom();
        QCOMPARE(f.grid->rowViewportPosition(999) - f.grid->rowViewportPosition(998), f.grid->RowHeight());
        // Count the text lines painted in a wrapped cell: bands of rows with dark pixels.
        static_cast<QAbstractItemView*>(f.grid)->scrollTo(f.grid->model()->index(122, 1), QAbstractItemView::PositionAtTop);
        // Row 122 is record 123, whose name is the one known to wrap at this width. It is not the
        // current row, so dark pixels come from the text and not from a highlight.
        const QRect cell = f.grid->visualRect(f.grid->model()->index(122, 1));
        const QImage img = f.grid->viewport()->grab().toImage();
        int bands = 0;
        bool inBand = false;
        // The margins keep the cell's edges and grid lines out of the count.
        for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
            bool dark = false;
            for (int x = cell.left() + 2; x < cell.right() - 1 && !dark; ++x)
                dark = qGray(img.pixel(x, y)) < 128;
            // A band begins where a dark row follows a light one, so the gap between two text
            // lines separates them into two bands.
            if (dark && !inBand)
                ++bands;
            inBand = dark;
        }
        QCOMPARE(bands, shownLines);
    }

    // Dragging a title's right border resizes the column, in the frozen titles as in the
    // others, and neither does without dgColumnResize.
    void dragTitleBorders_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<int>("column");
        QTest::newRow("frozen") << true << 0;
        QTest::newRow("scrolling") << true << 1;
        QTest::newRow("frozen, resizing off") << false << 0;
        QTest::newRow("scrolling, resizing off") << false << 1;
    }
    void dragTitleBorders()
    {
        QFETCH(bool, resizable);
        QFETCH(int, column);
        Fixture f;
        f.grid->SetFrozenCols(1);
        TGridOptions options = f.grid->Options();
        if (!resizable)
            options.Exclude(dgColumnResize);
        f.grid->SetOptions(options);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QTableView* overlay = nullptr;
        for (QTableView* v : f.grid->findChildren<QTableView*>())
            if (v != f.grid && v->isVisible())
                overlay = v;
        QVERIFY(overlay);
        // The frozen column's title is shown by the overlay's own header, so the drag has to go
        // there; the other column uses the grid's header.
        QHeaderView* titles = column == 0 ? overlay->horizontalHeader() : f.grid->horizontalHeader();
        // The last pixel of the section lies within the zone where a header takes a press as the
        // start of a resize.
        const int right = titles->sectionViewportPosition(column) + titles->sectionSize(column) - 1;
        const QPoint from(right, titles->height() / 2);
        QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(titles->viewport(), from + QPoint(30, 0));
        QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, from + QPoint(30, 0));
        TColumnEh* c = f.grid->Columns()->Items(column);
        // The drag covers 30 pixels: 90 becomes 120, or stays 90 when resizing is off.
        QCOMPARE(c->Width(), resizable ? 120 : 90);
        // The view must agree with the column object, also when the drag began in the overlay's
        // header.
        QCOMPARE(f.grid->columnWidth(column), c->Width());
        // The overlay is as wide as its frozen column, so it has to grow with it or it would cut
        // the column off.
        if (column == 0)
            QCOMPARE(overlay->width(), c->Width());
    }

    // A grid that is its own window, shown with frozen columns, can be destroyed.
    void destroyedWhileShownAsWindow()
    {
        // The fixture supplies the data source, which its own grid goes on using next to the
        // second one.
        Fixture f;
        // Made without a parent, so it is a top-level window and the test has to delete it.
        auto* grid = new TDBGridEh;
        for (const char* name : {"L_ID", "VC_NAME", "state"})
            grid->Columns()->Add()->SetFieldName(name);
        grid->SetDataSource(&f.source);
        grid->SetFrozenCols(1);
        grid->resize(150, 200);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid));
        // Deleted while still visible and with the overlay alive, so hiding and teardown happen
        // inside the destructor.
        delete grid;
        // The other grid on the same source must not be affected by the deletion.
        QVERIFY(f.grid->isVisible());
    }

    void popupMenuOnRightClick()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        TPopupMenu menu;
        auto* item = new TMenuItem(&menu);
        item->SetCaption("查看");
        menu.Items()->Add(item);
        f.grid->SetPopupMenu(&menu);
        // The event carries the same point twice, in viewport and in screen coordinates, and is
        // sent straight to the viewport as a right click would deliver it.
        QContextMenuEvent ev(QContextMenuEvent::Mouse, f.cellCenter(4, 1), f.grid->viewport()->mapToGlobal(f.cellCenter(4, 1)));
        QApplication::sendEvent(f.grid->viewport(), &ev);
        // Control comes back while the menu is still open, so the popup does not block in a loop
        // of its own.
        QVERIFY(menu.ShownMenu() && menu.ShownMenu()->isVisible());
        // A menu can serve several controls; PopupComponent tells its handlers which one opened
        // it.
        QCOMPARE(menu.PopupComponent(), f.grid);
        // Closed by hand, so no popup is left open when the menu and the fixture are destroyed.
        // Closing must not detach the menu from the grid.
        menu.ShownMenu()->close();
        QCOMPARE(f.grid->PopupMenu(), &menu);
    }
};

// Creates the application object the widgets need and runs the test class. The .moc include after
// it is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_dbgrideh)
#include "tst_dbgrideh.moc"

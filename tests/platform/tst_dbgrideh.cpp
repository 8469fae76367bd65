// The data-aware grid: columns bound to fields, display texts, painting-row override, reads
// per operation, titles, mouse and keys driven by real events.
#include <QtTest>
#include <QHeaderView>

#include "ADODataSet.h"
#include "DBGridEh.h"
#include "DataSource.h"
#include "Recordset.h"
#include "RowsetBuilder.h"

#include <memory>

namespace {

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
        grid->Columns()->Items(2)->KeyList()->SetCommaText("0,1,2,3,4,5");
        grid->Columns()->Items(2)->PickList()->SetCommaText("未复核,复核,新增,修改,删除,作废");
        grid->SetDataSource(&source);
        window.resize(500, 300);
        grid->setGeometry(0, 0, 500, 300);
        window.show();
    }
    QPoint cellCenter(int row, int col) const
    {
        const QRect r = grid->visualRect(grid->model()->index(row, col));
        return r.center();
    }
    QWidget window;
    TADODataSet ds;
    TDataSource source;
    TDBGridEh* grid = nullptr;
};

} // namespace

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
        QCOMPARE(f.grid->CellDisplayText(f.grid->Columns()->Items(2), 6), QStringLiteral("未复核"));
        // Reading rows for the screen never moves the cursor.
        QCOMPARE(f.ds.RecNo(), 1);
    }

    void paintingRowIsTheCurrentRecord()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.ds.SetRecNo(5);
        QList<int> seen;
        bool badRecNo = false;
        f.grid->OnGetCellParams = [&](QObject*, TColumnEh* column, TFont&, TColor&, TGridDrawState) {
            if (column->FieldName() == "L_ID") {
                seen << f.ds.FieldByName("L_ID")->AsInteger();
                badRecNo |= f.ds.RecNo() != f.grid->PaintedRecNo();
            }
        };
        int scrolls = 0;
        f.ds.AfterScroll = [&](QObject*) { ++scrolls; };
        f.grid->viewport()->repaint();
        QVERIFY(!seen.isEmpty());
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
        const int x0 = h->sectionViewportPosition(0) + 10, x1 = h->sectionViewportPosition(1) + 10;
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x0, h->height() / 2));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(x1, h->height() / 2));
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
        QCOMPARE(downs[0].at, (TGridCoord{2, 4})); // indicator is column 0, titles row 0
        QCOMPARE(downs[1].b, mbRight);
        QCOMPARE(downs[1].recNo, 7);
        QVERIFY(downs[2].s.Contains(ssDouble));
        QCOMPARE(downs[2].recNo, 3); // a double click on another row moves there first
        QCOMPARE(downs[2].at, (TGridCoord{1, 3}));
        QCOMPARE(dbl, 1);
    }

    void readsPerRepaintFollowTheScreenNotTheRows()
    {
        for (int rows : {1000, 100000}) {
            Fixture f(rows);
            QVERIFY(QTest::qWaitForWindowExposed(&f.window));
            f.grid->viewport()->repaint();
            f.grid->ResetDataReads();
            f.grid->viewport()->repaint();
            const quint64 visibleCells = quint64(f.grid->viewport()->height() / f.grid->RowHeight() + 1) * 3;
            QVERIFY(f.grid->DataReads() > 0);
            QVERIFY2(f.grid->DataReads() <= 2 * visibleCells, qPrintable(QString::number(f.grid->DataReads())));
        }
    }
};

QTEST_MAIN(tst_dbgrideh)
#include "tst_dbgrideh.moc"

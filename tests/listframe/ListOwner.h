#pragma once
// A small owner of a list frame for the tests: its OnRefresh answers a record set built from
// a few lines (changed between refreshes to show deletions and additions), and helpers click
// and press keys on the frame's grid as the operator does.

#include <QAbstractItemModel>
#include <QTest>
#include <QWidget>

#include "Base_ListFrame.h"
#include "Forms.h"
#include "RowsetBuilder.h"

struct ListOwner {
    // Six settings keyed by [L_ID, L_ZTBH]; state codes 1, 0, 2, 3, 4, 5.
    QStringList columns{"L_ID:int", "L_ZTBH:int", "VC_MC:string", "state:int", "D_RQ:date", "EN_JE:double"};
    QList<QList<Variant>> rows{
        {1, 1, "abc", 1, "2008-01-05", 10.0},
        {2, 1, "ABC", 0, "2008-01-06", 20.0},
        {3, 2, " abc ", 2, "2008-01-04", 30.0},
        {4, 2, "xyz", 3, Variant::Null(), 40.0},
        {5, 3, "abd", 4, "2008-01-05", 50.0},
        {6, 3, "bcd", 5, "2008-02-01", 60.0},
    };
    TForm window;
    TBaseListFrame* frame = nullptr;
    TADODataSet* ds = nullptr;
    int refreshes = 0;

    explicit ListOwner(bool refresh = true, bool show = true)
    {
        frame = new TBaseListFrame(&window);
        const char* specs[][2] = {
            {"L_ID", "width=50;title=编号"},
            {"L_ZTBH", "width=60;title=账套"},
            {"VC_MC", "width=90;title=名称;align=left"},
            {"D_RQ", "width=90;title=日期"},
            {"EN_JE", "width=80;title=金额"},
        };
        for (const auto& s : specs)
            frame->ApplyColumnSpec(frame->FindColumn(s[0], true), QString::fromUtf8(s[1]));
        frame->SetLookField("L_ID;L_ZTBH");
        frame->OnRefresh = [this](TADODataSet*& d) {
            ++refreshes;
            if (!d)
                d = new TADODataSet(&window);
            d->SetRecordset(MakeRecordset(columns, rows));
            ds = d;
        };
        window.resize(760, 320);
        frame->setGeometry(0, 0, 760, 320);
        if (show) {
            window.show();
            if (!QTest::qWaitForWindowActive(&window))
                qWarning("the list window did not become active");
        }
        if (refresh)
            frame->RefreshList();
    }

    TDBGridEh* grid() const { return frame->DBGridEh1; }
    TADODataSet* data() const { return frame->dsData->DataSet(); }

    // Column index of a field in the grid (ignoring case), -1 when none.
    int col(const QString& field) const
    {
        TColumnEh* c = frame->FindColumn(field, false);
        return c ? c->Index() : -1;
    }
    QStringList fieldOrder() const
    {
        QStringList out;
        for (int i = 0; i < grid()->Columns()->Count(); ++i)
            out << grid()->Columns()->Items(i)->FieldName();
        return out;
    }
    // The centre of a cell in the grid's viewport.
    QPoint cell(int recNo, const QString& field) const
    {
        const QModelIndex i = grid()->model()->index(recNo - 1, col(field));
        return grid()->visualRect(i).center();
    }
    void click(int recNo, const QString& field, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid()->viewport(), button, mods, cell(recNo, field));
    }
    void doubleClick(int recNo, const QString& field)
    {
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, cell(recNo, field));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        grid()->setFocus();
        QTest::keyClick(grid(), k, mods);
    }
    // The L_ID of a NodeID.
    static int id(const Variant& node) { return node.IsArray() ? node[0].ToInt() : node.ToInt(); }
    QList<int> selected() const
    {
        QList<int> out;
        if (frame->SelectedList)
            for (const Variant& v : frame->SelectedList->Items())
                out << id(v);
        return out;
    }
    int currentId() { return id(frame->NodeID()); }
    static Variant key2(int id, int ztbh) { return VarArrayOf({id, ztbh}); }
};

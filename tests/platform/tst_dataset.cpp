// Data sets over record sets: field kinds, navigation, Locate, views, bookmarks, and the
// notifications data sources pass on to the grid.
#include <QtTest>

#include "ADODataSet.h"
#include "DataSource.h"
#include "DateUtils.h"
#include "Recordset.h"
#include "RowsetBuilder.h"
#include "TestMain.h"

namespace {

// Builds a new record set on each call, so deletes in one test do not reach another. The tests
// depend on its data: A01 stands in records 1 and 3, b02 and B02 differ in case alone, L_ZTBH
// splits the records into two pairs, and record 3 is null from EN_NLL to B_OK. Changing a row
// changes expected results in many of them.
RecordsetPtr settings()
{
    auto rs = _Recordset::Create();
    rs->AddColumn("L_ID", adInteger);
    rs->AddColumn("L_ZTBH", adSmallInt);
    rs->AddColumn("L_BIG", adBigInt);
    rs->AddColumn("VC_JGID", adVarWChar);
    rs->AddColumn("EN_NLL", adNumeric, 18, 6);
    rs->AddColumn("EN_WIDE", adNumeric, 28, 10);
    rs->AddColumn("EN_F", adDouble);
    rs->AddColumn("D_KSRQ", adDBTimeStamp);
    rs->AddColumn("B_OK", adBoolean);
    // The last argument hides the column. It stays in the record set and can be searched, but the
    // data set makes no field for it.
    rs->AddColumn("L_HIDDEN", adInteger, 0, 0, true);
    // Values are matched to the columns by position, so a new column needs a value at the same
    // place in all four rows.
    rs->AppendRow({1, 10, 7, "A01", 0.0123456, 0.0123456789, 1.5, Variant::FromDate(EncodeDate(2024, 1, 31)), true, 100});
    rs->AppendRow({2, 10, 8, "b02", 0.02, 1, 2.5, Variant::FromDate(EncodeDateTime(2024, 2, 1, 9, 30, 0)), false, 200});
    rs->AppendRow({3, 20, 9, "A01", Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), 300});
    rs->AppendRow({4, 20, 10, "B02", 1, 2, 3, Variant::FromDate(EncodeDate(2023, 12, 1)), true, 400});
    return rs;
}

// Records what a grid would be told.
class RecordingLink : public TDataLink {
public:
    // Names are appended in the order of the calls, so comparing the list checks the order and the
    // number of notifications at once. Tests clear it before the step they look at.
    QStringList events;
    void ActiveChanged() override { events << "active"; }
    void DataSetChanged() override { events << "changed"; }
    void DataSetScrolled() override { events << "scrolled"; }
    void LayoutChanged() override { events << "layout"; }
};

// Tells which record is current by its content. RecNo gives the position in the current view
// instead, which changes with sorting, filtering and deleting.
int id(TADODataSet& ds) { return ds.FieldByName("L_ID")->AsInteger(); }

} // namespace

class tst_dataset : public QObject {
    Q_OBJECT
private slots:
    void fieldKindsFollowColumnTypes()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        QVERIFY(ds.Active());
        // The hidden column has a definition but no field object.
        QCOMPARE(ds.FieldCount(), 9);
        QCOMPARE(ds.FieldDefs().Count(), 10);
        // Definitions are found regardless of case, and so are fields, as the lookup of l_id below
        // shows.
        QVERIFY(ds.FieldDefs().Find("l_hidden").Hidden);
        // FindField answers null for a name without a field, while FieldByName and
        // FieldDefs().Find throw. Callers choose by whether a missing field is an error.
        QVERIFY(!ds.FindField("L_HIDDEN"));
        QCOMPARE(ds.FieldByName("l_id")->DataType(), ftInteger);
        QCOMPARE(ds.FieldByName("L_ZTBH")->DataType(), ftSmallint);
        QCOMPARE(ds.FieldByName("L_BIG")->DataType(), ftLargeint);
        QCOMPARE(ds.FieldByName("VC_JGID")->DataType(), ftWideString);
        QCOMPARE(ds.FieldByName("EN_NLL")->DataType(), ftBCD);
        // Both columns are adNumeric; precision and scale decide the kind. 18,6 becomes ftBCD, and
        // 28,10 becomes ftFMTBcd, which keeps all ten decimals.
        QCOMPARE(ds.FieldByName("EN_WIDE")->DataType(), ftFMTBcd);
        QCOMPARE(ds.FieldByName("EN_F")->DataType(), ftFloat);
        QCOMPARE(ds.FieldByName("D_KSRQ")->DataType(), ftDateTime);
        QCOMPARE(ds.FieldByName("B_OK")->DataType(), ftBoolean);
        // The definition reports the column's own scale of 6, even though the field made from it
        // gives four decimals.
        QCOMPARE(ds.FieldDefs().Find("EN_NLL").NumericScale, 6);
        QVERIFY(dynamic_cast<TBCDField*>(ds.FieldByName("EN_NLL")));

        // A BCD field holds four decimals; the record set keeps them all.
        QCOMPARE(ds.FieldByName("EN_NLL")->AsFloat(), 0.0123);
        QCOMPARE(ds.Recordset()->Value("EN_NLL").ToDouble(), 0.0123456);
        QCOMPARE(ds.FieldByName("EN_WIDE")->AsFloat(), 0.0123456789);

        // Switching BCD off on an open data set changes the kind of its fields at once. The field
        // is looked up again afterwards, and as a float it gives the full 0.0123456.
        ds.SetEnableBCD(false);
        QCOMPARE(ds.FieldByName("EN_NLL")->DataType(), ftFloat);
        QCOMPARE(ds.FieldByName("EN_NLL")->AsFloat(), 0.0123456);

        try {
            ds.FieldByName("NOSUCH");
            QFAIL("found a field that is not there");
        } catch (const EDatabaseError& e) {
            // The error carries two texts, one for the user and one in English, and both name the
            // field as the caller wrote it.
            QCOMPARE(e.Message(), QString("未找到字段『NOSUCH』"));
            QCOMPARE(e.English(), QString("Field 'NOSUCH' not found"));
        }
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.FieldDefs().Find("NOSUCH"));
    }

    void fieldTexts()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        // Dates read as "yyyy-mm-dd", with the time only when there is one.
        QCOMPARE(ds.FieldByName("D_KSRQ")->AsString(), QString("2024-01-31"));
        QCOMPARE(ds.FieldByName("B_OK")->AsString(), QString("True"));
        QCOMPARE(ds.FieldByName("EN_F")->AsString(), QString("1.5"));
        ds.Next();
        QCOMPARE(ds.FieldByName("D_KSRQ")->AsString(), QString("2024-02-01 09:30:00"));
        QCOMPARE(ds.FieldByName("D_KSRQ")->AsDateTime(), EncodeDateTime(2024, 2, 1, 9, 30, 0));
        ds.Next();
        // The cursor is on record 3, where all columns but the four excluded by name are null. A
        // null must read as an empty text and as 0 without throwing, whatever the kind of field.
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i)->FieldName() != "L_ID" && ds.Fields(i)->FieldName() != "L_ZTBH"
                && ds.Fields(i)->FieldName() != "L_BIG" && ds.Fields(i)->FieldName() != "VC_JGID") {
                QVERIFY(ds.Fields(i)->IsNull());
                QCOMPARE(ds.Fields(i)->AsString(), QString());
                QCOMPARE(ds.Fields(i)->AsFloat(), 0.0);
            }
        // A text that is not a number fails with the field's name.
        try {
            // Still on record 3, whose text is A01. The conversion fails instead of giving 0,
            // unlike a null.
            ds.FieldByName("VC_JGID")->AsInteger();
            QFAIL("read A01 as an integer");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains("VC_JGID"), qPrintable(e.Message()));
        }
        // The format is set on record 3 and used on record 4: it belongs to the field and survives
        // moving the cursor.
        ds.FieldByName("EN_F")->SetDisplayFormat("0.00");
        ds.Last();
        QCOMPARE(ds.FieldByName("EN_F")->DisplayText(), QString("3.00"));
    }

    // The grid paints every cell through DisplayText: no stored value may make it throw. A BCD
    // value beyond the money range keeps its value instead of its four decimals.
    void displayNeverThrows_data()
    {
        QTest::addColumn<Variant>("stored");
        QTest::addColumn<QString>("text");      // AsString and plain DisplayText; "*": any
        QTest::addColumn<QString>("formatted"); // DisplayText through "#,##0.00"; "*": any
        // Two roundings are visible here: the field gives 1.2346 with its four decimals, and the
        // format shortens that to 1.23.
        QTest::newRow("in range") << Variant(1.23456) << "1.2346" << "1.23";
        QTest::newRow("1e15") << Variant(1e15) << Variant(1e15).ToString() << "1,000,000,000,000,000.00";
        QTest::newRow("-1e15") << Variant(-1e15) << Variant(-1e15).ToString() << "-1,000,000,000,000,000.00";
        // Money with four decimals in 64 bits ends at 922,337,203,685,477.5807, so this is the
        // first whole number beyond it. The expected text is the stored value's own, not one
        // rounded through money.
        QTest::newRow("just beyond money") << Variant(922337203685478.0) << Variant(922337203685478.0).ToString()
                                           << "922,337,203,685,478.00";
        // The texts for such a size are left open; the row just demands that painting does not
        // throw.
        QTest::newRow("1e300") << Variant(1e300) << "*" << "*";
    }
    void displayNeverThrows()
    {
        QFETCH(Variant, stored);
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        auto rs = _Recordset::Create();
        rs->AddColumn("EN_JE", adNumeric, 18, 4);
        rs->AppendRow({stored});
        TADODataSet ds;
        ds.SetRecordset(rs);
        TField* f = ds.FieldByName("EN_JE");
        // Makes sure the BCD field is the one under test. With another kind the rows could pass
        // without touching the money range.
        QVERIFY(dynamic_cast<TBCDField*>(f));
        QString plain, shown, asString;
        try {
            // AsString and the plain text are read before the format is set, because from then on
            // DisplayText goes through it.
            asString = f->AsString();
            plain = f->DisplayText();
            f->SetDisplayFormat("#,##0.00");
            shown = f->DisplayText();
        } catch (...) {
            QFAIL("the BCD field threw while painting");
        }
        if (text != "*") {
            QCOMPARE(asString, text);
            QCOMPARE(plain, text);
        }
        if (formatted != "*")
            QCOMPARE(shown, formatted);
    }

    void navigation()
    {
        TADODataSet ds;
        // A data set without a record set is closed: it has no record number and stands at both
        // ends, so a loop until Eof ends at once, while moving and opening are errors.
        QCOMPARE(ds.RecNo(), -1);
        QVERIFY(ds.Eof() && ds.Bof());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.First());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Open());
        // Handing over a record set also opens the data set, on its first record and with Bof set.
        ds.SetRecordset(settings());
        QCOMPARE(ds.RecNo(), 1);
        QVERIFY(ds.Bof() && !ds.Eof());
        int seen = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            ++seen;
        QCOMPARE(seen, 4);
        QCOMPARE(ds.RecNo(), 4); // Eof stays on the last record
        // Eof was reached while standing on record 4, so one step back leads to 3, not 4, and
        // clears Eof.
        ds.Prior();
        QVERIFY(!ds.Eof());
        QCOMPARE(ds.RecNo(), 3);
        // A number past the end is brought down to the last record instead of failing.
        ds.SetRecNo(99);
        QCOMPARE(ds.RecNo(), 4);
        ds.SetRecNo(2);
        QCOMPARE(id(ds), 2);
        // The result is the distance really moved. From record 2 there is one record before, so
        // asking for -5 gives -1 and sets Bof.
        QCOMPARE(ds.MoveBy(-5), -1);
        QVERIFY(ds.Bof());
        ds.Close();
        QCOMPARE(ds.RecNo(), -1);
        QCOMPARE(ds.FieldCount(), 0);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("L_ID", 1));

        TADODataSet empty;
        // One column and no rows: the data set is open and has its field, but no current record.
        // Reading the field gives null, while deleting throws.
        empty.SetRecordset(MakeRecordset({"a"}, {}));
        QVERIFY(empty.IsEmpty() && empty.Eof() && empty.Bof());
        QCOMPARE(empty.RecNo(), -1);
        QVERIFY(empty.FieldByName("a")->IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, empty.Delete());
    }

    void locate_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<Variant>("values");
        QTest::addColumn<bool>("ci");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<int>("expected"); // L_ID, 0 = not found
        QTest::newRow("single value") << "L_ID" << Variant(3) << false << false << 3;
        QTest::newRow("one-element array") << "L_ID" << VarArrayOf({4}) << false << false << 4;
        QTest::newRow("two keys") << "L_ZTBH;VC_JGID" << VarArrayOf({20, "A01"}) << false << false << 3;
        // Names are trimmed and empty parts skipped, which leaves two names for the two values.
        // Counting the empty parts would make the numbers differ and the call fail.
        QTest::newRow("spaces and empty parts") << " L_ZTBH ; ;VC_JGID;" << VarArrayOf({20, "B02"}) << false << false << 4;
        QTest::newRow("case-sensitive") << "VC_JGID" << Variant("B02") << false << false << 4;
        // Ignoring case, b02 in record 2 matches first; the row above needs the exact B02 and
        // passes over it to record 4.
        QTest::newRow("case-insensitive") << "VC_JGID" << Variant("B02") << true << false << 2;
        // A partial key matches the beginning of the text but still respects case: b finds b02,
        // not B02.
        QTest::newRow("partial") << "VC_JGID" << Variant("b") << false << true << 2;
        QTest::newRow("partial ignoring case") << "L_ZTBH;VC_JGID" << VarArrayOf({20, "b"}) << true << true << 4;
        // The search works on the columns of the record set, so a column without a field object
        // can still be a key.
        QTest::newRow("hidden column") << "L_HIDDEN" << Variant(300) << false << false << 3;
        QTest::newRow("not found") << "L_ID" << Variant(99) << false << false << 0;
    }
    void locate()
    {
        QFETCH(QString, fields);
        QFETCH(Variant, values);
        QFETCH(bool, ci);
        QFETCH(bool, partial);
        QFETCH(int, expected);
        TADODataSet ds;
        ds.SetRecordset(settings());
        // Starting on record 2 makes a failed search visible: one that jumped to the first or last
        // record would not leave 2 behind.
        ds.SetRecNo(2);
        TLocateOptions options;
        if (ci)
            options << loCaseInsensitive;
        if (partial)
            options << loPartialKey;
        QCOMPARE(ds.Locate(fields, values, options), expected != 0);
        // Not found leaves the record where it was.
        QCOMPARE(id(ds), expected ? expected : 2);
    }

    void locateIgnoresCaseOutsideTheBmp()
    {
        // Texts that compare equal ignoring case must be found by the hash index too,
        // also for letters written as surrogate pairs (U+10400 / U+10428).
        auto rs = _Recordset::Create();
        rs->AddColumn("VC", adVarWChar);
        rs->AppendRow({"a"});
        rs->AppendRow({QString::fromUcs4(U"\U00010400x")});
        // Outside the BMP a letter takes two QChars. Folding case one QChar at a time would leave
        // the surrogates as they are, and the two spellings would get different hashes.
        const QString probe = QString::fromUcs4(U"\U00010428X");
        // Checks the ground the test stands on: Qt itself must call the two texts equal ignoring
        // case before the search can be expected to agree.
        QCOMPARE(rs->CellText(1, 0).compare(probe, Qt::CaseInsensitive), 0);
        TADODataSet ds;
        ds.SetRecordset(rs);
        QVERIFY(ds.Locate("VC", probe, {loCaseInsensitive}));
        QCOMPARE(ds.RecNo(), 2);
    }

    void locateRejectsBadKeys()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("NOSUCH", 1));
        // The number of values must match the number of names. A single value for two keys and an
        // array that is too short are both errors, not partial searches.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("L_ID;L_ZTBH", 1));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("L_ID;L_ZTBH", VarArrayOf({1})));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.Locate("", 1));
    }

    void locateFollowsFilterAndDelete()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        QVERIFY(ds.Locate("VC_JGID", "A01"));
        QCOMPARE(id(ds), 1);
        ds.Delete();
        QCOMPARE(id(ds), 2);
        // The same search ran before the delete. Whatever it remembered about A01 must no longer
        // lead to the deleted record 1, so record 3 is found now.
        QVERIFY(ds.Locate("VC_JGID", "A01"));
        QCOMPARE(id(ds), 3);
        ds.SetFilter("L_ZTBH = 10");
        ds.SetFiltered(true);
        // Record 3 still holds A01 but has L_ZTBH 20, so the filter hides it from the search as
        // well.
        QVERIFY(!ds.Locate("VC_JGID", "A01"));
        QVERIFY(ds.Locate("VC_JGID", "b02"));
    }

    void filterAndSort()
    {
        TADODataSet ds;
        // Filter and flag are set while the data set is closed. They are kept and take effect on
        // opening, which shows records 3 and 4.
        ds.SetFilter("L_ZTBH = 20");
        ds.SetFiltered(true);
        ds.SetRecordset(settings());
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(id(ds), 3);
        // A bad text throws and keeps the previous one.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetFilter("L_ZTBH = "));
        QCOMPARE(ds.Filter(), QString("L_ZTBH = 20"));
        QCOMPARE(ds.RecordCount(), 2);
        // Unfiltered, a text is still checked when set.
        ds.SetFiltered(false);
        QCOMPARE(ds.RecordCount(), 4);
        // With filtering off the text would have no effect yet, but an unknown column is still
        // reported here and not later when the filter is switched on.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetFilter("NOSUCH = 1"));
        ds.SetSort("VC_JGID DESC, L_ID");
        QCOMPARE(ds.Sort(), QString("VC_JGID DESC, L_ID"));
        QStringList order;
        for (ds.First(); !ds.Eof(); ds.Next())
            order << QString::number(id(ds));
        // Descending by VC_JGID puts b02 and B02, records 2 and 4, before the two A01. Equal texts
        // are settled by L_ID ascending, so 1 comes before 3.
        QCOMPARE(order.join(','), QString("2,4,1,3"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetSort("NOSUCH"));
        QCOMPARE(ds.Sort(), QString("VC_JGID DESC, L_ID"));
        // A new record set comes unsorted; the filter text carries over.
        ds.SetFilter("L_ID > 1");
        ds.SetFiltered(true);
        ds.SetRecordset(settings());
        // The sort belongs to the old record set and is gone, whereas the filter stays with the
        // data set and leaves three of the four new records.
        QCOMPARE(ds.Sort(), QString());
        QCOMPARE(ds.RecordCount(), 3);
        ds.Close();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetSort("L_ID"));
    }

    void deleteMovesToTheFollowingRecord()
    {
        TADODataSet ds;
        RecordsetPtr rs = settings();
        // A clone has its own cursor but shares the rows, so deletes on either side are seen on
        // the other.
        RecordsetPtr clone = rs->Clone();
        ds.SetRecordset(rs);
        ds.SetRecNo(2);
        ds.Delete();
        QCOMPARE(id(ds), 3);
        ds.Last();
        ds.Delete();
        // Record 4 was last and nothing follows it, so the cursor falls back to the record before.
        QCOMPARE(id(ds), 3); // the new last record
        QCOMPARE(clone->RecordCount(), 2);
        // A delete through a clone is seen by the data set; its record stays current.
        clone->MoveFirst();
        clone->Delete();
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(id(ds), 3);
        // Record 1 disappeared in front of the current one, so the position drops from 2 to 1
        // while the record stays the same.
        QCOMPARE(ds.RecNo(), 1);
    }

    void bookmarks()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        ds.SetRecNo(3);
        const TBookmark b = ds.Bookmark();
        QVERIFY(ds.BookmarkValid(b));
        ds.SetSort("L_ID DESC");
        ds.GotoBookmark(b);
        QCOMPARE(id(ds), 3);
        // The bookmark marks the record and not its position: sorted descending the order is 4, 3,
        // 2, 1, so the record marked at position 3 is now at 2.
        QCOMPARE(ds.RecNo(), 2);
        ds.Delete();
        QVERIFY(!ds.BookmarkValid(b));
        QVERIFY(!ds.BookmarkValid(TBookmark()));
        // Checking a bookmark answers false for an empty or meaningless one; going to one that is
        // no longer valid throws.
        QVERIFY(!ds.BookmarkValid("junk"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.GotoBookmark(b));
    }

    void notificationsReachTheLinks()
    {
        TADODataSet ds;
        TDataSource src;
        RecordingLink link;
        link.SetDataSource(&src);
        int dataChanges = 0, stateChanges = 0;
        src.OnDataChange = [&](QObject*, TField*) { ++dataChanges; };
        src.OnStateChange = [&](QObject*) { ++stateChanges; };
        src.SetDataSet(&ds);
        // Connecting the source may already have notified the link, so the events and the state
        // counter start again here. dataChanges keeps counting, as the test just asks whether it
        // rose.
        link.events.clear();
        stateChanges = 0;

        ds.SetRecordset(settings());
        QVERIFY(link.Active());
        // Opening inside SetRecordset is one held reset.
        QCOMPARE(link.events, QStringList({"active", "changed"}));
        QCOMPARE(stateChanges, 1);
        link.events.clear();
        ds.Next();
        ds.Next(); // same record: no event
        ds.Last();
        ds.Next();
        // Four calls give three events, for the moves 1 to 2, 2 to 3 and 3 to 4. The last Next
        // already stands on the final record and moves nothing.
        QCOMPARE(link.events, QStringList({"scrolled", "scrolled", "scrolled"}));
        link.events.clear();
        ds.SetSort("L_ID DESC");
        QCOMPARE(link.events, QStringList({"changed"}));
        QVERIFY(dataChanges > 0);

        // Held while disabled; one reset after the outermost EnableControls.
        link.events.clear();
        ds.DisableControls();
        // The calls are counted. Two are open here, so the first EnableControls must stay silent
        // and the second releases what was held.
        ds.DisableControls();
        QVERIFY(ds.ControlsDisabled());
        ds.First();
        ds.Next();
        ds.Delete();
        ds.EnableControls();
        QVERIFY(link.events.isEmpty());
        ds.EnableControls();
        QVERIFY(!ds.ControlsDisabled());
        // Two moves and a delete become a single full reset; the separate scroll events are not
        // replayed.
        QCOMPARE(link.events, QStringList({"changed"}));
        ds.EnableControls(); // unbalanced: ignored
        link.events.clear();
        // After the surplus EnableControls above, this pair must balance again. Had the counter
        // gone below zero, later pairs would be off by one.
        ds.DisableControls();
        ds.EnableControls();
        QVERIFY(link.events.isEmpty()); // nothing happened, nothing to reset

        ds.Close();
        QVERIFY(!link.Active());
        QCOMPARE(link.events, QStringList({"active"}));
    }

    void layoutAndDisabledSource()
    {
        // Field kinds change with EnableBCD: the grid must rebuild its columns.
        TADODataSet ds;
        TDataSource src;
        RecordingLink link;
        link.SetDataSource(&src);
        src.SetDataSet(&ds);
        ds.SetRecordset(settings());
        link.events.clear();
        ds.SetEnableBCD(false);
        // A layout event alone is expected: the link hears of new columns, without a further data
        // or active event.
        QCOMPARE(link.events, QStringList({"layout"}));
        // A disabled source passes nothing on.
        src.SetEnabled(false);
        // The data set itself stays open. To the link a disabled source looks the same as a closed
        // data set.
        QVERIFY(!link.Active());
        link.events.clear();
        ds.Next();
        ds.SetSort("L_ID DESC");
        QVERIFY(link.events.isEmpty());
    }

    void destroyingEitherSideUnhooks()
    {
        RecordingLink link;
        // Held by pointer so that it can be destroyed before the link; a local declared after the
        // link would live until the end of the test.
        auto src = std::make_unique<TDataSource>();
        {
            TADODataSet ds;
            src->SetDataSet(&ds);
            link.SetDataSource(src.get());
            ds.SetRecordset(settings());
        }
        // The data set died first, at the end of the block above, and must have taken itself out
        // of the source. Otherwise the source would keep a dangling pointer.
        QCOMPARE(src->DataSet(), nullptr);
        src.reset();
        QCOMPARE(link.DataSource(), nullptr);
    }

    void activeRecordScopeForPainting()
    {
        TADODataSet ds;
        ds.SetRecordset(settings());
        ds.SetRecNo(1);
        {
            // Makes record 3 current for the life of the scope, so that ordinary field access
            // reads the row being painted. The destructor puts the previous record back.
            TActiveRecordScope paint(ds, 3);
            QCOMPARE(id(ds), 3);
            QCOMPARE(ds.RecNo(), 3);
            {
                TActiveRecordScope inner(ds, 4);
                QCOMPARE(id(ds), 4);
            }
            // The inner scope returns to the record it found, 3, and not to the 1 from before the
            // outer one.
            QCOMPARE(id(ds), 3);
        }
        QCOMPARE(id(ds), 1);
        // Restored also when the painting code throws.
        try {
            TActiveRecordScope paint(ds, 2);
            // The throw leaves the block early, and unwinding runs the destructor of the scope;
            // the check after the catch sees record 1 again.
            ds.FieldByName("NOSUCH");
        } catch (const EDatabaseError&) {
        }
        QCOMPARE(id(ds), 1);
        // Record numbers run from 1 to 4 here. One outside them is refused when the scope is
        // created.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TActiveRecordScope(ds, 5));
    }
};

KV_TEST_MAIN(tst_dataset)
#include "tst_dataset.moc"

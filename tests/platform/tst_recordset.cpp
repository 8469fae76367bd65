// Record sets: typed cells, shared rows across clones, the cursor, and the Locate index.
#include <QtTest>

#include "DateUtils.h"
#include "Recordset.h"
#include "RowsetBuilder.h"
#include "TestMain.h"

namespace {

// Five rows whose exact content the tests below count on: "A01" occurs twice, "b02" and "B02"
// differ only in case, one key is Null, and l_xgbz = 1 holds for L_ID 2 and 4. L_ID equals the
// one-based position, so a changed or reordered row shifts many expected results.
RecordsetPtr settings()
{
    return MakeRecordset({"L_ID:int", "L_ZTBH:int", "VC_JGID", "l_xgbz:int"},
                         {{1, 10, "A01", 0}, {2, 10, "b02", 1}, {3, 20, "A01", 2}, {4, 20, "B02", 1}, {5, 30, Variant::Null(), 0}});
}

// Joins one column in view order, so a single string shows the effect of filter, sort and
// deletions together. It reads by zero-based view position instead of through the cursor.
QString column(const RecordsetPtr& rs, const char* name)
{
    QStringList out;
    const int c = rs->FieldIndexOrThrow(name);
    for (int p = 0; p < rs->RecordCount(); ++p)
        out << rs->ValueAt(p, c).ToString();
    return out.join(',');
}

} // namespace

// Qt Test runs the private slots; a slot ending in _data supplies the rows for the slot of the
// same name. Each test builds its own record set, so none depends on what another left behind.
class tst_recordset : public QObject {
    Q_OBJECT
private slots:
    void valuesKeepTheirTypeAndPrecision()
    {
        auto rs = _Recordset::Create();
        rs->AddColumn("L_BIG", adBigInt);
        rs->AddColumn("EN_NLL", adNumeric, 18, 8);
        rs->AddColumn("M_AMT", adCurrency);
        rs->AddColumn("D_KSRQ", adDBTimeStamp);
        rs->AddColumn("B_OK", adBoolean);
        rs->AddColumn("VC_NAME", adVarWChar);
        // The value is 9007199254740993; a detour through double would bring back
        // 9007199254740992.
        const qint64 big = (qint64(1) << 53) + 1; // not representable as a double
        rs->AppendRow({big, 0.12345678, Variant::FromCurrency(1234.5678), Variant::FromDate(EncodeDate(2024, 2, 29)), true, "现金"});
        // Variant::Null() and a default-constructed Variant must both be stored as Null.
        rs->AppendRow({Variant::Null(), Variant(), Variant::Null(), Variant::Null(), Variant::Null(), ""});
        rs->MoveFirst();
        // The columns were added in upper case and are read in lower case here, so name lookup has
        // to ignore case.
        QCOMPARE(rs->Value("l_big").Type(), VarType::Integer);
        QCOMPARE(rs->Value("l_big").ToInt64(), big);
        QCOMPARE(rs->Value("en_nll").Type(), VarType::Decimal);
        QCOMPARE(rs->Value("en_nll").ToDouble(), 0.12345678);
        // Currency is counted in ten-thousandths: 1234.5678 becomes 12345678 units, with no
        // rounding.
        QCOMPARE(rs->Value("m_amt").CurrencyUnits(), qint64(12345678));
        QCOMPARE(rs->Value("d_ksrq").Type(), VarType::Date);
        QCOMPARE(rs->Value("d_ksrq").ToDateTime(), EncodeDate(2024, 2, 29));
        QCOMPARE(rs->Value("b_ok").ToBool(), true);
        QCOMPARE(rs->Value("vc_name").ToString(), QString("现金"));
        rs->MoveNext();
        for (int c = 0; c < 5; ++c)
            QVERIFY(rs->Value(c).IsNull());
        // An empty text is a value, not Null.
        QVERIFY(!rs->Value("VC_NAME").IsNull());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->Value("nosuch"));
    }

    void appendRejectsValuesThatDoNotFit_data()
    {
        QTest::addColumn<Variant>("value");
        QTest::newRow("text") << Variant("abc");
        QTest::newRow("fraction") << Variant(1.5);
        QTest::newRow("array") << VarArrayOf({1, 2});
        // 2147483648 is one more than the largest 32-bit signed integer.
        QTest::newRow("beyond 32 bits") << Variant(qint64(1) << 31);
    }
    void appendRejectsValuesThatDoNotFit()
    {
        QFETCH(Variant, value);
        RecordsetPtr rs = settings();
        try {
            // The bad value sits in the first column, so the message has to name L_ID. A try block
            // is used because the message is inspected, not just the exception type.
            rs->AppendRow({value, 1, "x", 0});
            QFAIL("accepted a value that does not fit an integer column");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains("L_ID"), qPrintable(e.Message()));
        }
        // Nothing half-made stays behind.
        QCOMPARE(rs->RecordCount(), 5);
        // Checked beside RecordCount so that a rejected row left in the store, but not in the
        // view, would also be noticed.
        QCOMPARE(rs->StoreRowCount(), 5);
        // Two values for four columns: a short row is refused rather than padded with Null.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->AppendRow({1, 2}));
    }

    void cellsRefuseWhatNoAnswerCanCarry_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("value");
        const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        QTest::newRow("float NaN") << int(adDouble) << nan;
        QTest::newRow("numeric infinity") << int(adNumeric) << -inf;
        QTest::newRow("date NaN") << int(adDBTimeStamp) << nan;
        // One day past the last valid date, which would need a five-digit year.
        QTest::newRow("date after 9999") << int(adDate) << EncodeDate(9999, 12, 31) + 1;
        QTest::newRow("date before year 1") << int(adDate) << EncodeDate(1, 1, 1) - 1;
    }
    void cellsRefuseWhatNoAnswerCanCarry()
    {
        // A cell an answer could not carry would make the whole answer unreadable on the
        // other side (or the writer fail): refused where it is set, by either way in.
        QFETCH(int, type);
        QFETCH(double, value);
        auto rs = _Recordset::Create();
        rs->AddColumn("X", DataTypeEnum(type));
        const int row = rs->AddNullRow();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->SetCellDouble(row, 0, value));
        // SetCell takes a typed value, so a date column gets a date Variant; otherwise the refusal
        // could come from the wrong type instead of the range.
        const Variant v = CellKindOf(DataTypeEnum(type)) == CellKind::Date ? Variant::FromDate(value) : Variant(value);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->SetCell(row, 0, v));
        // The row started out Null and both refused calls must leave it so.
        QVERIFY(rs->CellIsNull(row, 0));
        // The last day of 9999 and the first of year 1 are still dates.
        if (type == adDate) {
            rs->SetCellDouble(row, 0, EncodeDate(9999, 12, 31) + 0.5);
            // Dates before 1899-12-30 are negative and their fraction counts away from zero.
            // Subtracting 0.5 therefore gives noon on the first day of year 1, while subtracting a
            // whole 1 gives the day before it.
            rs->SetCellDouble(row, 0, EncodeDate(1, 1, 1) - 0.5);
        }
    }

    void duplicateAndEmptyColumnNamesAreRefused()
    {
        auto rs = _Recordset::Create();
        rs->AddColumn("L_ID", adInteger);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->AddColumn("l_id", adVarWChar));
        // A name of blanks only counts as empty.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->AddColumn(" ", adVarWChar));
    }

    void cursorWalksTheView()
    {
        RecordsetPtr rs = settings();
        // AbsolutePosition is one-based, unlike the positions taken by ValueAt, and a newly made
        // record set stands on its first row.
        QCOMPARE(rs->AbsolutePosition(), 1);
        QVERIFY(!rs->Bof() && !rs->Eof());
        rs->MoveLast();
        QCOMPARE(rs->AbsolutePosition(), 5);
        // Stepping off the last row is allowed and reaches EOF; only a further step, or reading a
        // value there, throws.
        rs->MoveNext();
        QVERIFY(rs->Eof());
        QCOMPARE(rs->AbsolutePosition(), int(adPosEOF));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->MoveNext());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->Value(0));
        rs->MoveFirst();
        rs->MovePrevious();
        QVERIFY(rs->Bof());
        QCOMPARE(rs->AbsolutePosition(), int(adPosBOF));
        // With five rows the valid range is 1 to 5, so the values just outside both ends are
        // tried.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->SetAbsolutePosition(6));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->SetAbsolutePosition(0));
        rs->SetAbsolutePosition(3);
        QCOMPARE(rs->Value("L_ID").ToInt(), 3);

        auto empty = MakeRecordset({"a"}, {});
        // Without rows both ends are true at once, and there is no current row to delete.
        QVERIFY(empty->Bof() && empty->Eof());
        QCOMPARE(empty->AbsolutePosition(), int(adPosUnknown));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, empty->Delete());
    }

    void clonesShareRows()
    {
        RecordsetPtr rs = settings();
        rs->SetFilter("l_xgbz = 1");
        RecordsetPtr clone = rs->Clone();
        // A clone starts unfiltered on its first row.
        QCOMPARE(clone->RecordCount(), 5);
        QCOMPARE(clone->Filter(), QString());
        clone->SetAbsolutePosition(2); // L_ID 2, inside the original's filter
        clone->Delete();
        QCOMPARE(clone->Value("L_ID").ToInt(), 3); // the following row is current
        QCOMPARE(column(clone, "L_ID"), QString("1,3,4,5"));
        // The filter had selected L_ID 2 and 4; the deletion made through the clone removes 2 from
        // this view as well.
        QCOMPARE(column(rs, "L_ID"), QString("4"));
        QCOMPARE(rs->Value("L_ID").ToInt(), 4);

        // Deleting the last row leaves EOF.
        clone->MoveLast();
        clone->Delete();
        QVERIFY(clone->Eof());

        RecordsetPtr ro = rs->Clone(adLockReadOnly);
        QVERIFY(ro->ReadOnly());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ro->Delete());
        // Rows 2 and 5 are gone, leaving 1, 3 and 4. The count is 3 although rs is still filtered,
        // because the filter is not passed on to a clone.
        QCOMPARE(ro->RecordCount(), 3);
        // A clone of a read-only clone stays read-only unless asked otherwise.
        QVERIFY(ro->Clone()->ReadOnly());
    }

    void viewFollowsEditsAndAppends()
    {
        RecordsetPtr rs = settings();
        rs->SetFilter("l_xgbz = 1");
        rs->SetSort("L_ID desc");
        QCOMPARE(column(rs, "L_ID"), QString("4,2"));
        RecordsetPtr other = rs->Clone();
        other->SetAbsolutePosition(1);
        other->SetValue(3, 1); // L_ID 1 now carries the flag too
        QCOMPARE(column(rs, "L_ID"), QString("4,2,1"));
        // Under the descending sort the new row comes first in rs, while the unsorted clone shows
        // it at the end.
        other->AppendRow({9, 40, "Z", 1});
        QCOMPARE(column(rs, "L_ID"), QString("9,4,2,1"));
        QCOMPARE(column(other, "L_ID"), QString("1,2,3,4,5,9"));
    }

    void positionOfRowFollowsTheView()
    {
        RecordsetPtr rs = settings();
        // RowIdAt(3) identifies the row with L_ID 4. The id stays with the row: sorted descending
        // it is at position 1, and once filtered out it has position -1 but is still alive.
        const int row = rs->RowIdAt(3);
        rs->SetSort("L_ID desc");
        QCOMPARE(rs->PositionOfRow(row), 1);
        rs->SetFilter("L_ID < 4");
        QCOMPARE(rs->PositionOfRow(row), -1);
        QVERIFY(rs->RowAlive(row));
        QVERIFY(!rs->RowAlive(99));
    }

    void findFirst_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<Variant>("values");
        QTest::addColumn<bool>("caseInsensitive");
        QTest::addColumn<int>("expectedId"); // L_ID of the found row, 0 = none
        QTest::newRow("one key") << "L_ID" << VarArrayOf({3}) << false << 3;
        QTest::newRow("first of duplicates") << "VC_JGID" << VarArrayOf({"A01"}) << false << 1;
        QTest::newRow("case matters") << "VC_JGID" << VarArrayOf({"B02"}) << false << 4;
        QTest::newRow("ignoring case") << "VC_JGID" << VarArrayOf({"B02"}) << true << 2;
        QTest::newRow("two keys") << "L_ZTBH;VC_JGID" << VarArrayOf({20, "A01"}) << false << 3;
        QTest::newRow("text for integer") << "L_ID" << VarArrayOf({"4"}) << false << 4;
        QTest::newRow("double for integer") << "L_ID" << VarArrayOf({4.0}) << false << 4;
        // 4.5 must find nothing; rounding or cutting it to 4 would report a false match.
        QTest::newRow("fraction for integer") << "L_ID" << VarArrayOf({4.5}) << false << 0;
        // Text that is no number is simply not found here, whereas AppendRow throws for such a
        // value.
        QTest::newRow("not a number") << "L_ID" << VarArrayOf({"x"}) << false << 0;
        QTest::newRow("Null") << "VC_JGID" << VarArrayOf({Variant::Null()}) << false << 5;
        QTest::newRow("missing") << "L_ZTBH;VC_JGID" << VarArrayOf({10, "A02"}) << true << 0;
    }
    void findFirst()
    {
        QFETCH(QString, fields);
        QFETCH(Variant, values);
        QFETCH(bool, caseInsensitive);
        QFETCH(int, expectedId);
        RecordsetPtr rs = settings();
        std::vector<int> cols;
        for (const QString& f : fields.split(';'))
            cols.push_back(rs->FieldIndexOrThrow(f));
        for (int round = 0; round < 2; ++round) { // built, then reused
            const int pos = rs->FindFirst(cols, values.Elements(), caseInsensitive);
            // FindFirst returns a zero-based view position, or -1. No row has L_ID 0, so 0 can
            // stand for "none".
            QCOMPARE(pos < 0 ? 0 : rs->ValueAt(pos, 0).ToInt(), expectedId);
        }
    }

    void findIndexIsDroppedWhenRowsChange()
    {
        RecordsetPtr rs = settings();
        const std::vector<int> col{rs->FieldIndex("VC_JGID")};
        QCOMPARE(rs->FindFirst(col, {"A01"}, false), 0);
        rs->MoveFirst();
        rs->Delete();
        QCOMPARE(rs->ValueAt(rs->FindFirst(col, {"A01"}, false), 0).ToInt(), 3);
        rs->SetSort("L_ID desc");
        // The view is now 5, 4, 3, 2, so the remaining "A01" row, L_ID 3, is at position 2. An
        // index kept from before the sort would give 1.
        QCOMPARE(rs->FindFirst(col, {"A01"}, false), 2);
        rs->SetFilter("L_ID > 3");
        QCOMPARE(rs->FindFirst(col, {"A01"}, false), -1);
        RecordsetPtr clone = rs->Clone();
        clone->SetAbsolutePosition(4); // L_ID 5
        // The edit goes through a clone, yet rs must drop its index too: its view is 5, 4 and L_ID
        // 5 now matches at position 0.
        clone->SetValue(2, "A01");
        QCOMPARE(rs->FindFirst(col, {"A01"}, false), 0);
    }

    void partialKeysMatchPrefixes()
    {
        RecordsetPtr rs = settings();
        const std::vector<int> cols{rs->FieldIndex("L_ZTBH"), rs->FieldIndex("VC_JGID")};
        // Only L_ID 4 holds 20 with a text starting with b, written "B02", so the match depends on
        // ignoring case.
        QCOMPARE(rs->FindFirstPartial(cols, {20, "b"}, true), 3);
        QCOMPARE(rs->FindFirstPartial(cols, {20, "b"}, false), -1);
        // An empty prefix matches any text, so the first row with 10 is found.
        QCOMPARE(rs->FindFirstPartial(cols, {10, ""}, false), 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included below it.
KV_TEST_MAIN(tst_recordset)
#include "tst_recordset.moc"

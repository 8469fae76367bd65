// The rowset builders the other tests stand on: column kinds, hidden columns, Null padding,
// date texts, and an answer text that reads back as the same rows.
#include <QtTest>

#include "DateUtils.h"
#include "Dllinterface.h"
#include "Recordset.h"
#include "RowsetBuilder.h"
#include "TestMain.h"

// Qt Test runs each private slot as a test of its own, and each slot builds its own rowset, so no
// cursor position carries over from one to the next.
class tst_rowsetbuilder : public QObject {
    Q_OBJECT
private slots:
    void columnsAndValues()
    {
        // A column text is a name, an optional kind after the colon (plain text without one) and
        // an optional "!" that hides the column. The second row gives two values for seven
        // columns, and the other five become Null.
        const RecordsetPtr rs = MakeRecordset(
            {"vc_name", "l_id:int", "en_nll:decimal", "d_ksrq:date", "l_xgbz:int!", "b:bool", "m:currency"},
            {{"甲", 1, 1.5, "2024-01-02", 2, true, 3.25}, {"乙", 2}});
        QCOMPARE(rs->FieldCount(), 7);
        QCOMPARE(rs->FieldType(0), adVarWChar);
        QCOMPARE(rs->FieldType(1), adInteger);
        QCOMPARE(rs->FieldType(2), adNumeric);
        QCOMPARE(rs->FieldType(3), adDBTimeStamp);
        QVERIFY(rs->FieldHidden(4));
        QVERIFY(!rs->FieldHidden(1));
        QCOMPARE(rs->RecordCount(), 2);
        QCOMPARE(rs->AbsolutePosition(), 1); // on the first row
        QCOMPARE(rs->Value("d_ksrq").ToDateTime(), EncodeDate(2024, 1, 2));
        QCOMPARE(rs->Value("m").ToDouble(), 3.25);
        rs->MoveNext();
        QVERIFY(rs->Value("en_nll").IsNull()); // padded
        QVERIFY(rs->Value("l_xgbz").IsNull());
    }

    void mistakesAreLoud()
    {
        // Three mistakes, one exception type: a kind the builder does not know, a row with more
        // values than columns, and a date text with month 13.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MakeRecordset({"a:money"}, {}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MakeRecordset({"a"}, {{"1", "2"}}));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, MakeRecordset({"d:date"}, {{"2024-13-01"}}));
    }

    void answerReadsBack()
    {
        // An empty text and a Null sit in the same column, so the answer text has to keep them
        // apart.
        const QString xml = MakeRowsetXml({"vc_code", "vc_name", "l_n:int"}, {{"101", "", 1}, {"102", Variant::Null(), 2}});
        const RecordsetPtr rs = XmlToRecordSet(xml);
        QVERIFY(rs);
        QCOMPARE(rs->RecordCount(), 2);
        QVERIFY(rs->Value("vc_name").IsString()); // "" stays text
        rs->MoveNext();
        QVERIFY(rs->Value("vc_name").IsNull());
        QCOMPARE(rs->Value("l_n").ToInt(), 2);
    }
};

KV_TEST_MAIN(tst_rowsetbuilder)
#include "tst_rowsetbuilder.moc"

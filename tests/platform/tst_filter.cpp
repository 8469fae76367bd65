// The record set's criteria and sort texts: which rows a text selects, how bad texts fail.
#include <QtTest>

#include "DateUtils.h"
#include "Recordset.h"
#include "RecordsetFilter.h"
#include "RowsetBuilder.h"
#include "TestMain.h"

namespace {

// Five settings-like rows with a Null in every kind of column somewhere.
RecordsetPtr fixture()
{
    // The rows stand in l_id order, so a result in store order reads as ascending ids. Row 3 has
    // Null in its last four columns and row 4 has Null in vc_code, while row 5 has an empty text
    // there, which keeps Null and empty apart. The expected id lists below depend on these cells,
    // so a changed value means checking every table again.
    return MakeRecordset(
        {"l_id:int", "vc_code", "vc_name", "l_xgbz:int", "en_nll:decimal", "d_ksrq:date", "b_flag:bool", "m_amt:currency"},
        {
            {1, "A10", "甲公司", 0, 0.015, "2024-01-01", true, Variant::FromCurrency(10.5)},
            {2, "b20", "Beta 10", 1, 0.02, "2024-02-15", false, Variant::FromCurrency(0)},
            {3, "%x", "it's", 2, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()},
            {4, Variant::Null(), "ABC*", 3, 0.025, "2024-03-01T12:00:00", true, Variant::FromCurrency(100)},
            {5, "", "[x]", 1, -1, "2023-12-31", false, Variant::FromCurrency(-5.25)},
        });
}

// Walks the visible positions, so the joined ids show which rows passed the filter and in what
// order the sort left them. No visible rows give an empty text, which is what a row of the table
// expects when nothing matches.
QString ids(const RecordsetPtr& rs)
{
    QStringList out;
    for (int p = 0; p < rs->RecordCount(); ++p)
        out << rs->ValueAt(p, rs->FieldIndex("l_id")).ToString();
    return out.join(',');
}

} // namespace

// Each slot with a _data partner runs once per table row, and the QFETCH names must match the
// column names added there. Every run builds its own fixture, so a filter or sort from one case
// cannot reach the next.
class tst_filter : public QObject {
    Q_OBJECT
private slots:
    // No sort is set in these cases, so the expected ids come in store order, whatever the order
    // of the terms in the text.
    void selects_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QString>("expected");
        // The texts the list and the filter dialog send.
        QTest::newRow("version flag >") << "l_xgbz>1" << "3,4";
        QTest::newRow("version flag =") << "l_xgbz=1" << "2,5";
        // Row 1 matches through its code A10 and row 2 through its name Beta 10, so both sides of
        // the or are needed.
        QTest::newRow("dialog search") << "(vc_code like '%10%') or (vc_name like '%10%')" << "1,2";
        // Text compares ignoring case, field names too.
        QTest::newRow("text ignores case") << "VC_CODE = 'a10'" << "1";
        // Row 4 has Null in vc_code and drops out even for <>, while the empty text of row 5
        // counts as a value that differs.
        QTest::newRow("text <> skips Null") << "vc_code <> 'A10'" << "2,3,5";
        QTest::newRow("empty text is not Null") << "vc_code = ''" << "5";
        QTest::newRow("= Null") << "vc_code = null" << "4";
        // Against Null, = and <> ask whether the cell is Null; the ordering operators select
        // nothing, as the next case shows.
        QTest::newRow("<> Null") << "vc_code <> NULL" << "1,2,3,5";
        QTest::newRow("> Null is false") << "vc_code > null" << "";
        QTest::newRow("Null number cell") << "en_nll < 1" << "1,2,4,5";
        // Quotes and wildcards.
        QTest::newRow("doubled quote") << "vc_name = 'it''s'" << "3";
        // A wildcard inside brackets stands for itself. The first percent must be in the cell, the
        // second still matches any rest, so %x passes.
        QTest::newRow("literal percent") << "vc_code like '[%]%'" << "3";
        QTest::newRow("literal star") << "vc_name like 'ABC[*]'" << "4";
        // [[] is a literal opening bracket; the x] after it is plain text, because a closing
        // bracket on its own has no special meaning.
        QTest::newRow("literal bracket") << "vc_name like '[[]x]'" << "5";
        QTest::newRow("star wildcard") << "vc_name like 'abc*'" << "4";
        QTest::newRow("suffix") << "vc_name like '*10'" << "2";
        QTest::newRow("Chinese") << "vc_name LIKE '%公司'" << "1";
        // Like works on the text form of the date, which begins with year and month, so 2024-02%
        // finds the 15th of February in row 2.
        QTest::newRow("like on a date's text") << "d_ksrq like '2024-02%'" << "2";
        // Typed comparisons.
        QTest::newRow("date #") << "d_ksrq >= #2024-02-01#" << "2,4";
        QTest::newRow("date quoted") << "d_ksrq < '2024-01-01'" << "5";
        // Row 4 is stored with 12:00:00, and the equality takes in the time as well as the day.
        QTest::newRow("date with time") << "d_ksrq = '2024-03-01 12:00:00'" << "4";
        // Both bounds are values in the fixture: 0.015 in row 1 must fail the >, and 0.025 in row
        // 4 must pass the <=.
        QTest::newRow("decimal range") << "en_nll > 0.015 and en_nll <= 0.025" << "2,4";
        QTest::newRow("negative") << "en_nll < 0" << "5";
        QTest::newRow("boolean true") << "b_flag = true" << "1,4";
        // 0 reads as false, but the Null flag of row 3 is not false and stays out.
        QTest::newRow("boolean 0") << "b_flag = 0" << "2,5";
        QTest::newRow("currency") << "m_amt = 10.5" << "1";
        QTest::newRow("currency negative") << "m_amt < 0" << "5";
        QTest::newRow("quoted number") << "l_id = '3'" << "3";
        // The literal is not rounded to the column's type: 2.5 taken as 2 or 3 would select a row
        // here. The next case holds the same rule for <, where 1 and 2 both lie below 2.5.
        QTest::newRow("fraction on integer") << "l_id = 2.5" << "";
        QTest::newRow("fraction below integer") << "l_id < 2.5" << "1,2";
        // Structure.
        QTest::newRow("and binds tighter") << "l_id = 1 or l_id = 3 and l_xgbz = 2" << "1,3";
        // The or gives rows 1 and 3, and l_xgbz = 2 then keeps row 3. Without the parentheses row
        // 1 passes as well, as in the case before.
        QTest::newRow("parentheses") << "(l_id = 1 or l_id = 3) and l_xgbz = 2" << "3";
        QTest::newRow("keywords any case") << "l_id>=2 AnD l_id<=3" << "2,3";
        QTest::newRow("bracketed name") << "[vc_code] = 'b20'" << "2";
        QTest::newRow("long or chain") << "l_id=9 or l_id=8 or l_id=7 or l_id=6 or l_id=5 or l_id=4" << "4,5";
    }
    void selects()
    {
        QFETCH(QString, criteria);
        QFETCH(QString, expected);
        RecordsetPtr rs = fixture();
        rs->SetFilter(criteria);
        QCOMPARE(ids(rs), expected);
    }

    // The reason is a fragment that the message must contain, not the whole message, so the
    // wording around it may change.
    void rejects_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing value") << "l_xgbz >" << "值";
        QTest::newRow("missing field") << "nosuch = 1" << "未找到字段『nosuch』";
        QTest::newRow("unterminated text") << "vc_code = 'abc" << "引号";
        QTest::newRow("unclosed parenthesis") << "(l_id = 1" << ")";
        QTest::newRow("dangling and") << "l_id = 1 and" << "字段名";
        // An unquoted word in the value's place is read as a value for the integer column and
        // fails as a number, not as a field name.
        QTest::newRow("bare word") << "l_id = abc" << "不是数字";
        QTest::newRow("no operator") << "l_id 1" << "运算符";
        QTest::newRow("impossible date") << "d_ksrq = #2024-13-01#" << "日期";
        QTest::newRow("text for integer") << "l_id = 'x'" << "不是数字";
        // Brackets may hold a single character to be taken literally. A set such as [ab] is
        // refused rather than matched in some other way.
        QTest::newRow("bracket class") << "vc_name like '[ab]'" << "[x]";
        QTest::newRow("two comparisons") << "l_id = 1 l_id = 2" << "多余";
        // The parentheses balance and the comparison inside is valid, so the depth of 300 is the
        // one thing left to refuse.
        QTest::newRow("deep nesting") << QString(300, '(') + "l_id=1" + QString(300, ')') << "嵌套";
        QTest::newRow("unclosed bracket") << "[vc_code = 'x'" << "]";
    }
    void rejects()
    {
        QFETCH(QString, criteria);
        QFETCH(QString, reason);
        RecordsetPtr rs = fixture();
        // A working filter goes in first, so that the checks at the end can tell an untouched
        // recordset from one that the failed call has changed or cleared.
        rs->SetFilter("l_xgbz>1");
        QCOMPARE(rs->RecordCount(), 2);
        try {
            rs->SetFilter(criteria);
            QFAIL("accepted a text that does not read");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().contains(reason), qPrintable(e.Message()));
            QVERIFY(!e.English().isEmpty());
        }
        // The previous filter stays in force.
        QCOMPARE(rs->Filter(), QString("l_xgbz>1"));
        // The filter's text and the selected rows are checked separately, since one could be kept
        // while the other is lost.
        QCOMPARE(ids(rs), QString("3,4"));
    }

    // The message names the text as typed and the place where reading stopped, even when the
    // text holds what looks like a placeholder.
    void messageKeepsTextAndPosition()
    {
        RecordsetPtr rs = fixture();
        try {
            // The text is 19 characters long and ends where a field name is due, so reading stops
            // at character 20, counted from 1. The %1 in it would be replaced if the message were
            // built by chained QString::arg calls that insert the text first.
            rs->SetFilter("vc_code = '%1%' and");
            QFAIL("accepted a text that does not read");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("筛选条件『vc_code = '%1%' and』有误：")), qPrintable(e.Message()));
            QVERIFY2(e.Message().endsWith(QStringLiteral("（第 20 个字符）")), qPrintable(e.Message()));
            QVERIFY2(e.English().startsWith("Filter 'vc_code = '%1%' and' is not valid: "), qPrintable(e.English()));
            QVERIFY2(e.English().endsWith("(at character 20)"), qPrintable(e.English()));
        }
    }

    void emptyTextClearsFilter()
    {
        RecordsetPtr rs = fixture();
        rs->SetFilter("l_id = 1");
        // Blanks alone count as no filter. The filter on l_id = 1 before it makes the count of 5
        // prove a clearing.
        rs->SetFilter("  ");
        QCOMPARE(rs->RecordCount(), 5);
    }

    void likeMatching_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("match");
        QTest::newRow("exact") << "abc" << "ABC" << true;
        QTest::newRow("prefix") << "abc" << "a%" << true;
        QTest::newRow("middle star") << "axxbyyc" << "a*b*c" << true;
        // The percent first tries to take nothing, but ab does not fit the leading aa. It then has
        // to take one a, after which ab matches the rest.
        QTest::newRow("backtrack") << "aab" << "%ab" << true;
        // The pattern must use up the whole text: bc is found, but the d behind it is left over.
        QTest::newRow("must end") << "abcd" << "%bc" << false;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("only star on empty") << "" << "%" << true;
        QTest::newRow("empty vs literal") << "" << "a" << false;
        QTest::newRow("German sharp s folds per unit") << "STRASSE" << "strasse" << true;
        // Many stars against a long text that nearly matches: linear-ish, not exponential.
        QTest::newRow("pathological") << QString(20000, 'a') << QString("%a%a%a%a%a%a%a%a%a%a%a%a%b") << false;
    }
    void likeMatching()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(bool, match);
        QCOMPARE(RecordsetCriteria::LikeMatch(text, pattern), match);
    }

    void sortTexts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("expected");
        // Null comes first, then the empty text, then %x, A10 and b20. DESC in the next case turns
        // the whole order round, Null included.
        QTest::newRow("text ignoring case") << "vc_code" << "4,5,3,1,2";
        QTest::newRow("desc: Null last") << "vc_code DESC" << "2,1,3,5,4";
        QTest::newRow("Null first ascending") << "en_nll asc" << "3,5,1,2,4";
        // Rows 2 and 5 share the value 1 and keep their store order, although sortTexts has sorted
        // by l_id desc just before. Ties fall back on the store, not on the previous sort.
        QTest::newRow("stable on ties") << "l_xgbz" << "1,2,5,3,4";
        // The true rows 4 and 1 lead, then the false rows 5 and 2, each pair by falling l_id; the
        // Null flag of row 3 comes last.
        QTest::newRow("two keys") << "b_flag desc, l_id desc" << "4,1,5,2,3";
        QTest::newRow("bracketed") << "[d_ksrq] DESC" << "4,2,1,5,3";
        QTest::newRow("empty restores store order") << "" << "1,2,3,4,5";
    }
    void sortTexts()
    {
        QFETCH(QString, sort);
        QFETCH(QString, expected);
        RecordsetPtr rs = fixture();
        rs->SetSort("l_id desc");
        rs->SetSort(sort);
        QCOMPARE(ids(rs), expected);
    }

    void sortFoldsLettersBeyondTheBmp()
    {
        // Ignoring case, U+10400 and U+10428 are one letter, as the filter's comparison
        // says: the next letter decides the order.
        const QString upperB = QString::fromUcs4(U"\U00010400b"), lowerA = QString::fromUcs4(U"\U00010428a");
        // Without case folding U+10400 lies below U+10428 and upperB would come first. This
        // confirms that Qt's own comparison folds the pair before the sort is held to it.
        QVERIFY(QString::compare(lowerA, upperB, Qt::CaseInsensitive) < 0);
        auto rs = _Recordset::Create();
        rs->AddColumn("VC", adVarWChar);
        // upperB is stored first, so a sort that took the two for equal, or did nothing, would
        // leave the wrong row on top.
        rs->AppendRow({upperB});
        rs->AppendRow({lowerA});
        rs->SetSort("VC");
        QCOMPARE(rs->ValueAt(0, 0).ToString(), lowerA);
    }

    void sortRejects_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("missing field") << "nosuch";
        QTest::newRow("bad direction") << "l_id up";
        QTest::newRow("empty item") << "l_id,,vc_code";
        QTest::newRow("trailing comma") << "l_id,";
    }
    void sortRejects()
    {
        QFETCH(QString, sort);
        RecordsetPtr rs = fixture();
        // A valid sort goes in first, so the text and the row order can both be checked for
        // surviving the failed call.
        rs->SetSort("l_id desc");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, rs->SetSort(sort));
        QCOMPARE(rs->Sort(), QString("l_id desc"));
        QCOMPARE(ids(rs), QString("5,4,3,2,1"));
    }

    void filterAndSortCombine()
    {
        RecordsetPtr rs = fixture();
        // The sort is set before the filter and must still hold after it, and again after the
        // filter is cleared.
        rs->SetSort("vc_name");
        rs->SetFilter("l_xgbz >= 1");
        // "[" sorts before letters; the Chinese name after every Latin one.
        QCOMPARE(ids(rs), QString("5,4,2,3"));
        // Row 1 comes back at its sorted place, the end, and not at its store position in front.
        rs->SetFilter("");
        QCOMPARE(ids(rs), QString("5,4,2,3,1"));
    }
};

// The moc output included below must follow the class, because Q_OBJECT in a source file needs its
// meta-object code compiled in that same unit.
KV_TEST_MAIN(tst_filter)
#include "tst_filter.moc"

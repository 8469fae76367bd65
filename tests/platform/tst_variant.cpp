// Variant: record-set cells, NodeIDs (one key or an array of keys) and business parameters.
#include "DateUtils.h"
#include "Variant.h"

#include <QHash>
#include <QSet>
#include <QtTest>
#include <algorithm>
#include "TestMain.h"


// Pins down how a Variant converts, compares, hashes and copies itself, by checking literal
// results. Qt Test runs each private slot; a slot whose name ends in _data fills a table, and its
// partner then runs once per row, fetching the columns by name. The slots share no data, so one
// can be changed alone. Conversions come first, then arrays and their ownership, then equality,
// hashing and order, which have to agree with each other because Variants serve as hash keys and
// are sorted.
class tst_variant : public QObject {
    Q_OBJECT
private slots:
    void kinds();
    void toText_data();
    void toText();
    void toNumber_data();
    void toNumber();
    void conversionErrors_data();
    void conversionErrors();
    void toBoolAndDate();
    void arrays();
    void arrayCopiesAreIndependent();
    void assignFromOwnElement();
    void equality_data();
    void equality();
    void hashIndexFindsEqualKeys();
    void equalityAndOrderAgree();
    void ordering();
};

void tst_variant::kinds()
{
    // Unassigned and null are two separate states: IsNullOrEmpty accepts both, while IsEmpty and
    // IsNull tell them apart.
    QVERIFY(Variant().IsEmpty() && Variant().IsNullOrEmpty() && !Variant().IsNull());
    QVERIFY(Variant::Null().IsNull() && Variant::Null().IsNullOrEmpty());
    QCOMPARE(Variant(true).Type(), VarType::Boolean);
    QCOMPARE(Variant(5).Type(), VarType::Integer);
    // 2 to the power 40 does not fit 32 bits, so this fails if an integer is narrowed on its way
    // in or out.
    QCOMPARE(Variant(qint64(1) << 40).ToInt64(), qint64(1) << 40);
    QCOMPARE(Variant(2.5).Type(), VarType::Double);
    QCOMPARE(Variant::FromCurrency(1.5).Type(), VarType::Currency);
    QCOMPARE(Variant::FromDecimal(1.5).Type(), VarType::Decimal);
    QCOMPARE(Variant::FromDate(45292).Type(), VarType::Date);
    QCOMPARE(Variant("账套").Type(), VarType::String);
    QCOMPARE(Variant("账套").ToString(), QStringLiteral("账套")); // const char* is UTF-8
    QCOMPARE(VarArrayOf({1, 2}).Type(), VarType::Array);
    for (const Variant& n : {Variant(1), Variant(1.0), Variant::FromCurrency(1), Variant::FromDecimal(1)})
        QVERIFY(n.IsNumeric());
    // IsNumeric goes by the stored kind and not by whether a conversion would work: "1", a date
    // and a Boolean all convert to a number, yet none counts as numeric.
    QVERIFY(!Variant::FromDate(1).IsNumeric() && !Variant("1").IsNumeric() && !Variant(true).IsNumeric());
    // Currency keeps exactly four decimals, rounding the fifth.
    QCOMPARE(Variant::FromCurrency(1234.56785).CurrencyUnits(), qint64(12345679));
    // CurrencyUnits counts ten-thousandths, so -0.00005 is -0.5 units; the half goes away from
    // zero to -1, unlike ToInt64, which rounds halves to even.
    QCOMPARE(Variant::FromCurrency(-0.00005).CurrencyUnits(), qint64(-1));
    QCOMPARE(Variant::FromCurrency(-9e14).CurrencyUnits(), qint64(-9e18));
    // The largest whole amount that fits: times 10000 it is 9223372036854770000, just under the
    // qint64 maximum of 9223372036854775807. One more would overflow.
    QCOMPARE(Variant(qint64(922337203685477)).CurrencyUnits(), qint64(9223372036854770000));
}

void tst_variant::toText_data()
{
    QTest::addColumn<Variant>("v");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unassigned") << Variant() << "";
    QTest::newRow("null") << Variant::Null() << "";
    QTest::newRow("true") << Variant(true) << "True";
    QTest::newRow("false") << Variant(false) << "False";
    QTest::newRow("integer") << Variant(-42) << "-42";
    // This is 2 to the power 53 plus 1, which a double cannot hold. Text made by way of a double
    // would end in 992.
    QTest::newRow("big integer") << Variant(qint64(9007199254740993)) << "9007199254740993";
    QTest::newRow("double") << Variant(1.5) << "1.5";
    QTest::newRow("double whole") << Variant(360.0) << "360";
    QTest::newRow("double tenth") << Variant(0.1) << "0.1";
    QTest::newRow("currency") << Variant::FromCurrency(1234.5) << "1234.5";
    QTest::newRow("currency four places") << Variant::FromCurrency(-0.0001) << "-0.0001";
    QTest::newRow("currency whole") << Variant::FromCurrency(30) << "30";
    QTest::newRow("decimal") << Variant::FromDecimal(0.035) << "0.035";
    // A date without a fraction shows no time; the next row, with a time of day, adds it after a
    // blank.
    QTest::newRow("date") << Variant::FromDate(EncodeDate(2024, 3, 5)) << "2024-03-05";
    QTest::newRow("date and time") << Variant::FromDate(EncodeDateTime(2024, 3, 5, 14, 0, 5)) << "2024-03-05 14:00:05";
    QTest::newRow("text") << Variant(QStringLiteral(" a ")) << " a ";
}

void tst_variant::toText()
{
    QFETCH(Variant, v);
    QFETCH(QString, expected);
    QCOMPARE(v.ToString(), expected);
    QCOMPARE(VarToStr(v), expected);
}

void tst_variant::toNumber_data()
{
    QTest::addColumn<Variant>("v");
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<qint64>("asInt");
    QTest::newRow("null is zero") << Variant::Null() << 0.0 << qint64(0);
    QTest::newRow("unassigned is zero") << Variant() << 0.0 << qint64(0);
    // True counts as -1, not as C++'s 1, so code that sums or compares converted Booleans must
    // expect the negative sign.
    QTest::newRow("true is -1") << Variant(true) << -1.0 << qint64(-1);
    QTest::newRow("integer") << Variant(7) << 7.0 << qint64(7);
    // An exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Plain qRound would
    // give 3 for the first.
    QTest::newRow("half to even down") << Variant(2.5) << 2.5 << qint64(2);
    QTest::newRow("half to even up") << Variant(3.5) << 3.5 << qint64(4);
    QTest::newRow("negative half") << Variant(-2.5) << -2.5 << qint64(-2);
    QTest::newRow("currency") << Variant::FromCurrency(12.5) << 12.5 << qint64(12);
    QTest::newRow("currency odd half") << Variant::FromCurrency(13.5) << 13.5 << qint64(14);
    // -13.5001 lies beyond the half, so it goes to the nearest integer, -14; the even rule settles
    // exact halves only.
    QTest::newRow("currency negative") << Variant::FromCurrency(-13.5001) << -13.5001 << qint64(-14);
    QTest::newRow("date") << Variant::FromDate(45292.75) << 45292.75 << qint64(45293);
    // Blanks around a number are ignored when text is converted, although ToString keeps them.
    QTest::newRow("numeric text") << Variant(" 12.25 ") << 12.25 << qint64(12);
    QTest::newRow("integer text exact") << Variant("9007199254740993") << 9007199254740992.0
                                        << qint64(9007199254740993);
    QTest::newRow("exponent text") << Variant("1e3") << 1000.0 << qint64(1000);
}

void tst_variant::toNumber()
{
    QFETCH(Variant, v);
    QFETCH(double, asDouble);
    QFETCH(qint64, asInt);
    QCOMPARE(v.ToDouble(), asDouble);
    // The fallback is for values that do not convert; null and unassigned do convert, so they give
    // 0 here and not the fallback.
    QCOMPARE(v.ToDoubleOr(-1), asDouble);
    QCOMPARE(v.ToInt64(), asInt);
}

// The number in op picks the conversion from the switch in conversionErrors, so the rows and the
// case labels must be changed together.
void tst_variant::conversionErrors_data()
{
    QTest::addColumn<Variant>("v");
    QTest::addColumn<int>("op");
    QTest::newRow("word to double") << Variant("abc") << 0;
    QTest::newRow("empty text to double") << Variant("") << 0;
    // Grouping commas are refused, so "1,234" is read neither as 1234 nor as 1.
    QTest::newRow("grouped text to double") << Variant("1,234") << 0;
    QTest::newRow("array to double") << VarArrayOf({1}) << 0;
    QTest::newRow("word to int") << Variant("x1") << 1;
    QTest::newRow("huge double to int") << Variant(1e19) << 1;
    // 2147483648 is one past the int maximum. ToInt64 would accept it, so the error must come from
    // the narrower range check in ToInt.
    QTest::newRow("past int range") << Variant(qint64(1) << 31) << 2;
    QTest::newRow("array to text") << VarArrayOf({1}) << 3;
    QTest::newRow("word to bool") << Variant("yes") << 4;
    QTest::newRow("word to date") << Variant("2024-13-01") << 5;
    QTest::newRow("bool to date") << Variant(true) << 5;
    QTest::newRow("index into scalar") << Variant(1) << 6;
    // 1e15 times 10000 is 1e19, beyond the qint64 maximum of about 9.22e18.
    QTest::newRow("money past range") << Variant(1e15) << 7;
    QTest::newRow("nan to money") << Variant(qQNaN()) << 7;
    QTest::newRow("integer past money range") << Variant(qint64(1) << 62) << 8;
    // The text is a valid double, so parsing succeeds and the range check on the units has to
    // raise the error.
    QTest::newRow("text past money range") << Variant("-1e300") << 8;
}

// A value that is not what the caller needs is an error it sees, never a silent zero.
void tst_variant::conversionErrors()
{
    QFETCH(Variant, v);
    QFETCH(int, op);
    try {
        switch (op) {
        case 0: (void)v.ToDouble(); break;
        case 1: (void)v.ToInt64(); break;
        case 2: (void)v.ToInt(); break;
        case 3: (void)v.ToString(); break;
        case 4: (void)v.ToBool(); break;
        case 5: (void)v.ToDateTime(); break;
        case 6: (void)v[0]; break;
        case 7: (void)Variant::FromCurrency(v.ToDouble()); break;
        case 8: (void)v.CurrencyUnits(); break;
        }
        // Reached when the conversion returned normally; QFAIL records the failure and leaves the
        // function.
        QFAIL("no error raised");
    } catch (const EVariantError& e) {
        QVERIFY(!e.Message().isEmpty());
    }
    if (op == 0)
        QCOMPARE(v.ToDoubleOr(-7), -7.0);
}

void tst_variant::toBoolAndDate()
{
    QVERIFY(Variant("TRUE").ToBool());
    QVERIFY(!Variant("false").ToBool());
    // Text other than the two words is read as a number, and any nonzero number is true: "2" is
    // true, "0" is false, and "yes" raises an error.
    QVERIFY(Variant("2").ToBool());
    QVERIFY(!Variant("0").ToBool());
    // The test against zero must come before any rounding: as an integer 0.5 would become 0 and so
    // false.
    QVERIFY(Variant(0.5).ToBool());
    QVERIFY(!Variant::Null().ToBool());
    QCOMPARE(Variant("2024-03-05").ToDateTime(), EncodeDate(2024, 3, 5));
    // The ISO form with a T is accepted too; noon is half a day, hence the added 0.5.
    QCOMPARE(Variant("2024-03-05T12:00:00").ToDateTime(), EncodeDate(2024, 3, 5) + 0.5);
    // Text holding a plain number is taken as a day count, just as the integer in the next check
    // is.
    QCOMPARE(Variant("45292").ToDateTime(), 45292.0);
    QCOMPARE(Variant(45292).ToDateTime(), 45292.0);
    QCOMPARE(Variant::FromDate(-1.25).ToDateTime(), -1.25);
}

void tst_variant::arrays()
{
    const Variant key = VarArrayOf({12, "0001"});
    QVERIFY(VarIsArray(key));
    QCOMPARE(key.ArrayCount(), 2);
    QCOMPARE(VarArrayLowBound(key), 0);
    QCOMPARE(VarArrayHighBound(key), 1);
    QCOMPARE(key[0].ToInt(), 12);
    QCOMPARE(key[1].ToString(), QStringLiteral("0001"));
    QCOMPARE(key.Elements().size(), 2);
    // Valid indexes are 0 and 1 here. Both the index just past the end and a negative one must
    // throw.
    QVERIFY_THROWS_EXCEPTION(EVariantError, key[2]);
    QVERIFY_THROWS_EXCEPTION(EVariantError, key[-1]);

    // A selection: element 0 is the count, then the NodeIDs.
    const Variant sel = VarArrayOf({2, key, VarArrayOf({13, "0002"})});
    QCOMPARE(sel[2][1].ToString(), QStringLiteral("0002"));
    // With a low bound of 0 and a high bound of -1, a loop over the bounds runs zero times, so
    // callers need no separate test for null.
    QCOMPARE(VarArrayHighBound(Variant::Null()), -1); // not an array: no elements
    QCOMPARE(VarArrayOf(QList<Variant>()).ArrayCount(), 0);
}

void tst_variant::arrayCopiesAreIndependent()
{
    Variant a = VarArrayOf({1, 2, 3});
    Variant b = a;
    // The write must reach b alone, even if the copy shared its storage with a until now.
    b[0] = "changed";
    QCOMPARE(a[0].ToInt(), 1);
    QCOMPARE(b[0].ToString(), QStringLiteral("changed"));
    // From here on only c is read, as b has been moved from.
    Variant c = std::move(b);
    QCOMPARE(c[0].ToString(), QStringLiteral("changed"));
    Variant nested = VarArrayOf({a});
    nested[0][1] = 20; // writes through to the nested copy only
    QCOMPARE(nested[0][1].ToInt(), 20);
    QCOMPARE(a[1].ToInt(), 2);
}

// Assigning an array's own element to it must not read freed memory.
void tst_variant::assignFromOwnElement()
{
    Variant v = VarArrayOf({VarArrayOf({QStringLiteral("inner text"), 2}), 1});
    // The right side refers to an element inside the array that v is about to give up, so the
    // assignment must secure the new value before it releases the old content.
    v = v[0];
    QCOMPARE(v.ArrayCount(), 2);
    QCOMPARE(v[0].ToString(), QStringLiteral("inner text"));
    // The same once more, but now v turns from an array into a string, so its kind changes along
    // with the storage.
    v = v[0];
    QCOMPARE(v.ToString(), QStringLiteral("inner text"));
    Variant& self = v;
    // Assigning a value to itself must not release the text first and then copy from it.
    v = self;
    QCOMPARE(v.ToString(), QStringLiteral("inner text"));
}

void tst_variant::equality_data()
{
    QTest::addColumn<Variant>("a");
    QTest::addColumn<Variant>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("int and double") << Variant(1) << Variant(1.0) << true;
    QTest::newRow("currency and double") << Variant::FromCurrency(1.5) << Variant(1.5) << true;
    // Currency holds 0.1 exactly as 1000 units, while a double only comes close to it. The two
    // must still count as equal, and so must hash alike.
    QTest::newRow("currency tenth and double") << Variant::FromCurrency(0.1) << Variant(0.1) << true;
    QTest::newRow("decimal and int") << Variant::FromDecimal(30) << Variant(30) << true;
    QTest::newRow("zero and negative zero") << Variant(0) << Variant(-0.0) << true;
    QTest::newRow("different numbers") << Variant(1) << Variant(1.0000001) << false;
    // Two integers must be compared as integers; as doubles both would be 9007199254740992 and
    // look equal.
    QTest::newRow("big integers exact") << Variant(qint64(9007199254740993)) << Variant(qint64(9007199254740992)) << false;
    QTest::newRow("text exact") << Variant("abc") << Variant("abc") << true;
    QTest::newRow("text case matters") << Variant("abc") << Variant("ABC") << false;
    // Text never equals a number, although "1" converts to 1; equality does not parse text.
    QTest::newRow("number and its text") << Variant(1) << Variant("1") << false;
    QTest::newRow("null and null") << Variant::Null() << Variant::Null() << true;
    QTest::newRow("null and unassigned") << Variant::Null() << Variant() << false;
    QTest::newRow("null and empty text") << Variant::Null() << Variant("") << false;
    // True converts to -1, but its kind keeps it apart from the number.
    QTest::newRow("true and -1") << Variant(true) << Variant(-1) << false;
    QTest::newRow("dates") << Variant::FromDate(45292) << Variant::FromDate(45292) << true;
    // A date equals the number with the same day count, so a date key can be found by a plain
    // number.
    QTest::newRow("date and number") << Variant::FromDate(45292) << Variant(45292) << true;
    QTest::newRow("date and double with time") << Variant::FromDate(45292.25) << Variant(45292.25) << true;
    QTest::newRow("date and currency") << Variant::FromDate(2.5) << Variant::FromCurrency(2.5) << true;
    QTest::newRow("date and other day") << Variant::FromDate(45292) << Variant(45293) << false;
    QTest::newRow("equal arrays") << VarArrayOf({1, "a"}) << VarArrayOf({1.0, "a"}) << true;
    QTest::newRow("arrays differ in element") << VarArrayOf({1, "a"}) << VarArrayOf({1, "b"}) << false;
    QTest::newRow("arrays differ in length") << VarArrayOf({1}) << VarArrayOf({1, 1}) << false;
    QTest::newRow("nested arrays") << VarArrayOf({VarArrayOf({1})}) << VarArrayOf({VarArrayOf({1})}) << true;
    QTest::newRow("array and scalar") << VarArrayOf({1}) << Variant(1) << false;
    // Unlike a C++ double, NaN equals itself here. Otherwise a key holding NaN could be stored but
    // not found again.
    QTest::newRow("nan and nan") << Variant(qQNaN()) << Variant(qQNaN()) << true;
}

// Equal values hash alike, so hash indexes for Locate and the Variant list find them.
void tst_variant::equality()
{
    QFETCH(Variant, a);
    QFETCH(Variant, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
    if (equal) {
        QCOMPARE(a.Hash(), b.Hash());
        // The seed must not bring differences of kind back in: 1 and 1.0 have to agree under a
        // nonzero seed as well.
        QCOMPARE(a.Hash(17), b.Hash(17));
        QCOMPARE(Variant::Compare(a, b), 0);
    }
}

void tst_variant::hashIndexFindsEqualKeys()
{
    QHash<Variant, int> index;
    for (int i = 0; i < 1000; ++i)
        index.insert(VarArrayOf({i, QString::number(i)}), i);
    // The key was stored with the integer 500 and is sought with the double 500.0, so array
    // hashing must use the same cross-kind rule for its elements as scalars do.
    QCOMPARE(index.value(VarArrayOf({500.0, "500"}), -1), 500);
    QCOMPARE(index.value(VarArrayOf({Variant::FromCurrency(7), "7"}), -1), 7);
    // Text elements match exactly: "0500" is another key than "500", although both read as the
    // same number.
    QCOMPARE(index.value(VarArrayOf({500, "0500"}), -1), -1);
    QSet<Variant> set{Variant(1), Variant(1.0), Variant::FromDecimal(1), Variant("1"), Variant::Null(), Variant()};
    // The three numeric ones collapse into one entry; the text "1", null and unassigned each stay
    // separate, which makes four.
    QCOMPARE(set.size(), 4);
}

// For every pair of a mixed set of values: == holds exactly when Compare gives 0, Compare
// turns round with its arguments, equal values hash alike, and order is transitive.
void tst_variant::equalityAndOrderAgree()
{
    // The list mixes equal values of different kinds with near misses, such as 1, 1.0 and a date
    // of 1 beside the text "1". A new kind of Variant belongs in here too.
    const QList<Variant> values{
        Variant(), Variant::Null(), Variant(false), Variant(true), Variant(0), Variant(-0.0), Variant(1),
        Variant(1.0), Variant::FromDecimal(1), Variant::FromCurrency(1), Variant::FromDate(1),
        Variant(-1), Variant(1.5), Variant::FromDate(1.5), Variant::FromCurrency(1.5), Variant(qQNaN()),
        Variant::FromDate(qQNaN()), Variant(qint64(9007199254740993)), Variant(9007199254740992.0),
        Variant(""), Variant("1"), Variant("a"), Variant("B"), Variant(QString::fromUtf16(u"\uFFFF")),
        Variant(QString::fromUtf16(u"\U00010000")), VarArrayOf({1}), VarArrayOf({1.0}), VarArrayOf({"1"}),
        VarArrayOf({1, 2}), VarArrayOf({Variant::FromDate(1)})};
    for (const Variant& a : values) {
        for (const Variant& b : values) {
            // Labels a value for failure messages. An array has no text and would throw in
            // ToString, and a date is shown as its day count because the list holds a NaN date.
            const auto shown = [](const Variant& v) {
                return v.TypeName() + ":" + (v.IsArray() ? "[]" : v.IsDate() ? QString::number(v.ToDouble()) : v.ToString());
            };
            const QString pair = shown(a) + " / " + shown(b);
            const int c = Variant::Compare(a, b);
            QVERIFY2((a == b) == (c == 0), qPrintable(pair));
            // Requires exact negation, not just the opposite sign.
            QVERIFY2(Variant::Compare(b, a) == -c, qPrintable(pair));
            if (a == b)
                QVERIFY2(a.Hash(5) == b.Hash(5), qPrintable(pair));
            // With 30 values, the three loops visit 27000 triples; whenever a is below b and b
            // below x, a must be below x, which sorting relies on.
            for (const Variant& x : values)
                if (c < 0 && Variant::Compare(b, x) < 0)
                    QVERIFY2(Variant::Compare(a, x) < 0, qPrintable(pair));
        }
    }
    // Texts by code points: U+10000 (a surrogate pair in UTF-16) comes after U+FFFF.
    QCOMPARE(Variant::Compare(Variant(QString::fromUtf16(u"\U00010000")), Variant(QString::fromUtf16(u"\uFFFF"))), 1);
}

void tst_variant::ordering()
{
    QList<Variant> values{Variant("b"), Variant(2.5), Variant::Null(), VarArrayOf({1}), Variant(),
                          Variant::FromCurrency(-1), Variant(true), Variant("A"), Variant(2),
                          Variant::FromDate(2.25)};
    // No two of these values are equal, so the sorted order is fully determined although std::sort
    // is not stable.
    std::sort(values.begin(), values.end());
    QStringList shown;
    for (const Variant& v : values)
        shown << v.TypeName() + u':' + (v.IsArray() ? QStringLiteral("[]") : v.ToString());
    // Kinds come in groups: unassigned, null, Boolean, numbers, text, arrays. Dates sort among the
    // numbers by day count, so 2.25 falls between 2 and 2.5; it prints as 1900-01-01 06:00 because
    // day 0 is 1899-12-30.
    QCOMPARE(shown, QStringList({"Empty:", "Null:", "Boolean:True", "Currency:-1", "Int64:2",
                                 "Date:1900-01-01 06:00:00", "Double:2.5", "String:A", "String:b",
                                 "Array:[]"}));

    // Ignoring case, c against D decides and gives -1; with case, 'a' (97) against 'A' (65) would
    // decide first and give 1.
    QCOMPARE(Variant::Compare(Variant("abc"), Variant("ABD"), Qt::CaseInsensitive), -1);
    QCOMPARE(Variant::Compare(Variant("abc"), Variant("ABC"), Qt::CaseInsensitive), 0);
    QCOMPARE(Variant::Compare(Variant("a"), Variant("B")), 1); // code points: 'B' < 'a'
    QCOMPARE(Variant::Compare(VarArrayOf({1, "b"}), VarArrayOf({1, "a"})), 1);
    // When one array is the beginning of the other, the shorter comes first, even though the extra
    // element is 0.
    QCOMPARE(Variant::Compare(VarArrayOf({1}), VarArrayOf({1, 0})), -1);
    QCOMPARE(Variant::Compare(Variant(qint64(9007199254740993)), Variant(qint64(9007199254740992))), 1);
    // NaN sorts above even a huge number, which gives it a fixed place where C++'s own comparison
    // would give none.
    QCOMPARE(Variant::Compare(Variant(qQNaN()), Variant(1e300)), 1);
}

KV_TEST_MAIN(tst_variant)
#include "tst_variant.moc"

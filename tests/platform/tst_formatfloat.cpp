// Number display: the money columns and numeric edits show values through these.
#include "FormatFloat.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include "TestMain.h"

class tst_formatfloat : public QObject {
    Q_OBJECT
private slots:
    void formatFloat_data();
    void formatFloat();
    void floatToStr_data();
    void floatToStr();
    void floatToStrRoundTrips();
    void floatToFixed_data();
    void floatToFixed();
    void tryStrToFloat_data();
    void tryStrToFloat();
};

// A format holds up to three sections parted by semicolons: positive, negative and zero. In the
// digits, 0 is a place that is always shown and # one that is shown when needed.
void tst_formatfloat::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // The list's money format: explicit negative section, thousands anywhere in the integer part.
    QTest::newRow("money positive") << ",0.00;-,0.00" << 1234.5 << "1,234.50";
    // The negative section brings its own minus and the digits come from the absolute value, so no
    // second sign is added.
    QTest::newRow("money negative") << ",0.00;-,0.00" << -1234.5 << "-1,234.50";
    QTest::newRow("money zero") << ",0.00;-,0.00" << 0.0 << "0.00";
    QTest::newRow("money half rounds up") << ",0.00;-,0.00" << 0.005 << "0.01";
    QTest::newRow("money half negative") << ",0.00;-,0.00" << -0.005 << "-0.01";
    // At two decimals -0.001 becomes zero, and a value that rounds to zero shows no minus.
    QTest::newRow("money tiny negative shows zero") << ",0.00;-,0.00" << -0.001 << "0.00";
    QTest::newRow("money millions") << ",0.00;-,0.00" << -1234567.891 << "-1,234,567.89";
    // The double nearest 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00. The expected 1.01 requires rounding on the decimal digits; 2.675 in the next case is
    // of the same kind.
    QTest::newRow("decimal text 1.005") << "0.00" << 1.005 << "1.01";
    QTest::newRow("decimal text 2.675") << "0.00" << 2.675 << "2.68";
    QTest::newRow("carry through nines") << "0.00" << 9.995 << "10.00";
    // Rounding 999999.5 adds a seventh digit, so the separators have to be placed after the
    // rounding, not before.
    QTest::newRow("carry adds group") << "#,##0" << 999999.5 << "1,000,000";

    QTest::newRow("grouped integer") << ",0" << 1234567.89 << "1,234,568";
    QTest::newRow("grouped small") << ",0" << 12.0 << "12";
    QTest::newRow("grouped zero") << ",0" << 0.0 << "0";
    // With a single section a negative value gets its minus automatically, unlike the money format
    // with its own negative section.
    QTest::newRow("grouped negative auto minus") << ",0" << -1234.0 << "-1,234";
    QTest::newRow("#,##0.00") << "#,##0.00" << 1234567.5 << "1,234,567.50";
    QTest::newRow("#,##0.00 below one") << "#,##0.00" << 0.5 << "0.50";

    QTest::newRow("optional decimals") << "0.####" << 3.14159265 << "3.1416";
    QTest::newRow("optional decimals trimmed") << "0.####" << 2.5 << "2.5";
    // When no optional decimal is left, the decimal point goes too.
    QTest::newRow("optional decimals none") << "0.####" << 5.0 << "5";
    QTest::newRow("mixed decimals") << "0.00##" << 1.2 << "1.20";
    QTest::newRow("mixed decimals used") << "0.00##" << 1.23456 << "1.2346";
    // A # place shows no digit for zero, so the whole text is empty. In the next case the integer
    // part vanishes in the same way and .5 remains.
    QTest::newRow("hash only integer") << "#" << 0.0 << "";
    QTest::newRow("hash point") << "#.##" << 0.5 << ".5";
    QTest::newRow("leading zeros") << "000.000" << 12.3456 << "012.346";
    // Places set a minimum for the integer part: 22 has more digits than the single 0 and is still
    // written in full.
    QTest::newRow("more digits than places") << "0.0" << 22.22 << "22.2";
    QTest::newRow("#,#.#") << "#,#.#" << 1234567.0 << "1,234,567";
    QTest::newRow("0,0.0") << "0,0.0" << 1234567.0 << "1,234,567.0";
    // Digits fill the places from the right, across the literal: 4567 takes the last four, 123 the
    // first three, and the dash stays between them.
    QTest::newRow("digits spread over literals") << "000-0000" << 1234567.0 << "123-4567";
    QTest::newRow("no integer places") << ".00" << 12.5 << "12.50";

    QTest::newRow("quoted literal") << "0.00'元'" << 12.5 << "12.50元";
    QTest::newRow("double-quoted literal") << "\"¥\"#,##0.00" << 1234.0 << "¥1,234.00";
    QTest::newRow("quoted placeholders stay text") << "0'#0.0'" << 7.0 << "7#0.0";
    // The percent sign is plain text; the value is not multiplied by 100.
    QTest::newRow("percent sign literal") << "0.00%" << 3.5 << "3.50%";
    // A quoted semicolon does not start a new section. It stands between two digit places, so 12
    // is split around it as 1;2.
    QTest::newRow("semicolon inside quotes") << "0';'0" << 12.0 << "1;2";

    QTest::newRow("negative section without sign") << "0.00;(0.00)" << -3.5 << "(3.50)";
    QTest::newRow("zero section") << "0.00;-0.00;零" << 0.0 << "零";
    // 0.004 is positive but rounds to 0.00, so the zero section applies. The section is settled by
    // the rounded value.
    QTest::newRow("zero section after rounding") << "0.00;-0.00;'-'" << 0.004 << "-";
    // An empty negative section falls back on the first one, and the automatic minus comes with
    // it.
    QTest::newRow("empty negative section uses positive") << "0.0;;z" << -2.0 << "-2.0";
    QTest::newRow("empty format is general") << "" << 1.5 << "1.5";

    QTest::newRow("exponent") << "0.00E+00" << 1234567.0 << "1.23E+06";
    QTest::newRow("exponent one digit") << "0.00E+0" << 1234567.0 << "1.23E+6";
    QTest::newRow("exponent wide mantissa") << "0000.00E+00" << 2222.22 << "2222.22E+00";
    // The number of integer places sets the mantissa's width: two places turn 2222.22 into 22.2
    // with exponent 2, while four places in the case before leave the exponent at 0.
    QTest::newRow("exponent two places") << "00.0E+0" << 2222.22 << "22.2E+2";
    QTest::newRow("exponent negative") << "0.0E+00" << 0.00012 << "1.2E-04";
    // With E- a positive exponent carries no sign; with E+ it shows a plus.
    QTest::newRow("exponent minus form positive") << "0.0E-00" << 1200.0 << "1.2E03";
    // 9.99 rounds to 10.0 at one decimal, which is too wide for one integer place, so the mantissa
    // goes back to 1.0 and the exponent rises to 1.
    QTest::newRow("exponent renormalised") << "0.0E+0" << 9.99 << "1.0E+1";
    QTest::newRow("E without sign is literal") << "0E" << 5.0 << "5E";

    // Values that are not finite give a fixed word, and the format's digits play no part.
    QTest::newRow("nan") << "0.00" << std::numeric_limits<double>::quiet_NaN() << "NAN";
    QTest::newRow("infinity") << "0.00" << -std::numeric_limits<double>::infinity() << "-INF";
    // 1e20 is beyond the range of a 64-bit integer, so the integer part cannot be taken through
    // one.
    QTest::newRow("huge value keeps all digits") << ",0" << 1e20 << "100,000,000,000,000,000,000";
}

void tst_formatfloat::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatFloat(format, value), expected);
}

void tst_formatfloat::floatToStr_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half") << 1.5 << "1.5";
    QTest::newRow("thirty") << 30.0 << "30";
    QTest::newRow("year days") << 360.0 << "360";
    QTest::newRow("two and a half") << 2.5 << "2.5";
    QTest::newRow("tenth") << 0.1 << "0.1";
    // The sum is 0.30000000000000004 as a double. FloatToStr keeps 15 significant digits, which
    // removes such noise from the last bits.
    QTest::newRow("sum shows as 0.3") << 0.1 + 0.2 << "0.3";
    QTest::newRow("last-bit noise of 1.5") << 1.5000000000000002 << "1.5";
    QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("rounding carries into a new digit") << 9.9999999999999995 << "10";
    QTest::newRow("rate") << 0.0035 << "0.0035";
    QTest::newRow("zero") << 0.0 << "0";
    // The sign bit of a negative zero must not show up as a minus.
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -12.75 << "-12.75";
    QTest::newRow("1E20") << 1e20 << "1E20";
    QTest::newRow("15 integer digits fixed") << 123456789012345.0 << "123456789012345";
    // Fifteen integer digits are still written out, as in the case before; sixteen switch to the
    // scientific form. The mantissa is cut to 15 digits, and the final 6 rounds the 5 before it
    // up.
    QTest::newRow("16 integer digits scientific") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::newRow("smallest fixed") << 0.00001 << "0.00001";
    // The switch for small numbers lies between 0.00001, still written out, and this value. The
    // exponent is written without padding zeros.
    QTest::newRow("below fixed") << 0.0000015 << "1.5E-6";
    QTest::newRow("negative scientific") << -2.5e-10 << "-2.5E-10";
}

void tst_formatfloat::floatToStr()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FloatToStr(value), expected);
}

// A number of at most 15 significant digits reads back as the very same double: rates, day
// counts and amounts travel in message texts this way.
void tst_formatfloat::floatToStrRoundTrips()
{
    const double values[] = {1e-300, 123456.789, 0.07, 1e15, -0.000123, 1.35, 99.99, 0.0035,
                             123456789012345.0, 1.7976931348623e308};
    for (double v : values) {
        const QString s = FloatToStr(v);
        bool ok = false;
        QCOMPARE(s.toDouble(&ok), v);
        QVERIFY2(ok, qPrintable(s));
    }
}

void tst_formatfloat::floatToFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up") << 2.345 << 2 << "2.35";
    QTest::newRow("half away negative") << -2.345 << 2 << "-2.35";
    QTest::newRow("pad") << 3.0 << 4 << "3.0000";
    // Halves go away from zero: 2.5 becomes 3, where rounding to the even neighbour would give 2.
    QTest::newRow("no decimals") << 2.5 << 0 << "3";
    QTest::newRow("negative to zero") << -0.0004 << 3 << "0.000";
}

void tst_formatfloat::floatToFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FloatToFixed(value, decimals), expected);
}

// For rows with ok false the value column is a filler that is not compared.
void tst_formatfloat::tryStrToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("plain") << "12.5" << true << 12.5;
    QTest::newRow("blanks") << "  -3 " << true << -3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1.5E3" << true << 1500.0;
    QTest::newRow("plus sign") << "+7" << true << 7.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    // Thousands separators are refused, so grouped text made by FormatFloat does not read back
    // through this function.
    QTest::newRow("grouped") << "1,234" << false << 0.0;
    QTest::newRow("trailing text") << "12abc" << false << 0.0;
    QTest::newRow("bare exponent") << "1e" << false << 0.0;
    QTest::newRow("infinity word") << "inf" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("full-width digits") << "１２" << false << 0.0;
}

void tst_formatfloat::tryStrToFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // No accepted row expects -1, so a call that reports success without storing a result fails
    // the comparison below.
    double out = -1;
    QCOMPARE(TryStrToFloat(text, out), ok);
    if (ok)
        QCOMPARE(out, value);
}

KV_TEST_MAIN(tst_formatfloat)
#include "tst_formatfloat.moc"

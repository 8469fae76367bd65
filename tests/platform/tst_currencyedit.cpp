// The numeric edit: display format, limits, what may be typed and formatting while typing.

#include <QApplication>
#include <QTest>

#include "CurrencyEdit.h"
#include "TestMain.h"

namespace {
// Focus changes as the edit sees them, without depending on window activation.
void FocusIn(QWidget* w)
{
    // sendEvent delivers the event before it returns and does not take ownership, so the event may
    // live on the stack and the edit has already reacted when the helper ends.
    QFocusEvent e(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}
void FocusOut(QWidget* w)
{
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Qt Test runs a slot once for each row of the _data slot with the matching name. The edits are
// locals of the test functions, so a row starts with a fresh one and cannot inherit limits, format
// or focus from the row before.
class TestCurrencyEdit : public QObject {
    Q_OBJECT
private slots:
    void displayFormat_data();
    void displayFormat();
    void valueStaysWithinLimits_data();
    void valueStaysWithinLimits();
    void typedText_data();
    void typedText();
    void formattedTextIsNotCutByMaxLength();
    void formatOnEditingGroupsWhileTyping();
    void textToValueReadsOrGivesZero();
    void settingsChangedWhileTypingKeepTheTypedValue();
};

void TestCurrencyEdit::displayFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("money") << ",0.00;-,0.00" << 2 << 1234.5 << "1,234.50";
    // The section after the semicolon brings its own minus and the expected text has just one, so
    // the sign of the number must not be written a second time.
    QTest::newRow("negative section") << ",0.00;-,0.00" << 2 << -1234.5 << "-1,234.50";
    QTest::newRow("zero") << ",0.00;-,0.00" << 2 << 0.0 << "0.00";
    QTest::newRow("days") << ",0;-,0" << 0 << 9999.0 << "9,999";
    // Without a format the number of decimals decides the text: 2.5 with three places is padded to
    // 2.500.
    QTest::newRow("no format: decimal places") << "" << 3 << 2.5 << "2.500";
}

void TestCurrencyEdit::displayFormat()
{
    QFETCH(QString, format);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(QString, shown);
    TCurrencyEdit edit;
    edit.setDecimalPlaces(decimals);
    edit.setDisplayFormat(format);
    edit.setValue(value);
    QCOMPARE(edit.text(), shown);
    // QCOMPARE on doubles allows a tiny relative difference, but a value expected to be 0 must be
    // exactly 0.
    QCOMPARE(edit.Value(), value);
}

void TestCurrencyEdit::valueStaysWithinLimits_data()
{
    QTest::addColumn<double>("minValue");
    QTest::addColumn<double>("maxValue");
    QTest::addColumn<double>("set");
    QTest::addColumn<double>("kept");
    QTest::newRow("above maximum") << 0.0 << 99.99 << 100.0 << 99.99;
    QTest::newRow("below minimum") << 0.0 << 366.0 << -5.0 << 0.0;
    QTest::newRow("inside") << 0.0 << 9999.0 << 30.0 << 30.0;
    // Equal limits switch limiting off, so -123456 is kept instead of being pulled up to 0.
    QTest::newRow("equal limits: none") << 0.0 << 0.0 << -123456.0 << -123456.0;
}

void TestCurrencyEdit::valueStaysWithinLimits()
{
    QFETCH(double, minValue);
    QFETCH(double, maxValue);
    QFETCH(double, set);
    QFETCH(double, kept);
    TCurrencyEdit edit;
    edit.setMinValue(minValue);
    edit.setMaxValue(maxValue);
    edit.setValue(set);
    QCOMPARE(edit.Value(), kept);
    // Typed values are kept within the limits too.
    edit.setValue(0);
    FocusIn(&edit);
    edit.selectAll();
    edit.del();
    // QString::number writes six significant digits by default, just enough for -123456. A longer
    // number in the table would arrive in exponent form and test something else.
    edit.insert(QString::number(set));
    FocusOut(&edit);
    // For -5 within 0 to 366 the result is 0, not 5: the edit must not drop the minus and keep the
    // digit. With equal limits the minus is accepted and the full number comes through.
    if (minValue >= 0 && maxValue != minValue && set < 0)
        QCOMPARE(edit.Value(), 0.0);   // a minus sign cannot be typed then
    else
        QCOMPARE(edit.Value(), kept);
}

void TestCurrencyEdit::typedText_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("rate 4.25 fits four characters") << 2 << 4 << "4.25" << "4.25";
    // The point counts towards the length, so 99.9 already fills the four characters and the last
    // 9 is dropped.
    QTest::newRow("fifth character refused") << 2 << 4 << "99.99" << "99.9";
    QTest::newRow("third decimal refused") << 2 << 0 << "1.234" << "1.23";
    // A refused key does not stop the ones after it: 1 and 2 are taken, the point is dropped, and
    // 5 is still appended.
    QTest::newRow("no decimals: point refused") << 0 << 12 << "12.5" << "125";
    QTest::newRow("letters and second point refused") << 2 << 0 << "1a.2.3" << "1.23";
}

void TestCurrencyEdit::typedText()
{
    QFETCH(int, decimals);
    QFETCH(int, maxLength);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    TCurrencyEdit edit;
    edit.setDecimalPlaces(decimals);
    edit.setMaxLength(maxLength);
    FocusIn(&edit);
    // With the initial text selected, the first accepted key replaces it. Otherwise the digits
    // would be added to what the edit shows at the start.
    edit.selectAll();
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
    // The value is read while the edit is still being typed in, so it must follow the text without
    // waiting for the focus to leave.
    QCOMPARE(edit.Value(), TCurrencyEdit::TextToValue(text));
}

void TestCurrencyEdit::formattedTextIsNotCutByMaxLength()
{
    TCurrencyEdit edit;
    edit.setDecimalPlaces(0);
    edit.setDisplayFormat(",0;-,0");
    // The limit is for typed characters. The separator makes 9,999 five characters long, and
    // applying the limit to the formatted text would lose a digit.
    edit.setMaxLength(4);
    edit.setMaxValue(9999);
    edit.setValue(9999);
    QCOMPARE(edit.text(), QStringLiteral("9,999"));
}

void TestCurrencyEdit::formatOnEditingGroupsWhileTyping()
{
    TCurrencyEdit edit;
    edit.setDisplayFormat(",0.00;-,0.00");
    edit.setFormatOnEditing(true);
    FocusIn(&edit);
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("1234567.5"));
    // Grouping is applied while typing, but the fraction stays as typed; the padding to two
    // decimals waits until the focus leaves.
    QCOMPARE(edit.text(), QStringLiteral("1,234,567.5"));
    QCOMPARE(edit.Value(), 1234567.5);
    // The caret stays after the typed digit when separators come in before it.
    edit.setCursorPosition(1);
    QTest::keyClicks(&edit, QStringLiteral("9"));
    QCOMPARE(edit.text(), QStringLiteral("19,234,567.5"));
    // The caret stood after the 1 and the 9 goes in behind it. The groups then shift from 1,234 to
    // 19,234, and the caret must end after 19, at position 2.
    QCOMPARE(edit.cursorPosition(), 2);
    FocusOut(&edit);
    QCOMPARE(edit.text(), QStringLiteral("19,234,567.50"));
    FocusIn(&edit);
    QCOMPARE(edit.text(), QStringLiteral("19,234,567.5"));
}

void TestCurrencyEdit::textToValueReadsOrGivesZero()
{
    QCOMPARE(TCurrencyEdit::TextToValue("1,234.5"), 1234.5);
    QCOMPARE(TCurrencyEdit::TextToValue("-0.01"), -0.01);
    QCOMPARE(TCurrencyEdit::TextToValue("abc"), 0.0);
    QCOMPARE(TCurrencyEdit::TextToValue(""), 0.0);
    // A lone minus is what the edit holds after the first key of a negative number, so it has to
    // read as 0 rather than fail.
    QCOMPARE(TCurrencyEdit::TextToValue("-"), 0.0);
}

void TestCurrencyEdit::settingsChangedWhileTypingKeepTheTypedValue()
{
    TCurrencyEdit edit;
    // The 3 is there to be told apart from the typed 12.5: a setter that went back to the value
    // from before typing would bring it up again.
    edit.setValue(3);
    FocusIn(&edit);
    edit.selectAll();
    QTest::keyClicks(&edit, QStringLiteral("12.5"));
    edit.setMaxValue(100);
    QCOMPARE(edit.text(), QStringLiteral("12.5"));
    edit.setDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    edit.setDecimalPlaces(1);
    QCOMPARE(edit.Value(), 12.5);
    // The new limit applies to what was typed.
    edit.setMaxValue(10);
    QCOMPARE(edit.Value(), 10.0);
    FocusOut(&edit);
    // The display format decides the decimals shown, two here, although the decimal places were
    // set to 1.
    QCOMPARE(edit.text(), QStringLiteral("10.00"));
}

KV_TEST_MAIN(TestCurrencyEdit)
#include "tst_currencyedit.moc"

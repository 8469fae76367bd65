// Date-times: settings carry their periods as TDateTime, and the XML answers, the date
// pickers and the list's columns convert them to and from text and Qt dates.
#include "DateUtils.h"

#include <QtTest>
#include "TestMain.h"

// The values under test are serial numbers: the whole part counts days from 1899-12-30, and the
// fraction is the time of day, 0.5 being noon. Most of the odd cases lie before that day, where
// the number is negative but the time still runs forward.
class tst_dates : public QObject {
    Q_OBJECT
private slots:
    void encodeDecode_data();
    void encodeDecode();
    void invalidDatesRaise();
    void dayAndTimeParts_data();
    void dayAndTimeParts();
    void qtConversions();
    void formatDateTime_data();
    void formatDateTime();
    void parse_data();
    void parse();
    void arithmetic();
};

void tst_dates::encodeDecode_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("d");
    QTest::addColumn<double>("serial");
    // Day 0 is 1899-12-30, which makes 1899-12-31 day 1 and 1900-01-01 day 2.
    QTest::newRow("zero day") << 1899 << 12 << 30 << 0.0;
    QTest::newRow("day before") << 1899 << 12 << 29 << -1.0;
    QTest::newRow("1900-01-01") << 1900 << 1 << 1 << 2.0;
    QTest::newRow("leap day 2000") << 2000 << 2 << 29 << 36585.0;
    QTest::newRow("2024-01-01") << 2024 << 1 << 1 << 45292.0;
    // This row and the next are the first and last day accepted. Their serials, -693593 and
    // 2958465, are the limits checked again in invalidDatesRaise.
    QTest::newRow("early") << 1 << 1 << 1 << -693593.0;
    QTest::newRow("late") << 9999 << 12 << 31 << 2958465.0;
}

void tst_dates::encodeDecode()
{
    QFETCH(int, y);
    QFETCH(int, m);
    QFETCH(int, d);
    QFETCH(double, serial);
    QCOMPARE(EncodeDate(y, m, d), serial);
    // A time is added before decoding. For serial -1 the probe is -1.75, still 1899-12-29; adding
    // 0.75 would give -0.25, which already lies on the zero day.
    int yy = 0, mm = 0, dd = 0;
    // The time of day does not move the date (before the zero day it is subtracted).
    DecodeDate(serial < 0 ? serial - 0.75 : serial + 0.75, yy, mm, dd);
    QCOMPARE(QList<int>({yy, mm, dd}), QList<int>({y, m, d}));
}

void tst_dates::invalidDatesRaise()
{
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(2023, 2, 29));
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(2024, 13, 1));
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeDate(0, 1, 1));
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeTime(24, 0, 0));
    QVERIFY_THROWS_EXCEPTION(EConvertError, EncodeTime(1, 60, 0));
    // The 7 is a marker: after a failed try the caller's variable must still hold it.
    TDateTime out = 7;
    QVERIFY(!TryEncodeDate(2023, 4, 31, out));
    QCOMPARE(out, 7.0);
    try {
        EncodeDate(2023, 2, 30);
        QFAIL("no error");
    } catch (const EConvertError& e) {
        // The message names the date as it was passed, without padding the month or day.
        QVERIFY2(e.Message().contains("2023-2-30"), qPrintable(e.Message()));
    }
    // Only years with four digits are dates: nothing outside them is written as one.
    for (double dt : {qQNaN(), 2958466.0, -693594.0, 2958465.9999999999, 3.5e6})
        QVERIFY_THROWS_EXCEPTION(EConvertError, FormatDateTime("yyyy", dt));
    QVERIFY_THROWS_EXCEPTION(EConvertError, DateTimeToStr(-700000));
    // The last day is valid with its time as well: 2958465.5 is noon on 9999-12-31. The range ends
    // before 2958466, not at 2958465.
    QCOMPARE(DateTimeToStr(2958465.5), QStringLiteral("9999-12-31 12:00:00"));
}

// Before the zero day the whole part counts backwards but the fraction is still the time
// of day: -1.25 is 1899-12-29 06:00, not 18:00.
void tst_dates::dayAndTimeParts_data()
{
    QTest::addColumn<double>("dt");
    QTest::addColumn<double>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << 45292.75 << 45292.0 << "2024-01-01 18:00:00";
    QTest::newRow("midnight") << 45292.0 << 45292.0 << "2024-01-01 00:00:00";
    QTest::newRow("negative with time") << -1.25 << -1.0 << "1899-12-29 06:00:00";
    QTest::newRow("negative half day") << -2.5 << -2.0 << "1899-12-28 12:00:00";
    // The missing 0.0000000001 of a day is under 9 microseconds, which rounds to 24:00. The carry
    // has to reach the date, or the text would show midnight of the wrong day.
    QTest::newRow("a hair before midnight rounds to next day") << 45292.0 + 0.9999999999 << 45293.0
                                                               << "2024-01-02 00:00:00";
    // The whole part -1 is 1899-12-29 and its time rounds up to midnight, so the result is day 0.
    // Rounding the number itself would give -2, a day in the wrong direction.
    QTest::newRow("a hair before midnight before the zero day") << -1.9999999999 << 0.0
                                                                << "1899-12-30 00:00:00";
    // Here the whole part is 0, so this is the end of the zero day and the carry leads to day 1.
    QTest::newRow("a hair before midnight of the zero day") << -0.9999999999 << 1.0
                                                            << "1899-12-31 00:00:00";
    QTest::newRow("one second") << 45292.0 + 1.0 / 86400 << 45292.0 << "2024-01-01 00:00:01";
}

void tst_dates::dayAndTimeParts()
{
    QFETCH(double, dt);
    QFETCH(double, day);
    QFETCH(QString, text);
    QCOMPARE(DateOf(dt), day);
    QCOMPARE(FormatDateTime("yyyy-mm-dd hh:nn:ss", dt), text);
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    // The date parts and the time parts come from separate calls and must round alike. If one
    // carried to the next day and the other did not, the rebuilt value would be a day off.
    QCOMPARE(EncodeDateTime(YearOf(dt), MonthOf(dt), DayOf(dt), h, n, s, ms), StrToDateTime(text));
}

void tst_dates::qtConversions()
{
    const TDateTime dt = EncodeDateTime(2024, 3, 15, 9, 30, 15, 250);
    const QDateTime q = DateTimeToQDateTime(dt);
    QCOMPARE(q.date(), QDate(2024, 3, 15));
    QCOMPARE(q.time(), QTime(9, 30, 15, 250));
    QCOMPARE(QDateTimeToDateTime(q), dt);
    QCOMPARE(DateTimeToQDate(dt), QDate(2024, 3, 15));
    QCOMPARE(QDateToDateTime(QDate(2024, 3, 15)), DateOf(dt));
    // An invalid QDate or QDateTime becomes 0, which is also the number of 1899-12-30; the two
    // cannot be told apart afterwards.
    QCOMPARE(QDateToDateTime(QDate()), 0.0);
    QCOMPARE(QDateTimeToDateTime(QDateTime()), 0.0);
    QCOMPARE(DateTimeToQDate(-1.25), QDate(1899, 12, 29));
    // Going through Qt and back must give the negative form again: 06:00 on 1899-12-29 is -1.25,
    // not the -0.75 that simple adding would give.
    QCOMPARE(QDateTimeToDateTime(DateTimeToQDateTime(-1.25)), -1.25);

    const TDateTime now = Now();
    QVERIFY(now >= Date() && now < Date() + 1);
    QCOMPARE(DateOf(now), Date());
}

void tst_dates::formatDateTime_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    // 2024-03-05 07:08:09.045
    QTest::newRow("iso") << "yyyy-mm-dd" << "2024-03-05";
    QTest::newRow("upper compact") << "YYYYMMDD" << "20240305";
    QTest::newRow("mixed case") << "Yyyy-Mm-dD" << "2024-03-05";
    QTest::newRow("time") << "hh:nn:ss" << "07:08:09";
    // mm means minutes once an hour has come before it; in the next row it stands before the hour
    // and gives the month.
    QTest::newRow("minutes after hours") << "hh:mm" << "07:08";
    QTest::newRow("months when no hour before") << "mm/dd hh" << "03/05 07";
    QTest::newRow("short forms") << "yy-m-d h:n:s" << "24-3-5 7:8:9";
    // Milliseconds are padded to three digits, so 45 becomes 045.
    QTest::newRow("milliseconds") << "ss.zzz" << "09.045";
    QTest::newRow("quoted literal") << "yyyy'年'm'月'd'日'" << "2024年3月5日";
    QTest::newRow("double quoted keeps tokens") << "\"day \"d" << "day 5";
    QTest::newRow("plain Chinese literal") << "yyyy年mm月" << "2024年03月";
    // A quote that is not closed runs to the end of the format, so the mm after it is copied and
    // not replaced.
    QTest::newRow("unclosed quote") << "yyyy'mm" << "2024mm";
    QTest::newRow("empty") << "" << "";
}

void tst_dates::formatDateTime()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(FormatDateTime(format, EncodeDateTime(2024, 3, 5, 7, 8, 9, 45)), expected);
}

void tst_dates::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("shown"); // DateTimeToStr of the result
    QTest::newRow("iso date") << "2024-03-05" << true << "2024-03-05";
    QTest::newRow("compact") << "20240305" << true << "2024-03-05";
    QTest::newRow("slashes single digits") << "2024/3/5" << true << "2024-03-05";
    QTest::newRow("with time") << "2024-03-05 07:08:09" << true << "2024-03-05 07:08:09";
    QTest::newRow("xml form") << "2024-03-05T07:08:09" << true << "2024-03-05 07:08:09";
    // The Z is accepted but the time is not shifted to the local zone: 07:08:09 stays as written.
    QTest::newRow("xml form utc") << "2024-03-05T07:08:09Z" << true << "2024-03-05 07:08:09";
    // The half second is cut off in the text, not rounded up to 10.
    QTest::newRow("fraction") << "2024-03-05T07:08:09.5" << true << "2024-03-05 07:08:09";
    QTest::newRow("no seconds") << " 2024-03-05 07:08 " << true << "2024-03-05 07:08:00";
    // DateTimeToStr leaves out a time of midnight, so a date read with zeros comes back as a date
    // alone.
    QTest::newRow("midnight is a date") << "2024-03-05T00:00:00" << true << "2024-03-05";
    QTest::newRow("impossible day") << "2023-02-29" << false << "";
    QTest::newRow("bad hour") << "2024-03-05 25:00:00" << false << "";
    QTest::newRow("words") << "yesterday" << false << "";
    QTest::newRow("empty") << "" << false << "";
    // The whole text has to be a date; a valid beginning is not enough.
    QTest::newRow("trailing text") << "2024-03-05x" << false << "";
}

void tst_dates::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, shown);
    // The result is looked at after a successful parse only. For the other rows the strict
    // function must throw on the same text that the try function refuses.
    TDateTime dt = -99;
    QCOMPARE(TryStrToDateTime(text, dt), ok);
    if (ok)
        QCOMPARE(DateTimeToStr(dt), shown);
    else
        QVERIFY_THROWS_EXCEPTION(EConvertError, StrToDateTime(text));
}

void tst_dates::arithmetic()
{
    const TDateTime d = EncodeDateTime(2024, 1, 31, 12, 0, 0);
    QCOMPARE(DateToStr(IncMonth(d)), QStringLiteral("2024-02-29")); // clamped to month end
    QCOMPARE(TimeOf(IncMonth(d)), 0.5);
    // Two months back from January 31 crosses the year and lands in November, which has 30 days,
    // so the day is clamped there too.
    QCOMPARE(DateToStr(IncMonth(d, -2)), QStringLiteral("2023-11-30"));
    // February 29 of 2024 lies in between, so a full year takes 366 days here.
    QCOMPARE(DateToStr(IncDay(d, 366)), QStringLiteral("2025-01-31"));
    QCOMPARE(IncDay(-1.25, 1), 0.25); // the time of day stays 06:00 across the zero day
    // Plain subtraction would give -1.75, which is 18:00 on 1899-12-29. Keeping 06:00 two days
    // earlier needs -2.25.
    QCOMPARE(IncDay(0.25, -2), -2.25);
    QCOMPARE(DaysBetween(EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31)), 365);
    // Half a day is no whole day, and the later time may come first.
    QCOMPARE(DaysBetween(d, d - 0.5), 0);
    // The plain difference of the two numbers is 1.5, but the time that passed is exactly one day.
    QCOMPARE(DaysBetween(-1.25, 0.25), 1); // 1899-12-29 06:00 to 1899-12-30 06:00
}

KV_TEST_MAIN(tst_dates)
#include "tst_dates.moc"

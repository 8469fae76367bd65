/*
 * Converts between a TDateTime, a double counting days from 1899-12-30 with the time of day as its
 * fraction, and calendar parts, Qt dates and text. Reading a value goes through split, which
 * rounds to the millisecond and raises EConvertError outside the years 1 to 9999. Before the zero
 * day the fraction still counts forwards in time, so -1.25 is 06:00 on 1899-12-29. Code that
 * builds a value must therefore subtract the time from a negative day, as join does, and
 * arithmetic is done on the split parts rather than on the doubles.
 */
#include "DateUtils.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr qint64 kJulianDayOfZero = 2415019; // 1899-12-30
constexpr qint64 kFirstDay = -693593;          // 0001-01-01
constexpr qint64 kLastDay = 2958465;           // 9999-12-31

struct Parts {
    qint64 day;  // days since 1899-12-30
    qint64 msec; // time of day, 0 .. 86399999
};

[[noreturn]] void invalidDateTime(TDateTime dt)
{
    throw EConvertError(QStringLiteral("无效的日期时间值 %1").arg(dt));
}

// The day is the whole part; the time of day is the fraction's magnitude, to the millisecond.
// Only the years 1 to 9999 are dates: the texts have four-digit years.
Parts split(TDateTime dt)
{
    // This coarse bound rejects NaN and infinity and keeps the cast to qint64 in range; the exact
    // limits are tested after rounding.
    if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6)
        invalidDateTime(dt);
    const double whole = std::trunc(dt);
    qint64 day = static_cast<qint64>(whole);
    qint64 msec = std::llround(std::fabs(dt - whole) * MSecsPerDay);
    // For example, -1.9999999999 has whole part -1 and a fraction that rounds to 86400000 ms, so
    // it becomes day 0 at 00:00.
    if (msec >= static_cast<qint64>(MSecsPerDay)) {
        // Rounded up to midnight: the next calendar day, also before the zero day, where the
        // day number counts backwards but the time of day still runs forwards.
        msec = 0;
        day += 1;
    }
    // Tested after the carry, so a moment that rounds up to the midnight following 9999-12-31 is
    // refused too.
    if (day < kFirstDay || day > kLastDay)
        invalidDateTime(dt);
    return {day, msec};
}

TDateTime join(qint64 day, qint64 msec)
{
    // Reverses split. Day -1 at 06:00 must give -1 - 0.25 = -1.25; adding would give -0.75, which
    // split reads as 18:00 on day 0. The range is not checked here.
    const double t = static_cast<double>(msec) / MSecsPerDay;
    return day < 0 ? static_cast<double>(day) - t : static_cast<double>(day) + t;
}

QDate dayToQDate(qint64 day) { return QDate::fromJulianDay(kJulianDayOfZero + day); }

} // namespace

TDateTime DateOf(TDateTime dt) { return static_cast<double>(split(dt).day); }

// The result is never negative, also before the zero day: -1.25 gives 0.25.
TDateTime TimeOf(TDateTime dt) { return static_cast<double>(split(dt).msec) / MSecsPerDay; }

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return QDateToDateTime(QDate::currentDate()); }

bool TryEncodeDate(int year, int month, int day, TDateTime& out)
{
    // QDate also accepts years before 1 and after 9999, hence the separate test. On failure out is
    // left untouched.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    out = QDateToDateTime(QDate(year, month, day));
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime dt;
    if (!TryEncodeDate(year, month, day, dt))
        throw EConvertError(QStringLiteral("无效的日期：%1-%2-%3").arg(year).arg(month).arg(day));
    return dt;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || msec < 0 || msec > 999)
        throw EConvertError(QStringLiteral("无效的时间：%1:%2:%3.%4")
                                .arg(hour).arg(minute).arg(second).arg(msec));
    // The sum is taken in whole milliseconds and divided once, so 06:00 is 21600000 / 86400000 =
    // 0.25.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, minute, second, msec);
    return d < 0 ? d - t : d + t;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    dayToQDate(split(dt).day).getDate(&year, &month, &day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec)
{
    qint64 ms = split(dt).msec;
    msec = static_cast<int>(ms % 1000);
    ms /= 1000;
    second = static_cast<int>(ms % 60);
    ms /= 60;
    minute = static_cast<int>(ms % 60);
    hour = static_cast<int>(ms / 60);
}

int YearOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return y; }
int MonthOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return m; }
int DayOf(TDateTime dt) { int y, m, d; DecodeDate(dt, y, m, d); return d; }

TDateTime IncDay(TDateTime dt, int days)
{
    const Parts p = split(dt);
    // Moving the day number alone keeps the time of day across the zero day: -1.25 plus 2 days
    // gives 1.25, still 06:00, where plain addition would give 0.75, or 18:00.
    return join(p.day + days, p.msec);
}

TDateTime IncMonth(TDateTime dt, int months)
{
    const Parts p = split(dt);
    // The clamp is not undone on the way back: January 31 plus one month is February 29 in a leap
    // year, and minus one month is then January 29.
    const QDate d = dayToQDate(p.day).addMonths(months); // clamps to the month's end
    return join(d.toJulianDay() - kJulianDayOfZero, p.msec);
}

int DaysBetween(TDateTime a, TDateTime b)
{
    // Whole days between the two moments, as the time line runs (not as the doubles do).
    const Parts pa = split(a), pb = split(b);
    // For -1.25 and 1.25 this gives -64800000 and 108000000 ms, exactly 2 days apart, though the
    // doubles differ by 2.5. The order of the arguments does not matter, and a started day is
    // dropped.
    const qint64 ma = pa.day * 86400000LL + pa.msec, mb = pb.day * 86400000LL + pb.msec;
    return static_cast<int>(std::llabs(ma - mb) / 86400000LL);
}

QDateTime DateTimeToQDateTime(TDateTime dt)
{
    const Parts p = split(dt);
    return QDateTime(dayToQDate(p.day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(p.msec)));
}

TDateTime QDateTimeToDateTime(const QDateTime& dt)
{
    // An invalid value becomes 0, which cannot be told apart from midnight on 1899-12-30.
    if (!dt.isValid())
        return 0;
    // A TDateTime carries no zone, so a UTC or offset time is turned into local time first.
    const QDateTime local = dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
    return join(local.date().toJulianDay() - kJulianDayOfZero, local.time().msecsSinceStartOfDay());
}

TDateTime QDateToDateTime(const QDate& d)
{
    return d.isValid() ? static_cast<double>(d.toJulianDay() - kJulianDayOfZero) : 0;
}

QDate DateTimeToQDate(TDateTime dt) { return dayToQDate(split(dt).day); }

QString FormatDateTime(const QString& format, TDateTime dt)
{
    const Parts p = split(dt);
    int y, mo, d;
    dayToQDate(p.day).getDate(&y, &mo, &d);
    const int ms = static_cast<int>(p.msec % 1000);
    const int s = static_cast<int>(p.msec / 1000 % 60);
    const int mi = static_cast<int>(p.msec / 60000 % 60);
    const int h = static_cast<int>(p.msec / 3600000);

    auto num = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    QString out;
    out.reserve(format.size() + 8);
    // Set by an hour code so that the next "m" run means minutes: in "mm/dd hh:mm" the first is
    // the month, the second the minute.
    bool afterHour = false;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype end = format.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the format as literal text. Quoted
            // text leaves afterHour as it is, so the "mm" in "hh'h'mm" is still the minute.
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(format).mid(i + 1, stop - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        const QChar lc = c.toLower();
        // Runs ignore case, so "MM" and "mm" are the same code; only afterHour separates month
        // from minute.
        qsizetype run = 1;
        while (i + run < n && format.at(i + run).toLower() == lc)
            ++run;
        switch (lc.unicode()) {
        case u'y':
            out += run <= 2 ? num(y % 100, 2) : num(y, 4);
            break;
        case u'm':
            if (afterHour) {
                out += run == 1 ? QString::number(mi) : num(mi, 2);
                afterHour = false;
            } else {
                out += run == 1 ? QString::number(mo) : num(mo, 2);
            }
            break;
        case u'd':
            out += run == 1 ? QString::number(d) : num(d, 2);
            break;
        case u'h':
            out += run == 1 ? QString::number(h) : num(h, 2);
            afterHour = true;
            i += run;
            // Skips the reset of afterHour below the switch, which would otherwise clear the flag
            // just set.
            continue;
        case u'n':
            out += run == 1 ? QString::number(mi) : num(mi, 2);
            break;
        case u's':
            out += run == 1 ? QString::number(s) : num(s, 2);
            break;
        case u'z':
            out += run >= 3 ? num(ms, 3) : QString::number(ms);
            break;
        default:
            out += QStringView(format).mid(i, run);
            i += run;
            continue; // a separator between hour and minute keeps "mm" a minute
        }
        afterHour = false;
        i += run;
    }
    return out;
}

bool TryStrToDateTime(const QString& text, TDateTime& out)
{
    // Takes a dashed, slashed or dotted date, or eight digits such as 20240131, with an optional
    // time. Digits past the millisecond are cut off, and a closing Z is accepted without any shift
    // of zone.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})(?:[-/.](\\d{1,2})[-/.](\\d{1,2})|(\\d{2})(\\d{2}))"
        "(?:(?:\\s+|T)(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3})\\d*)?)?)?Z?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const int y = m.captured(1).toInt();
    const int mo = (m.hasCaptured(2) ? m.captured(2) : m.captured(4)).toInt();
    const int d = (m.hasCaptured(3) ? m.captured(3) : m.captured(5)).toInt();
    TDateTime date;
    if (!TryEncodeDate(y, mo, d, date))
        return false;
    if (!m.hasCaptured(6)) {
        out = date;
        return true;
    }
    const int h = m.captured(6).toInt(), mi = m.captured(7).toInt();
    const int s = m.hasCaptured(8) ? m.captured(8).toInt() : 0;
    int ms = 0;
    if (m.hasCaptured(9)) {
        QString z = m.captured(9);
        // The digits are a decimal fraction, so they are padded on the right: ".5" is 500 ms and
        // ".05" is 50 ms.
        ms = z.leftJustified(3, u'0').toInt();
    }
    // Tested here because EncodeTime would throw, while this function reports bad text by
    // returning false.
    if (h > 23 || mi > 59 || s > 59)
        return false;
    const TDateTime t = EncodeTime(h, mi, s, ms);
    out = date < 0 ? date - t : date + t;
    return true;
}

TDateTime StrToDateTime(const QString& text)
{
    TDateTime dt;
    if (!TryStrToDateTime(text, dt))
        throw EConvertError(QStringLiteral("“%1”不是有效的日期").arg(text));
    return dt;
}

namespace {
// "yyyy-mm-dd[ hh:nn:ss]" written directly: every date cell of a list goes through here.
QString isoText(TDateTime dt, bool withTime)
{
    const Parts p = split(dt);
    int y, mo, d;
    dayToQDate(p.day).getDate(&y, &mo, &d);
    // Exactly the longest text, with no terminating zero, so the length is passed to QString
    // explicitly.
    char16_t buf[19];
    auto put = [&](int at, int v, int width) {
        // Fills from the last digit backwards, so 7 in width 2 becomes "07". The range check in
        // split keeps the year within four digits.
        for (int i = width - 1; i >= 0; --i, v /= 10)
            buf[at + i] = char16_t(u'0' + v % 10);
    };
    put(0, y, 4);
    buf[4] = u'-';
    put(5, mo, 2);
    buf[7] = u'-';
    put(8, d, 2);
    if (!withTime)
        return QString(reinterpret_cast<const QChar*>(buf), 10);
    // Milliseconds are cut, not rounded: 23:59:59.900 shows as 23:59:59 and cannot spill into the
    // next day.
    const qint64 secs = p.msec / 1000;
    buf[10] = u' ';
    put(11, static_cast<int>(secs / 3600), 2);
    buf[13] = u':';
    put(14, static_cast<int>(secs / 60 % 60), 2);
    buf[16] = u':';
    put(17, static_cast<int>(secs % 60), 2);
    return QString(reinterpret_cast<const QChar*>(buf), 19);
}
} // namespace

QString DateToStr(TDateTime dt) { return isoText(dt, false); }

// Exact midnight shows the date alone. The test is on milliseconds, so half a second past midnight
// still shows "00:00:00".
QString DateTimeToStr(TDateTime dt) { return isoText(dt, split(dt).msec != 0); }

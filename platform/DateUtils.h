#pragma once
// Date-times as the business answers and the forms carry them: TDateTime is a double of days
// since 1899-12-30; the whole part is the day (negative before it) and the fraction is always
// the positive time of day, so -1.25 is 1899-12-29 06:00.

#include "Variant.h"
#include <QDate>
#include <QDateTime>
#include <QString>

constexpr TDateTime MSecsPerDay = 86400000.0;

TDateTime DateOf(TDateTime dt);      // the day at 00:00
TDateTime TimeOf(TDateTime dt);      // the time of day as a fraction
TDateTime Now();
TDateTime Date();                    // today at 00:00

// Throw EConvertError on an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncMonth(TDateTime dt, int months = 1); // day clamped to the month's end
int DaysBetween(TDateTime a, TDateTime b);        // whole days, never negative

QDateTime DateTimeToQDateTime(TDateTime dt);      // local time
TDateTime QDateTimeToDateTime(const QDateTime& dt);
TDateTime QDateToDateTime(const QDate& d);
QDate DateTimeToQDate(TDateTime dt);

// Tokens (any case): yyyy, yy, mm, m, dd, d, hh, h, nn, n, ss, s, zzz; text in '..' or ".."
// is literal, as is every other character. "mm" right after an hour token means minutes.
QString FormatDateTime(const QString& format, TDateTime dt);
// Reads "yyyy-mm-dd", "yyyy/mm/dd", "yyyymmdd", optionally followed by " hh:nn[:ss]" or
// "Thh:nn:ss[.zzz][Z]".
bool TryStrToDateTime(const QString& text, TDateTime& out);
TDateTime StrToDateTime(const QString& text); // EConvertError when unreadable
QString DateToStr(TDateTime dt);               // "yyyy-mm-dd"
QString DateTimeToStr(TDateTime dt);           // "yyyy-mm-dd hh:nn:ss", or the date alone at 00:00

/*
 * Maps a picker's date and check box to and from one Variant; SetValue returns early on unreadable
 * input, before the date or the check box is touched.
 */
#include "kvCalendar.h"

#include "ruZevUtils.h"

#include <QDateTimeEdit>

TkvfCommonCalendar::TkvfCommonCalendar(QWidget* parent) : TDateTimePicker(parent) {}

Variant TkvfCommonCalendar::Value() const
{
    if (!Checked())
        return Variant::Null();
    return Variant::FromDate(DateTime());
}

void TkvfCommonCalendar::SetValue(const Variant& value)
{
    if (value.IsNullOrEmpty()) {
        if (!ShowCheckbox())
            SetShowCheckbox(true);
        SetChecked(false);
        return;
    }
    TDateTime dt = 0;
    if (value.IsDate() || value.IsNumeric()) {
        dt = value.ToDouble();
    } else if (value.IsString()) {
        // A date far outside real use marks a failed reading, since 0 could be a genuine result.
        constexpr TDateTime unread = -1e9;
        dt = kvStrToDateTime(value.ToString(), unread);
        if (dt == unread)
            return;
    } else {
        return;
    }
    SetDateTime(dt);
    // Checking follows the date, so Value stops being Null.
    SetChecked(true);
}

TkvfDateTimePicker::TkvfDateTimePicker(QWidget* parent) : TkvfCommonCalendar(parent) {}

TkvfMonthCalendar::TkvfMonthCalendar(QWidget* parent) : TkvfCommonCalendar(parent)
{
    Edit()->setCalendarPopup(true);
}

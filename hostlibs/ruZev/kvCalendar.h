#pragma once
// The host's date pickers on the platform picker. Value is the picker's date as a Variant:
// Null while the check box is shown and unchecked (no date set).

#include "DateTimePicker.h"
#include "Variant.h"

class TkvfCommonCalendar : public TDateTimePicker {
    Q_OBJECT
    Q_PROPERTY(Variant Value READ Value WRITE SetValue)

public:
    explicit TkvfCommonCalendar(QWidget* parent = nullptr);

    // Null when no date is set; else the date-time (a date Variant).
    Variant Value() const;
    // Null or Unassigned unchecks (and shows the check box); a date, a number or a date text
    // ("yyyy-mm-dd") sets the date and checks. An unreadable text leaves the picker as it was.
    void SetValue(const Variant& value);
};

class TkvfDateTimePicker : public TkvfCommonCalendar {
    Q_OBJECT
public:
    explicit TkvfDateTimePicker(QWidget* parent = nullptr);
};

// The month-calendar kind: the same value, the calendar always at hand.
class TkvfMonthCalendar : public TkvfCommonCalendar {
    Q_OBJECT
public:
    explicit TkvfMonthCalendar(QWidget* parent = nullptr);
};

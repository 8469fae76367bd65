#pragma once
// The desktop date-time picker on QDateTimeEdit: an optional check box in front of the
// field, a date or a time kind, a display format where "'" (a format without any date or
// time part) shows the field blank, and the OnChange / OnClick events of the operator's input.

#include <QWidget>

#include "Classes.h"
#include "Colors.h"
#include "Variant.h"

class QCheckBox;
class QDateTimeEdit;
class QKeyEvent;

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double DateTime READ DateTime WRITE SetDateTime)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool ShowCheckbox READ ShowCheckbox WRITE SetShowCheckbox)
    Q_PROPERTY(QString Format READ Format WRITE SetFormat)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(unsigned Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)

public:
    explicit TDateTimePicker(QWidget* parent = nullptr);
    ~TDateTimePicker() override;

    // Setting from code raises no event.
    TDateTime DateTime() const { return m_dateTime; }
    void SetDateTime(TDateTime dt);
    TDateTime Date() const;          // the whole day
    void SetDate(TDateTime date);    // keeps the time of day
    TDateTime Time() const;          // the time of day
    void SetTime(TDateTime time);    // keeps the day

    TDateTimeKind Kind() const { return m_kind; }
    void SetKind(TDateTimeKind kind);

    bool ShowCheckbox() const { return m_showCheckbox; }
    void SetShowCheckbox(bool show);
    // Without a check box the picker always counts as checked.
    bool Checked() const { return !m_showCheckbox || m_checked; }
    void SetChecked(bool checked);

    // "" the standard display of the kind; a Windows picker format (yyyy, MM, dd, HH, hh,
    // mm, ss, tt, text in '...'); a format without any date or time part, such as "'" or
    // "' '", shows the field blank. A blank field still takes the operator's input, as the
    // Windows picker does: his change raises OnChange, whose handler usually restores a format.
    QString Format() const { return m_format; }
    void SetFormat(const QString& format);
    bool IsBlank() const { return m_blank; }
    // The text the field shows ("" when blank).
    QString DisplayText() const;

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    unsigned Color() const { return m_color; }
    void SetColor(unsigned color);
    QFont Font() const { return font(); }
    void SetFont(const QFont& f) { setFont(f); }

    // The operator changed the date, the time or the check box.
    TNotifyEvent OnChange;
    // The operator clicked the picker (the check box or the field).
    TNotifyEvent OnClick;

    // The inner widgets, for tests and for the few callers that place them.
    QCheckBox* CheckBox() const { return m_check; }
    QDateTimeEdit* Edit() const { return m_edit; }

protected:
    virtual void Change();
    virtual void Click();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QObject* watched, QKeyEvent* event);
    void showValue();
    void applyFormat();
    void updateEnabledState();
    void applyPalette();

    QCheckBox* m_check = nullptr;
    QDateTimeEdit* m_edit = nullptr;
    TDateTime m_dateTime = 0;
    TDateTimeKind m_kind = dtkDate;
    bool m_showCheckbox = false;
    bool m_checked = true;
    QString m_format;
    bool m_blank = false;
    bool m_readOnly = false;
    unsigned m_color = clWindow;
    int m_quiet = 0; // > 0 while code changes the inner widgets
};

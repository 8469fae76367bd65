/*
 * A numeric line edit that shows formatted text while idle and plain editable text while it has
 * the focus. Outside editing m_value holds the number; during editing the text does, and Value()
 * parses and clamps it on demand. Focus-in switches to editing and focus-out reads the text back
 * into m_value. The setters for format, decimals and limits call KeepTyped before they redraw, or
 * the old m_value would overwrite what was typed.
 */
#include "CurrencyEdit.h"

#include <QFocusEvent>
#include <QRegularExpression>
#include <QValidator>
#include <algorithm>

#include "FormatFloat.h"

// Accepts what may stand in the edit while the operator types: an optional minus sign, digits
// (with thousands separators), one decimal point and no more decimals than allowed.
class CurrencyValidator : public QValidator {
public:
    explicit CurrencyValidator(TCurrencyEdit* edit) : QValidator(edit), m_edit(edit) {}
    State validate(QString& input, int&) const override
    {
        // Intermediate is never returned: half-typed text such as "-" or "12." already counts as
        // acceptable, and Invalid makes the line edit refuse the keystroke.
        return m_edit->AcceptsTyped(input) ? Acceptable : Invalid;
    }

private:
    TCurrencyEdit* m_edit;
};

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : TCustomEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new CurrencyValidator(this));
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_formatOnEditing)
            Regroup();
    });
    ShowValue();
}

double TCurrencyEdit::TextToValue(const QString& text)
{
    QString raw = text;
    raw.remove(QLatin1Char(',')).remove(QLatin1Char(' '));
    double v = 0;
    if (raw.isEmpty() || !TryStrToFloat(raw, v))
        return 0;
    return v;
}

bool TCurrencyEdit::AcceptsTyped(const QString& text) const
{
    // The shown (formatted) text is set by the edit itself, not typed; only typing is checked.
    if (!m_editing)
        return true;
    QString raw = text;
    raw.remove(QLatin1Char(','));
    static const QRegularExpression shape(QStringLiteral("^-?[0-9]*(\\.[0-9]*)?$"));
    if (!shape.match(raw).hasMatch())
        return false;
    const qsizetype dot = raw.indexOf(QLatin1Char('.'));
    // For "12.345" the count is 6 - 2 - 1 = 3 decimals, refused when two are allowed. With no
    // decimals even a bare point is refused.
    if (dot >= 0 && (m_decimalPlaces == 0 || raw.size() - dot - 1 > m_decimalPlaces))
        return false;
    // Only the sign is checked against the range here. With a minimum of 10, typing 50 passes
    // through 5, so the size is left to CheckValue.
    if (raw.startsWith(QLatin1Char('-')) && m_maxValue != m_minValue && m_minValue >= 0)
        return false;
    if (m_maxLength > 0 && raw.size() > m_maxLength)
        return false;
    return true;
}

double TCurrencyEdit::CheckValue(double v) const
{
    // Equal limits mean no limit. The limits are set one at a time and may be reversed for a
    // while, and std::clamp needs the lower one first.
    if (m_maxValue != m_minValue)
        v = std::clamp(v, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
    return v;
}

double TCurrencyEdit::Value() const
{
    return m_editing ? CheckValue(TextToValue(text())) : m_value;
}

void TCurrencyEdit::setValue(double value)
{
    m_value = CheckValue(value);
    ShowValue();
}

void TCurrencyEdit::KeepTyped()
{
    // A setting changed while the operator types must not put back the value from before.
    if (m_editing)
        m_value = CheckValue(TextToValue(text()));
}

void TCurrencyEdit::setDisplayFormat(const QString& format)
{
    KeepTyped();
    m_displayFormat = format;
    ShowValue();
}

void TCurrencyEdit::setDecimalPlaces(int places)
{
    KeepTyped();
    m_decimalPlaces = std::clamp(places, 0, 15);
    ShowValue();
}

void TCurrencyEdit::setMinValue(double v)
{
    KeepTyped();
    m_minValue = v;
    // Goes through setValue so that the present value is clamped to the new range and shown again.
    setValue(m_value);
}

void TCurrencyEdit::setMaxValue(double v)
{
    KeepTyped();
    m_maxValue = v;
    setValue(m_value);
}

void TCurrencyEdit::setMaxLength(int length)
{
    // The formatted text may be longer than what can be typed ("9,999" for four digits), so the
    // limit is checked on the typed characters, not by the line edit.
    m_maxLength = length < 0 ? 0 : length;
}

QString TCurrencyEdit::EffectiveDisplayFormat() const
{
    if (!m_displayFormat.isEmpty())
        return m_displayFormat;
    return m_decimalPlaces > 0 ? QStringLiteral(",0.") + QString(m_decimalPlaces, QLatin1Char('0'))
                               : QStringLiteral(",0");
}

QString TCurrencyEdit::EditText(double v) const
{
    QString fmt = m_formatOnEditing ? QStringLiteral(",0") : QStringLiteral("0");
    if (m_decimalPlaces > 0)
        fmt += QLatin1Char('.') + QString(m_decimalPlaces, QLatin1Char('#'));
    return FormatFloat(fmt, v);
}

void TCurrencyEdit::ShowValue()
{
    setText(m_editing ? EditText(m_value) : FormatFloat(EffectiveDisplayFormat(), m_value));
}

void TCurrencyEdit::Regroup()
{
    if (m_regrouping)
        return;
    m_regrouping = true;
    const QString old = text();
    // Keep the caret after the same number of typed characters.
    int typedBeforeCaret = 0;
    for (int i = 0; i < cursorPosition() && i < old.size(); ++i)
        if (old[i] != QLatin1Char(','))
            ++typedBeforeCaret;
    QString raw = old;
    raw.remove(QLatin1Char(','));
    // The sign must not count as a digit, or "-123" would become "-,123".
    const bool negative = raw.startsWith(QLatin1Char('-'));
    if (negative)
        raw.remove(0, 1);
    const qsizetype dot = raw.indexOf(QLatin1Char('.'));
    QString whole = dot >= 0 ? raw.left(dot) : raw;
    const QString rest = dot >= 0 ? raw.mid(dot) : QString();
    // Working from the right keeps the remaining positions valid: "1234567" gets commas at 4 and
    // then at 1, giving "1,234,567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    const QString grouped = (negative ? QStringLiteral("-") : QString()) + whole + rest;
    // setText moves the caret to the end and clears the undo history, so unchanged text is left
    // alone.
    if (grouped != old) {
        setText(grouped);
        int pos = 0, seen = 0;
        // Typing 5 after "1,234" gives "1,2345" with five typed characters before the caret; in
        // "12,345" the fifth ends at position 6.
        while (pos < grouped.size() && seen < typedBeforeCaret) {
            if (grouped[pos] != QLatin1Char(','))
                ++seen;
            ++pos;
        }
        setCursorPosition(pos);
    }
    m_regrouping = false;
}

void TCurrencyEdit::focusInEvent(QFocusEvent* event)
{
    if (!m_editing && !isReadOnly()) {
        m_editing = true;
        ShowValue();
        selectAll();
    }
    TCustomEdit::focusInEvent(event);
}

void TCurrencyEdit::focusOutEvent(QFocusEvent* event)
{
    if (m_editing) {
        // Parsed before the flag is cleared and ShowValue replaces the typed text with the
        // formatted one.
        m_value = CheckValue(TextToValue(text()));
        m_editing = false;
        ShowValue();
    }
    TCustomEdit::focusOutEvent(event);
}

#pragma once
// The numeric edit: a value shown through a display format (",0.00;-,0.00") while the edit
// is not focused, and typed as a plain number while it is. The value stays within MinValue
// and MaxValue whenever the two differ; MaxLength limits the typed characters (digits, sign
// and decimal point; the thousands separators do not count).

#include "StdCtrls.h"

class TCurrencyEdit : public TCustomEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE setValue)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
    Q_PROPERTY(int DecimalPlaces READ DecimalPlaces WRITE setDecimalPlaces)
    Q_PROPERTY(double MinValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(bool FormatOnEditing READ FormatOnEditing WRITE setFormatOnEditing)
public:
    explicit TCurrencyEdit(QWidget* parent = nullptr);

    // While the operator types, the value is what the text says (kept within the limits).
    double Value() const;
    void setValue(double value);
    QString DisplayFormat() const { return m_displayFormat; }
    void setDisplayFormat(const QString& format);
    int DecimalPlaces() const { return m_decimalPlaces; }
    void setDecimalPlaces(int places);
    double MinValue() const { return m_minValue; }
    void setMinValue(double v);
    double MaxValue() const { return m_maxValue; }
    void setMaxValue(double v);
    // Thousands separators appear while typing.
    bool FormatOnEditing() const { return m_formatOnEditing; }
    void setFormatOnEditing(bool on) { m_formatOnEditing = on; }
    void setMaxLength(int length) override;

    // The value the given text stands for: separators ignored, anything unreadable is 0.
    static double TextToValue(const QString& text);
    bool Editing() const { return m_editing; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class CurrencyValidator;
    double CheckValue(double v) const;
    void KeepTyped();
    QString EffectiveDisplayFormat() const;
    QString EditText(double v) const;
    void ShowValue();
    void Regroup();
    bool AcceptsTyped(const QString& text) const;

    double m_value = 0;
    QString m_displayFormat;
    int m_decimalPlaces = 2;
    double m_minValue = 0;
    double m_maxValue = 0;
    bool m_formatOnEditing = false;
    bool m_editing = false;
    bool m_regrouping = false;
};

#pragma once
// The host's combo boxes. TkvCustomComboBox adds a value text and a read-only state to the
// platform combo; TkvComboBoxValue is a drop-down list whose display items run parallel to
// a list of codes: its value is the chosen item's code.

#include "ComboBox.h"
#include "Classes.h"

class TkvCustomComboBox : public TCustomComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    explicit TkvCustomComboBox(QWidget* parent = nullptr);

    // The value text; the base keeps it as given, derived pickers map it onto their items.
    virtual QString Value() const { return m_value; }
    virtual void SetValue(const QString& value);

    // A read-only box shows its choice but takes no input (mouse, keys, paste).
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

protected:
    // For the list-style boxes: built in that style from the start.
    TkvCustomComboBox(QWidget* parent, TComboBoxStyle initialStyle);
    bool FilterMessage(TMessage& msg) override;

private:
    QString m_value;
    bool m_readOnly = false;
};

class TkvComboBoxValue : public TkvCustomComboBox {
    Q_OBJECT

public:
    explicit TkvComboBoxValue(QWidget* parent = nullptr);

    // The codes, parallel to Items.
    TStrings& Values() { return m_values; }
    const TStrings& Values() const { return m_values; }

    void AddItemValue(const QString& text, const QString& value);

    // The chosen item's code ("" when none or when the code list is shorter).
    QString Value() const override;
    // Chooses the item with that code (none when absent). A change of the chosen item is
    // reported through OnChange, as an operator's choice is.
    void SetValue(const QString& value) override;
    // Chooses the item with that display text, reported like SetValue.
    void SetChoiceText(const QString& text);
    // Text (the property) chooses by display text too, reported like SetValue.
    void SetText(const QString& text) override { SetChoiceText(text); }

    // After both lists were replaced: shows the new items; keepValue chooses again the item
    // of the code last chosen (when it is still there), else nothing is chosen. Reports no
    // change. The code last chosen follows every way of choosing: by value, by text, by
    // ItemIndex, and the operator's choice.
    void RefreshList(bool keepValue);

    void Clear() override; // items, codes and the choice

private:
    void choose(int index);
    TStringList m_values;
    QString m_lastCode; // the code of the last choice, for RefreshList
};

#include "kvComboBox.h"

TkvCustomComboBox::TkvCustomComboBox(QWidget* parent) : TCustomComboBox(parent) {}

TkvCustomComboBox::TkvCustomComboBox(QWidget* parent, TComboBoxStyle initialStyle)
    : TCustomComboBox(parent, initialStyle)
{
}

void TkvCustomComboBox::SetValue(const QString& value) { m_value = value; }

void TkvCustomComboBox::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // The messages are filtered by the flag whatever the style; an edit (an editable style,
    // now or later) is read-only as well, so nothing changes its text behind the filter.
    SetEditReadOnly(readOnly);
    update();
}

bool TkvCustomComboBox::FilterMessage(TMessage& msg)
{
    if (m_readOnly) {
        switch (msg.Msg) {
        case kvmsg::WM_LBUTTONDOWN:
        case kvmsg::WM_LBUTTONDBLCLK:
        case kvmsg::WM_CHAR:
        case kvmsg::WM_PASTE:
        case kvmsg::WM_CUT:
        case kvmsg::WM_MOUSEWHEEL:
            return false;
        case kvmsg::WM_KEYDOWN:
        case kvmsg::WM_SYSKEYDOWN:
            // Tab still moves on; everything else would change the choice.
            return msg.WParam == vk::VK_TAB;
        default:
            break;
        }
    }
    return TCustomComboBox::FilterMessage(msg);
}

TkvComboBoxValue::TkvComboBoxValue(QWidget* parent) : TkvCustomComboBox(parent, csDropDownList)
{
    // Every choice passes here (code, text, ItemIndex, the operator); replacing the lists
    // changes the row silently, so the code chosen before stays remembered for RefreshList.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_lastCode = index >= 0 && index < m_values.Count() ? m_values[index] : QString();
    });
}

void TkvComboBoxValue::AddItemValue(const QString& text, const QString& value)
{
    // Adding an item chooses nothing (the list widget would choose the first one).
    const int before = ItemIndex();
    m_values.Add(value);
    Items().Add(text);
    if (ItemIndex() != before)
        SetItemIndex(before);
}

QString TkvComboBoxValue::Value() const
{
    const int i = ItemIndex();
    return i >= 0 && i < m_values.Count() ? m_values[i] : QString();
}

void TkvComboBoxValue::choose(int index)
{
    if (index == ItemIndex())
        return;
    SetItemIndex(index);
    Change();
}

void TkvComboBoxValue::SetValue(const QString& value)
{
    int found = -1;
    for (int i = 0; i < m_values.Count() && i < Items().Count(); ++i)
        if (m_values[i] == value) {
            found = i;
            break;
        }
    choose(found);
}

void TkvComboBoxValue::SetChoiceText(const QString& text)
{
    int found = -1;
    for (int i = 0; i < Items().Count(); ++i)
        if (Items()[i] == text) {
            found = i;
            break;
        }
    choose(found);
}

void TkvComboBoxValue::RefreshList(bool keepValue)
{
    int index = -1;
    if (keepValue && !m_lastCode.isEmpty())
        for (int i = 0; i < m_values.Count() && i < Items().Count(); ++i)
            if (m_values[i] == m_lastCode) {
                index = i;
                break;
            }
    SetItemIndex(index);
    m_lastCode = Value();
}

void TkvComboBoxValue::Clear()
{
    m_lastCode.clear();
    m_values.Clear();
    TkvCustomComboBox::Clear();
}

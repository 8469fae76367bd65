#include "ruZevUtils.h"

#include "DateUtils.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

QString kvDateToStr(TDateTime dt) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), dt); }

QString kvTimeToStr(TDateTime dt) { return FormatDateTime(QStringLiteral("hh:nn:ss"), dt); }

TDateTime kvStrToDateTime(const QString& text, TDateTime defaultValue)
{
    const QString t = text.trimmed();
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    if (const auto m = timeOnly.match(t); m.hasMatch()) {
        const int h = m.captured(1).toInt(), n = m.captured(2).toInt(), s = m.captured(3).toInt();
        if (h < 24 && n < 60 && s < 60)
            return EncodeTime(h, n, s);
        return defaultValue;
    }
    static const QRegularExpression dateForm(
        QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2}([ T]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?Z?)?|\\d{8})$"));
    if (!dateForm.match(t).hasMatch())
        return defaultValue;
    TDateTime out = 0;
    if (!TryStrToDateTime(t, out))
        return defaultValue;
    return out;
}

TDateTime kvVarToDateTime(const Variant& v)
{
    if (v.IsNullOrEmpty())
        return 0;
    if (v.IsDate() || v.IsNumeric())
        return v.ToDouble();
    if (v.IsString())
        return kvStrToDateTime(v.ToString(), 0);
    return 0;
}

QStringList StrToArray(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return {text};
    return text.split(separator, Qt::KeepEmptyParts);
}

bool isNumeric(const QString& text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int VarCompareValue(const Variant& a, const Variant& b)
{
    if (a == b)
        return 0;
    return Variant::Compare(a, b) < 0 ? -1 : 1;
}

int TVariantList::Add(const Variant& v)
{
    const int index = int(m_items.size());
    m_items.append(v);
    if (!m_first.contains(v)) // an earlier equal value keeps its index
        m_first.insert(v, index);
    return index;
}

const Variant& TVariantList::Get(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw std::out_of_range("TVariantList index out of bounds");
    return m_items[index];
}

int TVariantList::IndexOf(const Variant& v) const { return m_first.value(v, -1); }

void TVariantList::Delete(int index)
{
    if (index < 0 || index >= m_items.size())
        throw std::out_of_range("TVariantList index out of bounds");
    const Variant removed = m_items[index];
    m_items.removeAt(index);
    // Indexes behind the removed item move down by one; the removed value's entry moves to
    // its next occurrence, if any. Delete already costs a shift of the list, so this pass
    // keeps its order.
    for (auto it = m_first.begin(); it != m_first.end();) {
        if (it.value() == index) {
            it = m_first.erase(it);
            continue;
        }
        if (it.value() > index)
            --it.value();
        ++it;
    }
    for (int i = index; i < m_items.size(); ++i) {
        if (m_items[i] == removed) {
            m_first.insert(removed, i);
            break;
        }
    }
}

void TVariantList::Clear()
{
    m_items.clear();
    m_first.clear();
}

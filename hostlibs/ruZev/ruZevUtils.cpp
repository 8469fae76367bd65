#include "ruZevUtils.h"

#include "DateUtils.h"
#include "FormatFloat.h"

#include <QRegularExpression>
#include <algorithm>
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

namespace {
// A text against a number or a date, as the operator would compare them: the text read as
// that kind. Empty when it does not read so.
Variant ReadAsKindOf(const Variant& text, const Variant& other)
{
    const QString t = text.ToString().trimmed();
    if (other.IsNumeric()) {
        double d = 0;
        if (TryStrToFloat(t, d))
            return Variant(d);
    } else if (other.IsDate()) {
        const TDateTime d = kvStrToDateTime(t, std::nan(""));
        if (!std::isnan(d))
            return Variant::FromDate(d);
    }
    return Variant();
}
} // namespace

int VarCompareValue(const Variant& a, const Variant& b)
{
    if (a.IsArray() && b.IsArray()) {
        const int n = std::min(a.ArrayCount(), b.ArrayCount());
        for (int i = 0; i < n; ++i)
            if (const int c = VarCompareValue(a[i], b[i]))
                return c;
        return a.ArrayCount() == b.ArrayCount() ? 0 : (a.ArrayCount() < b.ArrayCount() ? -1 : 1);
    }
    if (a.IsString() && (b.IsNumeric() || b.IsDate())) {
        const Variant read = ReadAsKindOf(a, b);
        if (!read.IsEmpty())
            return Variant::Compare(read, b);
    } else if (b.IsString() && (a.IsNumeric() || a.IsDate())) {
        const Variant read = ReadAsKindOf(b, a);
        if (!read.IsEmpty())
            return Variant::Compare(a, read);
    }
    return Variant::Compare(a, b);
}

int TVariantList::Add(const Variant& v)
{
    const int slot = int(m_slots.size());
    m_slots.push_back(v);
    m_alive.push_back(1);
    // The new Fenwick node k covers (k - lowbit(k), k]: itself plus the live items before it
    // in that range.
    const int k = slot + 1;
    const int low = k & -k;
    m_bit.push_back(1 + indexOf(slot) - indexOf(k - low));
    m_where[v].append(slot);
    return m_count++;
}

int TVariantList::indexOf(int slot) const
{
    int sum = 0;
    for (int k = slot; k > 0; k -= k & -k)
        sum += m_bit[size_t(k - 1)];
    return sum;
}

void TVariantList::bitAdd(int slot, int delta)
{
    for (int k = slot + 1; k <= int(m_bit.size()); k += k & -k)
        m_bit[size_t(k - 1)] += delta;
}

int TVariantList::slotOf(int index) const
{
    // Descend the tree for the smallest slot with index + 1 live items up to it.
    int pos = 0;
    int remaining = index + 1;
    int step = 1;
    while (step * 2 <= int(m_bit.size()))
        step *= 2;
    for (; step > 0; step /= 2) {
        const int next = pos + step;
        if (next <= int(m_bit.size()) && m_bit[size_t(next - 1)] < remaining) {
            pos = next;
            remaining -= m_bit[size_t(next - 1)];
        }
    }
    return pos; // 0-based slot
}

const Variant& TVariantList::Get(int index) const
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("TVariantList index out of bounds");
    return m_slots[size_t(slotOf(index))];
}

int TVariantList::IndexOf(const Variant& v) const
{
    const auto it = m_where.constFind(v);
    if (it == m_where.constEnd() || it->isEmpty())
        return -1;
    return indexOf(it->first());
}

void TVariantList::Delete(int index)
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("TVariantList index out of bounds");
    const int slot = slotOf(index);
    const auto it = m_where.find(m_slots[size_t(slot)]);
    if (it != m_where.end()) {
        it->removeOne(slot);
        if (it->isEmpty())
            m_where.erase(it);
    }
    m_alive[size_t(slot)] = 0;
    m_slots[size_t(slot)] = Variant();
    bitAdd(slot, -1);
    --m_count;
    // Deleted slots are dropped once they outnumber the live ones.
    const int dead = int(m_slots.size()) - m_count;
    if (dead > 64 && dead > m_count)
        compact();
}

void TVariantList::compact()
{
    std::vector<Variant> live;
    live.reserve(size_t(m_count));
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_alive[i])
            live.push_back(std::move(m_slots[i]));
    Clear();
    for (const Variant& v : live)
        Add(v);
}

void TVariantList::Clear()
{
    m_slots.clear();
    m_alive.clear();
    m_bit.clear();
    m_where.clear();
    m_count = 0;
}

QList<Variant> TVariantList::Items() const
{
    QList<Variant> out;
    out.reserve(m_count);
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_alive[i])
            out.append(m_slots[i]);
    return out;
}

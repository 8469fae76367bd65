/*
 * Converts dates and texts, compares Variants of mixed kinds, keeps an ordered Variant list with
 * lookup by value, and shifts a date by a step from a settings file. In the list, values sit in
 * slots in the order they were added, and a deletion only marks its slot dead. A tree of live
 * counts turns an index into a slot and back, while a hash table finds a slot by value. The slot
 * arrays, the tree, the table and m_count describe the same items, so a change to one has to be
 * carried into the others.
 */
#include "ruZevUtils.h"

#include "DateUtils.h"
#include "FormatFloat.h"
#include "kvIniFile.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <stdexcept>

QString kvDateToStr(TDateTime dt) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), dt); }

// Minutes are nn, because mm means the month, as in kvDateToStr.
QString kvTimeToStr(TDateTime dt) { return FormatDateTime(QStringLiteral("hh:nn:ss"), dt); }

TDateTime kvStrToDateTime(const QString& text, TDateTime defaultValue)
{
    const QString t = text.trimmed();
    // A missing seconds part reads as 0, so "7:05" becomes EncodeTime(7, 5, 0). "24:00" fits the
    // pattern but fails the range test and gives the default.
    static const QRegularExpression timeOnly(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
    if (const auto m = timeOnly.match(t); m.hasMatch()) {
        const int h = m.captured(1).toInt(), n = m.captured(2).toInt(), s = m.captured(3).toInt();
        if (h < 24 && n < 60 && s < 60)
            return EncodeTime(h, n, s);
        return defaultValue;
    }
    // The shape is tested before parsing, so a form outside this pattern gives the default
    // whatever TryStrToDateTime would make of it. One-digit months and days pass, as do eight bare
    // digits such as 20240131; whether such a day exists is left to the parser.
    static const QRegularExpression dateForm(
        QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2}([ T]\\d{1,2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?Z?)?|\\d{8})$"));
    if (!dateForm.match(t).hasMatch())
        return defaultValue;
    TDateTime out = 0;
    if (!TryStrToDateTime(t, out))
        return defaultValue;
    return out;
}

// Null, an unreadable text and an unsupported kind all give 0, the same result as a stored date of
// 0.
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
    // Splitting an empty text would give one empty part; here it gives none. Empty parts within a
    // text are kept, so "a,,b" split at "," has three.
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
    // Just the characters 0 to 9 count, so "-5", "1.5" and " 7" are not numeric here.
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
        // NaN marks failure because a date that was read could be 0 or another ordinary number.
        const TDateTime d = kvStrToDateTime(t, std::nan(""));
        if (!std::isnan(d))
            return Variant::FromDate(d);
    }
    return Variant();
}
} // namespace

// Arrays compare item by item and the first difference decides; if one runs out first, it sorts
// lower, so {1, 2} is below {1, 2, 0}. A text beside a number is read as a number, so "10" is
// above 9. A text that cannot be read that way goes to Variant::Compare unchanged.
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

// Equal values may be added again, each with its own table entry. Both append and tableInsert read
// m_count without the new item, so it rises last; its old value is the new item's index.
int TVariantList::Add(const Variant& v)
{
    const int slot = append(v, v.Hash());
    tableInsert(slot);
    return m_count++;
}

bool TVariantList::AddIfAbsent(const Variant& v)
{
    const size_t hash = v.Hash();
    // Growing must come before the probe, as it would move the place the probe finds. It also
    // keeps empty entries in the table, without which the loop could not end.
    if ((m_used + 1) * 2 > m_table.size())
        tableGrow(size_t(m_count) + 1);
    // One probe finds an equal value or the place for the new one.
    const size_t mask = m_table.size() - 1;
    const quint32 tag = quint32(hash >> 32);
    size_t free = m_table.size();
    size_t i = hash & mask;
    for (; m_table[i].slot != 0; i = (i + 1) & mask) {
        const Entry& e = m_table[i];
        // The first deleted entry is remembered for reuse, but the probe continues, since an equal
        // value may lie beyond it.
        if (e.slot < 0) {
            if (free == m_table.size())
                free = i;
            continue;
        }
        // Variants are compared only when the full hashes agree, so equal values must have equal
        // hashes.
        if (e.tag == tag && m_hashes[size_t(e.slot - 1)] == hash && m_slots[size_t(e.slot - 1)] == v)
            return false;
    }
    // A reused deleted entry is already counted in m_used; an empty one is not.
    if (free == m_table.size()) {
        free = i;
        ++m_used;
    }
    const int slot = append(v, hash);
    m_table[free] = {slot + 1, tag};
    ++m_count;
    return true;
}

void TVariantList::AddAllIfAbsent(const std::vector<Variant>& values)
{
    // The test is on slots, not m_count: a list whose items were all deleted may still hold dead
    // slots, and then takes the one-by-one path.
    if (!m_slots.empty()) {
        Reserve(m_count + int(values.size()));
        for (const Variant& v : values)
            AddIfAbsent(v);
        return;
    }
    const size_t n = values.size();
    if (n == 0)
        return;
    m_slots = values;
    m_alive.assign(n, 1);
    m_hashes.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_hashes[i] = m_slots[i].Hash();
    size_t capacity = 16;
    while (capacity < n * 2 + 2)
        capacity *= 2;
    m_table.assign(capacity, Entry());
    m_used = 0;
    const size_t mask = capacity - 1;
    // Insert in the order of the table positions (a counting sort on their top bits), so the
    // table fills from front to back instead of at random.
    int shift = 0;
    // With 5000 values the capacity is 16384, the first power of two to reach 10002; shift becomes
    // 2, giving 4096 buckets of four neighbouring positions.
    while ((capacity >> shift) > 4096)
        ++shift;
    std::vector<int> start((capacity >> shift) + 1, 0);
    for (size_t i = 0; i < n; ++i)
        ++start[((m_hashes[i] & mask) >> shift) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[size_t(start[(m_hashes[i] & mask) >> shift]++)] = int(i);
    bool duplicates = false;
    for (int slot : order) {
        const size_t hash = m_hashes[size_t(slot)];
        const quint32 tag = quint32(hash >> 32);
        size_t i = hash & mask;
        bool placed = true;
        for (; m_table[i].slot != 0; i = (i + 1) & mask) {
            // The table is fresh, so no deleted mark can occur here and other is a valid slot.
            Entry& e = m_table[i];
            const int other = e.slot - 1;
            if (e.tag == tag && m_hashes[size_t(other)] == hash && m_slots[size_t(other)] == m_slots[size_t(slot)]) {
                // Equal values: the first in the given order stays.
                const int dropped = std::max(other, slot);
                e.slot = std::min(other, slot) + 1;
                m_alive[size_t(dropped)] = 0;
                duplicates = true;
                placed = false;
                break;
            }
        }
        if (placed) {
            m_table[i] = {slot + 1, tag};
            ++m_used;
        }
    }
    m_count = int(n);
    // A dropped duplicate leaves a dead slot, as a deletion does: {a, b, a} keeps three slots and
    // a count of two.
    if (duplicates) {
        for (size_t i = 0; i < n; ++i)
            if (!m_alive[i]) {
                m_slots[i] = Variant();
                --m_count;
            }
    }
    rebuildBits();
}

void TVariantList::rebuildBits()
{
    // The Fenwick tree of the live flags, built in one pass.
    const size_t n = m_alive.size();
    m_bit.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        m_bit[i] += m_alive[i];
    // Node k adds its sum to the next node that covers it, k plus its lowest set bit: 6 goes to 8.
    // Rising order means a node is complete before it is passed on.
    for (size_t k = 1; k <= n; ++k) {
        const size_t parent = k + (k & (~k + 1));
        if (parent <= n)
            m_bit[parent - 1] += m_bit[k - 1];
    }
}

int TVariantList::append(const Variant& v, size_t hash)
{
    const int slot = int(m_slots.size());
    m_slots.push_back(v);
    m_alive.push_back(1);
    m_hashes.push_back(hash);
    // The new Fenwick node k covers (k - lowbit(k), k]: itself plus the live items before it
    // in that range (all of them while nothing was deleted).
    const int k = slot + 1;
    // Slot 5 is node 6 with low 2, covering slots 4 and 5: it holds 2, or 1 when slot 4 is dead.
    // m_count must not include the new item yet, because its equality with slot shows that nothing
    // is dead.
    const int low = k & -k;
    m_bit.push_back(m_count == slot ? low : 1 + indexOf(slot) - indexOf(k - low));
    return slot;
}

// Rebuilds the table from the stored hashes with live slots only, so deleted marks vanish and
// m_used restarts at the live count. The capacity stays a power of two, as the mask requires.
void TVariantList::tableGrow(size_t live)
{
    size_t capacity = 16;
    while (capacity < live * 2 + 2)
        capacity *= 2;
    m_table.assign(capacity, Entry());
    m_used = 0;
    const size_t mask = capacity - 1;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!m_alive[slot])
            continue;
        size_t i = m_hashes[slot] & mask;
        while (m_table[i].slot != 0)
            i = (i + 1) & mask;
        m_table[i] = {int(slot) + 1, quint32(m_hashes[slot] >> 32)};
        ++m_used;
    }
}

void TVariantList::tableInsert(int slot)
{
    // At most half full, deleted entries counted.
    if ((m_used + 1) * 2 > m_table.size()) {
        tableGrow(size_t(m_count) + 1);
        // tableGrow placed every live slot, this one included.
        return;
    }
    const size_t mask = m_table.size() - 1;
    const size_t hash = m_hashes[size_t(slot)];
    size_t i = hash & mask;
    // Stops at an empty or a deleted entry; equal values are not looked for.
    while (m_table[i].slot > 0)
        i = (i + 1) & mask;
    if (m_table[i].slot == 0)
        ++m_used;
    m_table[i] = {slot + 1, quint32(hash >> 32)};
}

int TVariantList::firstSlotOf(const Variant& v, size_t hash) const
{
    if (m_table.empty())
        return -1;
    const size_t mask = m_table.size() - 1;
    const quint32 tag = quint32(hash >> 32);
    int best = -1;
    // The probe runs on after a match, because a later duplicate may have reused a deleted entry
    // nearer the start. The lowest slot is the first in list order.
    for (size_t i = hash & mask; m_table[i].slot != 0; i = (i + 1) & mask) {
        const Entry& e = m_table[i];
        if (e.slot < 0 || e.tag != tag)
            continue;
        const int slot = e.slot - 1;
        if (m_hashes[size_t(slot)] == hash && (best < 0 || slot < best) && m_slots[size_t(slot)] == v)
            best = slot;
    }
    return best;
}

// Counts the live items before the slot, which is a live slot's list index. Slot 6 adds node 6
// (slots 4 and 5) and node 4 (slots 0 to 3).
int TVariantList::indexOf(int slot) const
{
    int sum = 0;
    for (int k = slot; k > 0; k -= k & -k)
        sum += m_bit[size_t(k - 1)];
    return sum;
}

void TVariantList::bitAdd(int slot, int delta)
{
    // Visits the nodes that cover the slot: with eight slots, slot 4 changes nodes 5, 6 and 8.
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
    // With live flags 1, 0, 1, 1 the nodes hold 1, 1, 1, 3. For index 1, two live items are
    // sought: node 4 is not below 2, node 2 is, so pos becomes 2 with 1 remaining; node 3 is not
    // below 1, and slot 2 is the answer.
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
    // The reference points into m_slots, so adding, deleting or clearing may invalidate it or
    // change its value.
    return m_slots[size_t(slotOf(index))];
}

int TVariantList::IndexOf(const Variant& v) const
{
    const int slot = firstSlotOf(v, v.Hash());
    return slot < 0 ? -1 : indexOf(slot);
}

void TVariantList::Delete(int index)
{
    if (index < 0 || index >= m_count)
        throw std::out_of_range("TVariantList index out of bounds");
    const int slot = slotOf(index);
    const size_t mask = m_table.size() - 1;
    // The entry is matched by slot number, so an equal value's entry stays. It becomes -1, not 0,
    // because an empty entry would end later probes early and hide values behind it.
    for (size_t i = m_hashes[size_t(slot)] & mask; m_table[i].slot != 0; i = (i + 1) & mask)
        if (m_table[i].slot == slot + 1) {
            m_table[i].slot = -1;
            break;
        }
    m_alive[size_t(slot)] = 0;
    m_slots[size_t(slot)] = Variant();
    bitAdd(slot, -1);
    --m_count;
    // Deleted slots are dropped once they outnumber the live ones.
    const int dead = int(m_slots.size()) - m_count;
    // Of 200 items, the 101st deletion leaves 99 live and compacts; a small list waits for 65 dead
    // slots.
    if (dead > 64 && dead > m_count)
        compact();
}

void TVariantList::compact()
{
    // Live values are moved out before Clear and added back in order, so indexes stay the same
    // while slot numbers change.
    std::vector<Variant> live;
    live.reserve(size_t(m_count));
    for (size_t i = 0; i < m_slots.size(); ++i)
        if (m_alive[i])
            live.push_back(std::move(m_slots[i]));
    Clear();
    for (const Variant& v : live)
        Add(v);
}

void TVariantList::Reserve(int count)
{
    // The count is the wanted total, not the number to add.
    if (count <= int(m_slots.size()))
        return;
    m_slots.reserve(size_t(count));
    m_alive.reserve(size_t(count));
    m_bit.reserve(size_t(count));
    m_hashes.reserve(size_t(count));
    if (size_t(count) * 2 + 2 > m_table.size())
        tableGrow(size_t(count));
}

void TVariantList::Clear()
{
    m_slots.clear();
    m_alive.clear();
    m_bit.clear();
    m_hashes.clear();
    m_table.clear();
    m_used = 0;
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

namespace {
// A step beyond ten years either way is a slip of the keyboard (a date typed into the field,
// a stray digit), not a business date; it is ignored like an unreadable one.
constexpr int MaxAccountDateStep = 3660;

bool IsShowableDay(TDateTime day)
{
    return std::isfinite(day) && day >= EncodeDate(1, 1, 1) && day <= EncodeDate(9999, 12, 31);
}
} // namespace

TDateTime kvAccountDate(const QString& iniFileName, TDateTime databaseDate)
{
    int step = 0;
    // The step stays 0 when the setting is missing or no integer. One beyond the limit is dropped,
    // not clipped: 3660 counts, 3661 becomes 0.
    ReadIniValue(iniFileName, QStringLiteral("SysInfo"), QStringLiteral("AccountDateStep"), step);
    if (step < -MaxAccountDateStep || step > MaxAccountDateStep)
        step = 0;
    // The time of day is cut off: 45000.75 with a step of 2 gives 45002.
    const TDateTime day = std::trunc(databaseDate + step);
    // Past the last day a date can show (or before the first), every date field would fail.
    return IsShowableDay(day) ? day : TDateTime(std::trunc(databaseDate));
}

#pragma once
// Small utilities of the host's control library: conditional values, date texts, text
// splitting, Variant comparison, the Variant list and pointer-list sorting.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

#include "Variant.h"

// The first value when the condition holds, else the second.
inline Variant IIF(bool condition, const Variant& whenTrue, const Variant& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

// Date texts as the business methods take them: "yyyy-mm-dd" and "hh:nn:ss".
QString kvDateToStr(TDateTime dt);
QString kvTimeToStr(TDateTime dt);
// Reads "yyyy-mm-dd" (optionally with " hh:nn[:ss]" or "Thh:nn:ss"), the eight-digit
// "yyyymmdd" of the list query and a bare "hh:nn[:ss]"; anything else gives the default.
TDateTime kvStrToDateTime(const QString& text, TDateTime defaultValue);
// Dates and numbers as they are, texts read as above; Null, Unassigned or unreadable: 0.
TDateTime kvVarToDateTime(const Variant& v);

// The account date: the database day moved by "AccountDateStep" of section "SysInfo" in the
// ini file iniFileName. A step beyond ten years either way (3660 days), one that is not a whole
// number, or one that leads past the dates a form can show counts as 0. The host and its
// plug-ins both take their default business date from here.
TDateTime kvAccountDate(const QString& iniFileName, TDateTime databaseDate);

// The parts of text between separators, in order ("" gives no part; "a,,b" gives three).
QStringList StrToArray(const QString& text, const QString& separator);
// True for a non-empty text of the digits 0-9 only.
bool isNumeric(const QString& text);
// 0 when equal, else -1 or 1, in the order of Variant::Compare, with one addition: a text
// against a number or a date is read as that kind (" 1.50 " equals 1.5, "2024-03-01" that
// day) and compared by value; a text that does not read so compares as Variant::Compare
// says (after every number and date). Arrays element by element, by the same rule.
int VarCompareValue(const Variant& a, const Variant& b);

// A list of Variants whose IndexOf, Get and Delete stay fast on long lists, so that working
// through each of many selected keys stays close to linear overall: values are found through
// a hash, and positions are counted over the live slots (deleted slots are skipped until the
// list compacts itself).
class TVariantList {
public:
    int Add(const Variant& v);           // the new item's index
    // Adds the value unless an equal one is in the list (one look-up); true when it added.
    bool AddIfAbsent(const Variant& v);
    // Adds each value that is not yet in the list, in order (a select-all of many rows); an
    // empty list takes them in one pass that builds its look-up table in table order.
    void AddAllIfAbsent(const std::vector<Variant>& values);
    const Variant& Get(int index) const; // throws std::out_of_range
    int IndexOf(const Variant& v) const; // first index of an equal value, -1 when absent
    void Delete(int index);              // throws std::out_of_range
    void Clear();
    // Room for this many items in all, so that a long run of Add does not regrow the list.
    void Reserve(int count);
    int Count() const { return m_count; }
    QList<Variant> Items() const;        // a copy, in order

private:
    int slotOf(int index) const;   // the slot of the index-th live item
    int indexOf(int slot) const;   // live items before the slot
    void bitAdd(int slot, int delta);
    void compact();
    int append(const Variant& v, size_t hash);
    void tableInsert(int slot);
    void tableGrow(size_t live);
    void rebuildBits();
    int firstSlotOf(const Variant& v, size_t hash) const; // lowest live slot, -1 when none

    std::vector<Variant> m_slots;
    std::vector<char> m_alive;
    std::vector<int> m_bit;              // Fenwick tree of live flags, 1-based
    std::vector<size_t> m_hashes;        // each slot's hash, so probes seldom touch a value
    // Open addressing over the live slots: slot + 1 (0 empty, -1 a deleted entry) beside the
    // slot's hash bits, so a probe reads one flat table and compares values only on a match.
    struct Entry {
        int slot = 0;
        quint32 tag = 0;
    };
    std::vector<Entry> m_table;
    size_t m_used = 0;                   // entries that are not empty (live or deleted)
    int m_count = 0;
};

// Sorts a list by a compare function giving a negative, zero or positive result; items
// that compare equal keep their order.
template <class T, class Compare>
void doListSort(QList<T>& list, Compare compare)
{
    std::stable_sort(list.begin(), list.end(),
                     [&](const T& a, const T& b) { return compare(a, b) < 0; });
}
using TListSortCompare = int (*)(void* item1, void* item2);
inline void doListSort(QList<void*>& list, TListSortCompare compare)
{
    doListSort<void*, TListSortCompare>(list, compare);
}

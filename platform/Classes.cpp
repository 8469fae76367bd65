/*
 * Implements string lists in two layers: shared algorithms that reach the lines through virtual
 * storage calls, and a concrete list that keeps each string with an object pointer in one array. A
 * modification is bracketed by Changing and Changed, which either notify at once or, inside
 * BeginUpdate and EndUpdate, leave flags for the outermost EndUpdate to act on. Compound
 * operations open such an update with a scope object, so an exception still closes it. Index
 * checks come before the notification, so a rejected index leaves the concrete list unchanged and
 * its listeners undisturbed.
 */
#include "Classes.h"

#include <QSet>

#include <algorithm>

// ---- TStrings: notification ------------------------------------------------------------

void TStrings::BeginUpdate()
{
    ++m_updateCount;
}

void TStrings::EndUpdate()
{
    // An unmatched call is ignored, which keeps the counter from going below zero.
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0) {
        // Both flags are reset before OnChange runs. The count is already zero by then, so a
        // handler that edits the list starts with clean state and its own changes notify at once.
        m_changingSent = false;
        if (m_changedPending) {
            m_changedPending = false;
            if (OnChange)
                OnChange(Sender);
        }
    }
}

void TStrings::Changing()
{
    if (m_updateCount == 0) {
        if (OnChanging)
            OnChanging(Sender);
    } else if (!m_changingSent) {
        // Inside an update the listeners hear "about to change" once, before the first change.
        m_changingSent = true;
        if (OnChanging)
            OnChanging(Sender);
    }
}

void TStrings::Changed()
{
    if (m_updateCount == 0) {
        if (OnChange)
            OnChange(Sender);
    } else {
        // Only remembered here; however many changes an update holds, EndUpdate reports them as
        // one.
        m_changedPending = true;
    }
}

void TStrings::ListIndexError(int index)
{
    throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// ---- TStrings: storage defaults ----------------------------------------------------------

void TStrings::Put(int index, const QString& s)
{
    // A list without its own Put replaces the line, keeping its object.
    BeginUpdate();
    // The guard closes the update even when GetObject throws for a bad index; otherwise the count
    // would stay raised and OnChange would stay silent.
    struct Guard { TStrings* t; ~Guard() { t->EndUpdate(); } } g{this};
    // Read before Delete, because the pointer goes away with the line.
    void* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void* TStrings::GetObject(int index) const
{
    CheckIndex(index, Count());
    return nullptr;
}

void TStrings::PutObject(int index, void*)
{
    // A list without object storage still rejects a bad index, but drops the pointer.
    CheckIndex(index, Count());
}

void TStrings::InsertObject(int index, const QString& s, void* object)
{
    BeginUpdate();
    struct Guard { TStrings* t; ~Guard() { t->EndUpdate(); } } g{this};
    // The line must exist before PutObject can address it. The surrounding update merges the two
    // steps into one notification.
    Insert(index, s);
    PutObject(index, object);
}

// ---- TStrings: lines -------------------------------------------------------------------

int TStrings::Add(const QString& s)
{
    // The count before the insertion is the index the new last line will get.
    const int index = Count();
    Insert(index, s);
    return index;
}

int TStrings::AddObject(const QString& s, void* object)
{
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

namespace {
struct UpdateScope {
    TStrings& list;
    explicit UpdateScope(TStrings& l) : list(l) { list.BeginUpdate(); }
    ~UpdateScope() { list.EndUpdate(); }
};
} // namespace

void TStrings::AddStrings(const TStrings& other)
{
    UpdateScope scope(*this);
    // Taking the count once keeps a self-append finite: a list of "a", "b" becomes "a", "b", "a",
    // "b" instead of growing with every pass.
    const int n = other.Count(); // other may be this list
    for (int i = 0; i < n; ++i)
        AddObject(other.Get(i), other.GetObject(i));
}

void TStrings::AddStrings(const QStringList& lines)
{
    UpdateScope scope(*this);
    for (const QString& s : lines)
        Add(s);
}

void TStrings::Assign(const TStrings& other)
{
    // Without this test, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    UpdateScope scope(*this);
    Clear();
    AddStrings(other);
    Delimiter = other.Delimiter;
    QuoteChar = other.QuoteChar;
    NameValueSeparator = other.NameValueSeparator;
    StrictDelimiter = other.StrictDelimiter;
}

void TStrings::Assign(const QStringList& lines)
{
    UpdateScope scope(*this);
    Clear();
    AddStrings(lines);
}

void TStrings::Exchange(int a, int b)
{
    const int n = Count();
    CheckIndex(a, n);
    CheckIndex(b, n);
    if (a == b)
        return;
    UpdateScope scope(*this);
    // Line a is saved first because the next Put overwrites it. Text and object are written
    // separately, so each object travels with its text.
    const QString sa = Get(a);
    void* oa = GetObject(a);
    Put(a, Get(b));
    PutObject(a, GetObject(b));
    Put(b, sa);
    PutObject(b, oa);
}

void TStrings::Move(int from, int to)
{
    const int n = Count();
    CheckIndex(from, n);
    CheckIndex(to, n);
    if (from == to)
        return;
    UpdateScope scope(*this);
    const QString s = Get(from);
    void* o = GetObject(from);
    // The line leaves without its object, so that a list owning its objects keeps it.
    PutObject(from, nullptr);
    Delete(from);
    // After the deletion, "to" is the final position of the line, and since it was below the old
    // count it is at most the new one, which still allows an insertion. With a, b, c, d, Move(0,
    // 2) first leaves b, c, d and then gives b, c, a, d.
    InsertObject(to, s, o);
}

int TStrings::IndexOf(const QString& s) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (Get(i).compare(s, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfObject(const void* object) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

int TStrings::IndexOfName(const QString& name) const
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        const QString s = Get(i);
        const qsizetype p = s.indexOf(NameValueSeparator);
        // A line without a separator never matches, not even an empty name. Only the part before
        // the first separator is compared, so "a=b=c" has the name "a" and the value "b=c".
        if (p >= 0 && QStringView(s).left(p).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// ---- TStrings: Name=Value ------------------------------------------------------------

QString TStrings::Names(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(NameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStrings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStrings::SetValue(const QString& name, const QString& value)
{
    const int i = IndexOfName(name);
    // An empty value removes the first line with that name, and does nothing when there is none.
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + NameValueSeparator + value;
    if (i >= 0)
        Put(i, line);
    else
        Add(line);
}

QString TStrings::ValueFromIndex(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(NameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStrings::SetValueFromIndex(int index, const QString& value)
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(NameValueSeparator);
    // A line without a separator is taken whole as the name, so "a" given the value "1" becomes
    // "a=1". Unlike SetValue, an empty value does not delete the line: "a=1" becomes "a=".
    const QString name = p >= 0 ? s.left(p) : s;
    if (value.isEmpty() && p < 0)
        return;
    Put(index, name + NameValueSeparator + value);
}

// ---- TStrings: text forms -------------------------------------------------------------

QString TStrings::Text() const
{
    QString out;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        out += Get(i);
        out += u'\n';
    }
    return out;
}

void TStrings::SetText(const QString& text)
{
    UpdateScope scope(*this);
    Clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            // A CR followed by LF counts as one break, while two separate breaks enclose an empty
            // line: "a\r\n\nb" yields "a", "" and "b".
            Add(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Only text after the last break makes another line, so the final newline written by Text()
    // does not come back as an extra empty line.
    if (start < n)
        Add(text.mid(start));
}

namespace {
// NUL is left out of the blanks because the delimited forms treat it separately, as the end of
// unquoted text.
inline bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= u' '; }

QString quoted(const QString& s, QChar quote)
{
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        out += c;
        // Inner quotes are doubled so that the reader can tell them from the closing one: with the
        // quote character '"', a"b is written as "a""b".
        if (c == quote)
            out += quote;
    }
    out += quote;
    return out;
}
} // namespace

namespace {
QString writeDelimited(const TStrings& list, QChar delimiter, QChar quote, bool strict)
{
    const int n = list.Count();
    // A single empty line is written as a pair of quotes, since plain empty text would read back
    // as an empty list. Two empty lines need no quotes: the delimiter between them already shows
    // both.
    if (n == 1 && list.Get(0).isEmpty())
        return QString(quote) + quote;
    QString out;
    for (int i = 0; i < n; ++i) {
        const QString s = list.Get(i);
        bool needsQuotes = false;
        for (QChar c : s) {
            // NUL forces quotes even in strict mode, because SetDelimitedText stops at an unquoted
            // NUL but keeps one inside quotes.
            if (c.unicode() == 0 || c == quote || c == delimiter || (!strict && isBlank(c))) {
                needsQuotes = true;
                break;
            }
        }
        if (i)
            out += delimiter;
        out += needsQuotes ? quoted(s, quote) : s;
    }
    return out;
}
} // namespace

QString TStrings::DelimitedText() const
{
    return writeDelimited(*this, Delimiter, QuoteChar, StrictDelimiter);
}

void TStrings::SetDelimitedText(const QString& text)
{
    UpdateScope scope(*this);
    Clear();
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    const bool strict = StrictDelimiter;
    auto skipBlanks = [&] {
        if (!strict)
            while (p < end && isBlank(*p))
                ++p;
    };
    skipBlanks();
    // Each pass reads one item and then at most one delimiter. When not strict, blanks also
    // separate items, so with a comma as delimiter "a b,c" gives three items, while strict reading
    // gives "a b" and "c".
    while (p < end) {
        QString item;
        if (*p == QuoteChar) {
            // A quoted item runs to the closing quote; a doubled quote is one quote.
            ++p;
            // If the closing quote is missing, the item takes the rest of the text.
            while (p < end) {
                if (*p == QuoteChar) {
                    if (p + 1 < end && p[1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += *p++;
            }
        } else {
            // Unquoted: up to the delimiter, or (not strict) up to a blank.
            const QChar* start = p;
            while (p < end && *p != Delimiter && (strict || !isBlank(*p)) && p->unicode() != 0)
                ++p;
            item = QString(start, p - start);
            if (p < end && p->unicode() == 0)
                p = end; // a NUL ends the text, as it ends the platform's strings
        }
        Add(item);
        skipBlanks();
        if (p < end && *p == Delimiter) {
            // The loop ends once p reaches the end, so the empty item after a last delimiter must
            // be added here: "a," gives "a" and "".
            if (p + 1 == end)
                Add(QString()); // a trailing delimiter ends with an empty item
            ++p;
            skipBlanks();
        }
    }
}

QString TStrings::CommaText() const
{
    return writeDelimited(*this, u',', u'"', false);
}

void TStrings::SetCommaText(const QString& text)
{
    // SetDelimitedText reads its settings from the list, so they are replaced for the call and put
    // back by this destructor, also when an exception leaves the function.
    struct Saved {
        TStrings* t; QChar d, q; bool s;
        ~Saved() { t->Delimiter = d; t->QuoteChar = q; t->StrictDelimiter = s; }
    } saved{this, Delimiter, QuoteChar, StrictDelimiter};
    Delimiter = u',';
    QuoteChar = u'"';
    StrictDelimiter = false;
    SetDelimitedText(text);
}

QStringList TStrings::ToQStringList() const
{
    QStringList out;
    const int n = Count();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(Get(i));
    return out;
}

bool TStrings::Equals(const TStrings& other) const
{
    // Compares text only, with case, unlike IndexOf; objects and delimiter settings play no part.
    const int n = Count();
    if (n != other.Count())
        return false;
    for (int i = 0; i < n; ++i)
        if (Get(i) != other.Get(i))
            return false;
    return true;
}

// ---- TStringList ------------------------------------------------------------------------

TStringList::TStringList(const QStringList& lines)
{
    m_items.reserve(lines.size());
    for (const QString& s : lines)
        m_items.append({s, nullptr});
}

TStringList::~TStringList()
{
    // No notification from a list being destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (OwnsObjects)
        for (const Item& it : m_items)
            freeObject(it.object);
}

void TStringList::freeObject(void* object)
{
    // The pointer is stored as void*, so an owning list must be given addresses that were QObject*
    // when stored. With multiple inheritance, another base's address may differ and this cast
    // would not adjust it.
    if (OwnsObjects && object)
        delete static_cast<QObject*>(object);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index, Count());
    return m_items.at(index).s;
}

void TStringList::Put(int index, const QString& s)
{
    CheckIndex(index, Count());
    Changing();
    m_items[index].s = s;
    Changed();
}

void* TStringList::GetObject(int index) const
{
    CheckIndex(index, Count());
    return m_items.at(index).object;
}

void TStringList::PutObject(int index, void* object)
{
    CheckIndex(index, Count());
    Changing();
    // The previous object is replaced but not freed, even in an owning list. Exchange and Move
    // depend on this while they shift pointers between lines.
    m_items[index].object = object;
    Changed();
}

void TStringList::Insert(int index, const QString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const QString& s, void* object)
{
    // An index equal to Count() is accepted and appends, which is why CheckIndex is not used here.
    if (index < 0 || index > Count())
        ListIndexError(index);
    Changing();
    m_items.insert(index, {s, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index, Count());
    Changing();
    void* object = m_items.at(index).object;
    m_items.remove(index);
    // Freed only after the item is gone, so code run by the object's destructor cannot find the
    // dying pointer through that line.
    freeObject(object);
    Changed();
}

void TStringList::Clear()
{
    if (m_items.isEmpty())
        return;
    Changing();
    QList<Item> old;
    // The swap empties the list before any object is destroyed, so a destructor that looks at the
    // list sees no stale lines.
    old.swap(m_items);
    if (OwnsObjects)
        for (const Item& it : old)
            freeObject(it.object);
    Changed();
}

void TStringList::Assign(const TStrings& other)
{
    if (&other == this)
        return;
    // One change for the whole copy. The object pointers are copied, not the objects: an
    // owning list frees what it held before, unless the new lines hold it too (the lines may
    // well come back from a list that was filled from this one).
    QList<Item> items;
    if (auto* list = dynamic_cast<const TStringList*>(&other)) {
        items = list->m_items;
    } else {
        const int n = other.Count();
        items.reserve(n);
        for (int i = 0; i < n; ++i)
            items.append({other.Get(i), other.GetObject(i)});
    }
    Changing();
    // From here m_items holds the new lines and items the old ones.
    items.swap(m_items);
    if (OwnsObjects) {
        // With old objects A and B and new objects B and C, only A is freed; B stays alive because
        // a new line still points to it.
        QSet<void*> kept;
        for (const Item& it : m_items)
            kept.insert(it.object);
        for (const Item& it : items)
            if (!kept.contains(it.object))
                freeObject(it.object);
    }
    Delimiter = other.Delimiter;
    QuoteChar = other.QuoteChar;
    NameValueSeparator = other.NameValueSeparator;
    StrictDelimiter = other.StrictDelimiter;
    Changed();
}

void TStringList::Sort()
{
    if (m_items.size() < 2)
        return;
    Changing();
    // The stable sort keeps lines that differ only in case in their earlier order: "b", "A", "a"
    // becomes "A", "a", "b".
    std::stable_sort(m_items.begin(), m_items.end(), [](const Item& a, const Item& b) {
        return a.s.compare(b.s, Qt::CaseInsensitive) < 0;
    });
    Changed();
}

#include "Recordset.h"

#include "DateUtils.h"
#include "RecordsetFilter.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

EDatabaseError EDatabaseError::FieldNotFound(const QString& fieldName)
{
    return EDatabaseError(QStringLiteral("未找到字段『%1』").arg(fieldName),
                          QStringLiteral("Field '%1' not found").arg(fieldName));
}

bool IntegerFits(DataTypeEnum type, qint64 v)
{
    switch (type) {
    case adTinyInt: return v >= -128 && v <= 127;
    case adUnsignedTinyInt: return v >= 0 && v <= 255;
    case adSmallInt: return v >= -32768 && v <= 32767;
    case adUnsignedSmallInt: return v >= 0 && v <= 65535;
    case adInteger: return v >= INT32_MIN && v <= INT32_MAX;
    case adUnsignedInt: return v >= 0 && v <= qint64(UINT32_MAX);
    case adUnsignedBigInt: return v >= 0;
    default: return true;
    }
}

CellKind CellKindOf(DataTypeEnum type)
{
    switch (type) {
    case adSmallInt: case adInteger: case adTinyInt: case adUnsignedTinyInt:
    case adUnsignedSmallInt: case adUnsignedInt: case adBigInt: case adUnsignedBigInt:
        return CellKind::Integer;
    case adBoolean: return CellKind::Boolean;
    case adCurrency: return CellKind::Currency;
    case adSingle: case adDouble: return CellKind::Double;
    case adDecimal: case adNumeric: return CellKind::Decimal;
    case adDate: case adDBDate: case adDBTime: case adDBTimeStamp: return CellKind::Date;
    default: return CellKind::Text;
    }
}

namespace {

// A column's texts live in one UTF-16 pool: no allocation per cell, a few bytes of
// overhead per row. A changed text is appended; the old units stay until the store goes.
struct TextRef {
    quint32 start = 0;
    quint32 length = 0;
};

struct TextPool {
    std::unique_ptr<char16_t[]> data;
    size_t size = 0;
    size_t cap = 0;

    char16_t* reserveMore(size_t n)
    {
        if (size + n > cap) {
            size_t c = std::max<size_t>(cap * 2, 1024);
            while (c < size + n)
                c *= 2;
            reallocate(c);
        }
        return data.get() + size;
    }
    void reserveExact(size_t n) { reallocate(size + n); }
    void reallocate(size_t c)
    {
        if (c > 0xFFFFFFFFu)
            throw std::bad_alloc();
        std::unique_ptr<char16_t[]> d(new char16_t[c]);
        if (size)
            std::memcpy(d.get(), data.get(), size * sizeof(char16_t));
        data = std::move(d);
        cap = c;
    }
};

// Valid UTF-8 to UTF-16; -1 at the first byte that is not (overlong forms, surrogates,
// beyond U+10FFFF, truncated sequences).
qsizetype decodeUtf8(const unsigned char* s, qsizetype n, char16_t* out)
{
    qsizetype i = 0, o = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out[o++] = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80)
                return -1;
            out[o++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 >= n || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80)
                return -1;
            const unsigned u = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))
                return -1;
            out[o++] = char16_t(u);
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 >= n || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80 || (s[i + 3] & 0xC0) != 0x80)
                return -1;
            const unsigned u = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF)
                return -1;
            out[o++] = char16_t(0xD800 + ((u - 0x10000) >> 10));
            out[o++] = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return -1;
        }
    }
    return o;
}

struct ColumnCells {
    std::vector<quint8> nulls;
    std::vector<qint64> ints;   // integer kinds, boolean, currency units
    std::vector<double> dbls;   // double, decimal, date
    std::vector<TextRef> texts; // text, in pool
    TextPool pool;

    QStringView text(size_t row) const
    {
        const TextRef& t = texts[row];
        return QStringView(pool.data.get() + t.start, qsizetype(t.length));
    }
    TextRef appendUtf8(const char* utf8, qsizetype length)
    {
        // UTF-8 never takes fewer bytes than UTF-16 units, so length units suffice.
        char16_t* out = pool.reserveMore(size_t(length));
        qsizetype n = decodeUtf8(reinterpret_cast<const unsigned char*>(utf8), length, out);
        if (n < 0) {
            // Not valid UTF-8: Qt's decoder decides the replacement characters.
            QStringDecoder dec(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
            QChar* end = dec.appendToBuffer(reinterpret_cast<QChar*>(out), QByteArrayView(utf8, length));
            n = qsizetype(reinterpret_cast<char16_t*>(end) - out);
        }
        const TextRef r{quint32(pool.size), quint32(n)};
        pool.size += size_t(n);
        return r;
    }
    void setText(size_t row, QStringView v)
    {
        char16_t* out = pool.reserveMore(size_t(v.size()));
        if (!v.isEmpty())
            std::memcpy(out, v.utf16(), size_t(v.size()) * sizeof(char16_t));
        texts[row] = TextRef{quint32(pool.size), quint32(v.size())};
        pool.size += size_t(v.size());
    }

    void resize(CellKind k, size_t n)
    {
        nulls.resize(n, 1);
        switch (k) {
        case CellKind::Text: texts.resize(n); break;
        case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: ints.resize(n); break;
        default: dbls.resize(n); break;
        }
    }
    void reserve(CellKind k, size_t n)
    {
        nulls.reserve(n);
        switch (k) {
        case CellKind::Text: texts.reserve(n); break;
        case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: ints.reserve(n); break;
        default: dbls.reserve(n); break;
        }
    }
};

[[noreturn]] void noCurrentRecord()
{
    throw EDatabaseError(QStringLiteral("当前没有记录（已到记录集的开头或结尾）"),
                         QStringLiteral("Either BOF or EOF is True, or the current record has been deleted"));
}

} // namespace

struct RecordStore {
    std::vector<RecordsetColumn> columns;
    std::vector<ColumnCells> cells;
    std::vector<quint8> deleted;
    int rows = 0;
    quint64 version = 1;       // any change
    quint64 deleteVersion = 0; // last delete
    quint64 editVersion = 0;   // last change of a value in a row some view has seen
    int sealed = 0;            // rows below this have been seen by a view
};

// Hash indexes over the view for Locate, one per column set and case option.
struct RecordsetIndexCache {
    struct Index {
        std::vector<int> cols;
        bool ci = false;
        quint64 version = 0;
        std::vector<int> table; // view position + 1; 0 = empty
        std::vector<quint64> hashes;
        size_t mask = 0;
    };
    std::vector<Index> indexes;
};

namespace {

inline quint64 mix(quint64 h, quint64 v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

inline quint64 hashText(QStringView s, bool ci)
{
    quint64 h = 1469598103934665603ULL;
    const char16_t* d = s.utf16();
    for (qsizetype k = 0, n = s.size(); k < n; ++k) {
        char32_t u = d[k];
        if (ci) {
            // Fold whole code points, as the case-insensitive comparison does: a letter
            // beyond U+FFFF folds as its surrogate pair, not unit by unit.
            if (QChar::isHighSurrogate(u) && k + 1 < n && QChar::isLowSurrogate(d[k + 1]))
                u = QChar::surrogateToUcs4(char16_t(u), d[++k]);
            u = QChar::toCaseFolded(u);
        }
        h = (h ^ u) * 1099511628211ULL;
    }
    return h;
}

inline quint64 hashDouble(double d)
{
    if (d == 0)
        d = 0; // -0 and 0 are equal
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// A Locate value converted to a column's cell kind.
struct Probe {
    bool null = false;
    bool impossible = false; // the value cannot equal any cell of that column
    qint64 i = 0;
    double d = 0;
    QString s;
};

Probe makeProbe(const RecordsetColumn& c, const Variant& v)
{
    Probe p;
    if (v.IsNullOrEmpty()) {
        p.null = true;
        return p;
    }
    try {
        switch (c.Kind) {
        case CellKind::Text: p.s = v.ToString(); break;
        case CellKind::Integer: {
            const double d = v.ToDouble();
            if (d != std::floor(d))
                p.impossible = true;
            else
                p.i = v.ToInt64();
            break;
        }
        case CellKind::Boolean: p.i = v.ToBool() ? 1 : 0; break;
        case CellKind::Currency: p.i = Variant::FromCurrency(v.ToDouble()).CurrencyUnits();
            if (v.Type() == VarType::Currency) p.i = v.CurrencyUnits();
            break;
        case CellKind::Double: case CellKind::Decimal: p.d = v.ToDouble(); break;
        case CellKind::Date: p.d = v.ToDateTime(); break;
        }
    } catch (const std::exception&) {
        p.impossible = true;
    }
    return p;
}

quint64 hashCell(const _Recordset& rs, int row, int col, CellKind k, bool ci)
{
    if (rs.CellIsNull(row, col))
        return 0x51ed27;
    switch (k) {
    case CellKind::Text: return hashText(rs.CellText(row, col), ci);
    case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: return quint64(rs.CellInt(row, col)) * 0x9E3779B97F4A7C15ULL;
    default: return hashDouble(rs.CellDouble(row, col)) * 0x9E3779B97F4A7C15ULL;
    }
}

quint64 hashProbe(const Probe& p, CellKind k, bool ci)
{
    if (p.null)
        return 0x51ed27;
    switch (k) {
    case CellKind::Text: return hashText(p.s, ci);
    case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: return quint64(p.i) * 0x9E3779B97F4A7C15ULL;
    default: return hashDouble(p.d) * 0x9E3779B97F4A7C15ULL;
    }
}

bool cellEqualsProbe(const _Recordset& rs, int row, int col, CellKind k, const Probe& p, bool ci, bool partial)
{
    const bool n = rs.CellIsNull(row, col);
    if (n || p.null)
        return n && p.null;
    switch (k) {
    case CellKind::Text: {
        const QStringView t = rs.CellText(row, col);
        const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? t.startsWith(p.s, cs) : t.compare(p.s, cs) == 0;
    }
    case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: return rs.CellInt(row, col) == p.i;
    default: return rs.CellDouble(row, col) == p.d;
    }
}

bool cellsEqual(const _Recordset& rs, int ra, int rb, int col, CellKind k, bool ci)
{
    const bool na = rs.CellIsNull(ra, col), nb = rs.CellIsNull(rb, col);
    if (na || nb)
        return na && nb;
    switch (k) {
    case CellKind::Text:
        return rs.CellText(ra, col).compare(rs.CellText(rb, col), ci ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: return rs.CellInt(ra, col) == rs.CellInt(rb, col);
    default: return rs.CellDouble(ra, col) == rs.CellDouble(rb, col);
    }
}

} // namespace

_Recordset::_Recordset() : m_store(std::make_shared<RecordStore>()) {}

_Recordset::_Recordset(std::shared_ptr<RecordStore> store) : m_store(std::move(store)) {}

_Recordset::~_Recordset() = default;

int _Recordset::AddColumn(const QString& name, DataTypeEnum type, int precision, int numericScale,
                          bool hidden, int definedSize)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw EDatabaseError(QStringLiteral("字段名不能为空"), QStringLiteral("A field name must not be empty"));
    if (FieldIndex(n) >= 0)
        throw EDatabaseError(QStringLiteral("字段『%1』重复").arg(n), QStringLiteral("Duplicate field '%1'").arg(n));
    RecordsetColumn c;
    c.Name = n;
    c.Type = type;
    c.Precision = precision;
    c.NumericScale = numericScale;
    c.Hidden = hidden;
    c.DefinedSize = definedSize;
    c.Kind = CellKindOf(type);
    m_store->columns.push_back(c);
    m_store->cells.emplace_back();
    m_store->cells.back().resize(c.Kind, size_t(m_store->rows));
    ++m_store->version;
    m_store->editVersion = m_store->version;
    return int(m_store->columns.size()) - 1;
}

int _Recordset::FieldCount() const { return int(m_store->columns.size()); }

const RecordsetColumn& _Recordset::Column(int col) const
{
    if (col < 0 || col >= FieldCount())
        throw EDatabaseError(QStringLiteral("字段序号 %1 超出范围").arg(col), QStringLiteral("Field index %1 out of range").arg(col));
    return m_store->columns[size_t(col)];
}

int _Recordset::FieldIndex(const QString& name) const
{
    const auto& cols = m_store->columns;
    for (size_t k = 0; k < cols.size(); ++k)
        if (cols[k].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(k);
    return -1;
}

int _Recordset::FieldIndexOrThrow(const QString& name) const
{
    const int c = FieldIndex(name);
    if (c < 0)
        throw EDatabaseError::FieldNotFound(name);
    return c;
}

void _Recordset::Reserve(int rows)
{
    if (rows <= 0)
        return;
    for (size_t c = 0; c < m_store->columns.size(); ++c)
        m_store->cells[c].reserve(m_store->columns[c].Kind, size_t(rows));
    m_store->deleted.reserve(size_t(rows));
}

void _Recordset::ReserveText(int col, qsizetype units)
{
    if (Column(col).Kind != CellKind::Text || units <= 0)
        return;
    TextPool& pool = m_store->cells[size_t(col)].pool;
    if (size_t(units) > pool.cap - pool.size)
        pool.reserveExact(size_t(units));
}

int _Recordset::AddNullRow()
{
    checkWritable();
    RecordStore& s = *m_store;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        ColumnCells& cc = s.cells[c];
        cc.nulls.push_back(1);
        switch (s.columns[c].Kind) {
        case CellKind::Text: cc.texts.emplace_back(); break;
        case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: cc.ints.push_back(0); break;
        default: cc.dbls.push_back(0); break;
        }
    }
    s.deleted.push_back(0);
    ++s.version;
    return s.rows++;
}

int _Recordset::AppendRow(const QList<Variant>& values)
{
    if (values.size() != FieldCount())
        throw EDatabaseError(QStringLiteral("行的值个数（%1）与字段个数（%2）不符").arg(values.size()).arg(FieldCount()),
                             QStringLiteral("A row has %1 values for %2 fields").arg(values.size()).arg(FieldCount()));
    const int row = AddNullRow();
    try {
        for (int c = 0; c < FieldCount(); ++c)
            SetCell(row, c, values[c]);
    } catch (...) {
        // Take the half-filled row back out so that nothing half-made stays visible.
        m_store->deleted[size_t(row)] = 1;
        --m_store->rows;
        for (size_t c = 0; c < m_store->columns.size(); ++c) {
            ColumnCells& cc = m_store->cells[c];
            cc.nulls.pop_back();
            switch (m_store->columns[c].Kind) {
            case CellKind::Text: cc.texts.pop_back(); break;
            case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: cc.ints.pop_back(); break;
            default: cc.dbls.pop_back(); break;
            }
        }
        m_store->deleted.pop_back();
        ++m_store->version;
        throw;
    }
    return row;
}

RecordsetPtr _Recordset::Clone(LockTypeEnum lock) const
{
    RecordsetPtr c(new _Recordset(m_store));
    c->m_readOnly = lock == adLockReadOnly || (lock == adLockUnspecified && m_readOnly);
    return c;
}

void _Recordset::checkWritable() const
{
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("记录集为只读"), QStringLiteral("The record set is read-only"));
}

// --- view ---

void _Recordset::rebuildView() const
{
    const RecordStore& s = *m_store;
    m_view.clear();
    m_view.reserve(size_t(s.rows));
    for (int r = 0; r < s.rows; ++r)
        if (!s.deleted[size_t(r)] && (!m_filter || m_filter->Matches(*this, r)))
            m_view.push_back(r);
    if (!m_sortKeys.empty())
        SortRowIds(*this, m_view, m_sortKeys);
    m_storeSeen = s.version;
    m_rowsSeen = s.rows;
    m_store->sealed = s.rows;
    ++m_viewVersion;
}

void _Recordset::sync() const
{
    const RecordStore& s = *m_store;
    if (m_storeSeen == s.version)
        return;
    if (m_storeSeen == 0) {
        rebuildView();
        m_pos = 0;
        return;
    }
    const int curRow = m_pos >= 0 && m_pos < int(m_view.size()) ? m_view[size_t(m_pos)] : -1;
    const bool edited = s.editVersion > m_storeSeen && (m_filter || !m_sortKeys.empty());
    const bool grew = s.rows > m_rowsSeen;
    if (edited || (grew && !m_sortKeys.empty())) {
        rebuildView();
        if (curRow >= 0 && !s.deleted[size_t(curRow)]) {
            const auto it = std::find(m_view.begin(), m_view.end(), curRow);
            m_pos = it == m_view.end() ? 0 : int(it - m_view.begin());
        } else {
            m_pos = std::min(std::max(m_pos, 0), int(m_view.size()));
        }
        return;
    }
    if (s.deleteVersion > m_storeSeen) {
        // Drop deleted rows, keeping the order; the position moves to the row that
        // followed the current one when that was deleted.
        int newPos = m_pos;
        size_t w = 0;
        for (size_t k = 0; k < m_view.size(); ++k) {
            if (s.deleted[size_t(m_view[k])]) {
                if (int(k) < m_pos)
                    --newPos;
                continue;
            }
            m_view[w++] = m_view[k];
        }
        m_view.resize(w);
        m_pos = newPos;
    }
    if (grew) {
        for (int r = m_rowsSeen; r < s.rows; ++r)
            if (!s.deleted[size_t(r)] && (!m_filter || m_filter->Matches(*this, r)))
                m_view.push_back(r);
    }
    m_rowsSeen = s.rows;
    m_store->sealed = s.rows;
    m_storeSeen = s.version;
    ++m_viewVersion;
}

void _Recordset::SetFilter(const QString& criteria)
{
    std::shared_ptr<const RecordsetCriteria> f;
    const QString text = criteria.trimmed();
    if (!text.isEmpty())
        f = RecordsetCriteria::Parse(text, *this); // throws before anything changes
    sync();
    m_filter = std::move(f);
    m_filterText = text;
    rebuildView();
    m_pos = 0;
}

void _Recordset::SetSort(const QString& sortText)
{
    auto keys = ParseSortText(sortText, *this); // throws before anything changes
    sync();
    const int curRow = m_pos >= 0 && m_pos < int(m_view.size()) ? m_view[size_t(m_pos)] : -1;
    m_sortKeys = std::move(keys);
    m_sortText = sortText.trimmed();
    rebuildView();
    m_pos = 0;
    if (curRow >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), curRow);
        if (it != m_view.end())
            m_pos = int(it - m_view.begin());
    }
}

int _Recordset::RecordCount() const
{
    sync();
    return int(m_view.size());
}

int _Recordset::AbsolutePosition() const
{
    sync();
    if (m_view.empty())
        return adPosUnknown;
    if (m_pos < 0)
        return adPosBOF;
    if (m_pos >= int(m_view.size()))
        return adPosEOF;
    return m_pos + 1;
}

void _Recordset::SetAbsolutePosition(int position)
{
    sync();
    if (position < 1 || position > int(m_view.size()))
        throw EDatabaseError(QStringLiteral("记录位置 %1 超出范围（共 %2 条）").arg(position).arg(m_view.size()),
                             QStringLiteral("Record position %1 out of range (%2 records)").arg(position).arg(m_view.size()));
    m_pos = position - 1;
}

void _Recordset::MoveFirst() { sync(); m_pos = 0; }
void _Recordset::MoveLast() { sync(); m_pos = m_view.empty() ? 0 : int(m_view.size()) - 1; }

void _Recordset::MoveNext()
{
    sync();
    if (m_pos >= int(m_view.size()))
        noCurrentRecord();
    ++m_pos;
}

void _Recordset::MovePrevious()
{
    sync();
    if (m_pos < 0)
        noCurrentRecord();
    --m_pos;
}

bool _Recordset::Bof() const
{
    sync();
    return m_pos < 0 || m_view.empty();
}

bool _Recordset::Eof() const
{
    sync();
    return m_pos >= int(m_view.size());
}

int _Recordset::currentRow() const
{
    sync();
    if (m_pos < 0 || m_pos >= int(m_view.size()))
        noCurrentRecord();
    return m_view[size_t(m_pos)];
}

void _Recordset::Delete()
{
    checkWritable();
    const int row = currentRow();
    RecordStore& s = *m_store;
    s.deleted[size_t(row)] = 1;
    // Free the row's text; the slot itself stays so that row ids remain stable.
    for (size_t c = 0; c < s.columns.size(); ++c)
        if (s.columns[c].Kind == CellKind::Text)
            s.cells[c].texts[size_t(row)] = TextRef();
    ++s.version;
    s.deleteVersion = s.version;
    sync();
}

void _Recordset::DeleteRowIds(const std::vector<int>& rowIds)
{
    checkWritable();
    RecordStore& s = *m_store;
    bool any = false;
    for (int row : rowIds) {
        if (row < 0 || row >= s.rows || s.deleted[size_t(row)])
            continue;
        s.deleted[size_t(row)] = 1;
        for (size_t c = 0; c < s.columns.size(); ++c)
            if (s.columns[c].Kind == CellKind::Text)
                s.cells[c].texts[size_t(row)] = TextRef();
        any = true;
    }
    if (!any)
        return;
    ++s.version;
    s.deleteVersion = s.version;
    sync();
}

Variant _Recordset::Value(int col) const { return CellValue(currentRow(), col); }
Variant _Recordset::Value(const QString& name) const { return CellValue(currentRow(), FieldIndexOrThrow(name)); }
bool _Recordset::IsNull(int col) const { return CellIsNull(currentRow(), col); }

void _Recordset::SetValue(int col, const Variant& value)
{
    checkWritable();
    SetCell(currentRow(), col, value);
}

Variant _Recordset::ValueAt(int pos, int col) const { return CellValue(RowIdAt(pos), col); }

int _Recordset::RowIdAt(int pos) const
{
    sync();
    if (pos < 0 || pos >= int(m_view.size()))
        throw EDatabaseError(QStringLiteral("记录位置 %1 超出范围（共 %2 条）").arg(pos + 1).arg(m_view.size()),
                             QStringLiteral("Record position %1 out of range (%2 records)").arg(pos + 1).arg(m_view.size()));
    return m_view[size_t(pos)];
}

int _Recordset::PositionOfRow(int rowId) const
{
    sync();
    if (!RowAlive(rowId))
        return -1;
    if (m_posOfRowVersion != m_viewVersion) {
        m_posOfRow.assign(size_t(m_store->rows), -1);
        for (size_t k = 0; k < m_view.size(); ++k)
            m_posOfRow[size_t(m_view[k])] = int(k);
        m_posOfRowVersion = m_viewVersion;
    }
    return m_posOfRow[size_t(rowId)];
}

bool _Recordset::RowAlive(int rowId) const
{
    return rowId >= 0 && rowId < m_store->rows && !m_store->deleted[size_t(rowId)];
}

quint64 _Recordset::ViewVersion() const
{
    sync();
    return m_viewVersion;
}

// --- cells ---

int _Recordset::StoreRowCount() const { return m_store->rows; }

bool _Recordset::CellIsNull(int rowId, int col) const
{
    return m_store->cells[size_t(col)].nulls[size_t(rowId)] != 0;
}

qint64 _Recordset::CellInt(int rowId, int col) const { return m_store->cells[size_t(col)].ints[size_t(rowId)]; }
double _Recordset::CellDouble(int rowId, int col) const { return m_store->cells[size_t(col)].dbls[size_t(rowId)]; }
QStringView _Recordset::CellText(int rowId, int col) const { return m_store->cells[size_t(col)].text(size_t(rowId)); }

Variant _Recordset::CellValue(int rowId, int col) const
{
    const RecordsetColumn& c = Column(col);
    if (rowId < 0 || rowId >= m_store->rows)
        noCurrentRecord();
    const ColumnCells& cc = m_store->cells[size_t(col)];
    if (cc.nulls[size_t(rowId)])
        return Variant::Null();
    switch (c.Kind) {
    case CellKind::Text: return Variant(cc.text(size_t(rowId)).toString());
    case CellKind::Integer: return Variant(cc.ints[size_t(rowId)]);
    case CellKind::Boolean: return Variant(cc.ints[size_t(rowId)] != 0);
    case CellKind::Currency: return Variant::FromCurrencyUnits(cc.ints[size_t(rowId)]);
    case CellKind::Double: return Variant(cc.dbls[size_t(rowId)]);
    case CellKind::Decimal: return Variant::FromDecimal(cc.dbls[size_t(rowId)]);
    case CellKind::Date: return Variant::FromDate(cc.dbls[size_t(rowId)]);
    }
    return Variant::Null();
}

namespace {
// Filling a row no view has seen yet is part of appending it, not an edit that would
// make filtered and sorted views start over.
inline void touchEdit(RecordStore& s, int rowId)
{
    ++s.version;
    if (rowId < s.sealed)
        s.editVersion = s.version;
}
}

void _Recordset::SetCellNull(int rowId, int col)
{
    ColumnCells& cc = m_store->cells[size_t(col)];
    cc.nulls[size_t(rowId)] = 1;
    if (m_store->columns[size_t(col)].Kind == CellKind::Text)
        cc.texts[size_t(rowId)] = TextRef();
    touchEdit(*m_store, rowId);
}

void _Recordset::SetCellInt(int rowId, int col, qint64 v)
{
    // An answer must never carry a value its own schema refuses on reading.
    const RecordsetColumn& c = m_store->columns[size_t(col)];
    if (c.Kind == CellKind::Integer && !IntegerFits(c.Type, v))
        throw EDatabaseError(QStringLiteral("值 %1 超出字段『%2』的整数范围").arg(v).arg(c.Name),
                             QStringLiteral("Value %1 is out of range for field '%2'").arg(v).arg(c.Name));
    ColumnCells& cc = m_store->cells[size_t(col)];
    cc.ints[size_t(rowId)] = v;
    cc.nulls[size_t(rowId)] = 0;
    touchEdit(*m_store, rowId);
}

void _Recordset::SetCellDouble(int rowId, int col, double v)
{
    // Like integers: no number or date that an answer could not carry (NaN, infinities,
    // dates outside the years 1 to 9999 that answers write as yyyy-mm-dd).
    const RecordsetColumn& c = m_store->columns[size_t(col)];
    if (c.Kind == CellKind::Date) {
        constexpr double firstDay = -693593, lastDay = 2958465; // 0001-01-01, 9999-12-31
        if (!(v > firstDay - 1 && v < lastDay + 1))
            throw EDatabaseError(QStringLiteral("日期超出字段『%1』可保存的范围（0001-01-01 至 9999-12-31）").arg(c.Name),
                                 QStringLiteral("Date out of range for field '%1' (0001-01-01 to 9999-12-31)").arg(c.Name));
    } else if (!std::isfinite(v)) {
        throw EDatabaseError(QStringLiteral("字段『%1』不能保存非有限的数值").arg(c.Name),
                             QStringLiteral("Field '%1' cannot hold a value that is not finite").arg(c.Name));
    }
    ColumnCells& cc = m_store->cells[size_t(col)];
    cc.dbls[size_t(rowId)] = v;
    cc.nulls[size_t(rowId)] = 0;
    touchEdit(*m_store, rowId);
}

void _Recordset::SetCellText(int rowId, int col, QStringView v)
{
    ColumnCells& cc = m_store->cells[size_t(col)];
    cc.setText(size_t(rowId), v);
    cc.nulls[size_t(rowId)] = 0;
    touchEdit(*m_store, rowId);
}

void _Recordset::SetCellTextUtf8(int rowId, int col, const char* utf8, qsizetype length)
{
    ColumnCells& cc = m_store->cells[size_t(col)];
    cc.texts[size_t(rowId)] = cc.appendUtf8(utf8, length);
    cc.nulls[size_t(rowId)] = 0;
    touchEdit(*m_store, rowId);
}

int _Recordset::AppendRawRow(const RawCell* cells)
{
    checkWritable();
    RecordStore& s = *m_store;
    for (size_t c = 0; c < s.columns.size(); ++c) {
        ColumnCells& cc = s.cells[c];
        const RawCell& v = cells[c];
        cc.nulls.push_back(v.isNull ? 1 : 0);
        switch (s.columns[c].Kind) {
        case CellKind::Text: cc.texts.push_back(v.isNull ? TextRef() : cc.appendUtf8(v.utf8, v.length)); break;
        case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: cc.ints.push_back(v.isNull ? 0 : v.i); break;
        default: cc.dbls.push_back(v.isNull ? 0 : v.d); break;
        }
    }
    s.deleted.push_back(0);
    ++s.version;
    return s.rows++;
}

void _Recordset::SetCell(int rowId, int col, const Variant& v)
{
    const RecordsetColumn& c = Column(col);
    if (rowId < 0 || rowId >= m_store->rows)
        noCurrentRecord();
    if (v.IsNullOrEmpty()) {
        SetCellNull(rowId, col);
        return;
    }
    if (v.IsArray())
        throw EDatabaseError(QStringLiteral("字段『%1』不能保存数组").arg(c.Name),
                             QStringLiteral("Field '%1' cannot hold an array").arg(c.Name));
    try {
        switch (c.Kind) {
        case CellKind::Text: SetCellText(rowId, col, v.ToString()); break;
        case CellKind::Integer: {
            const double d = v.ToDouble();
            if (!std::isfinite(d) || d != std::floor(d))
                throw EVariantError(QString());
            SetCellInt(rowId, col, v.ToInt64());
            break;
        }
        case CellKind::Boolean: SetCellInt(rowId, col, v.ToBool() ? 1 : 0); break;
        case CellKind::Currency:
            SetCellInt(rowId, col, v.Type() == VarType::Currency ? v.CurrencyUnits()
                                                                 : Variant::FromCurrency(v.ToDouble()).CurrencyUnits());
            break;
        case CellKind::Double: case CellKind::Decimal: {
            const double d = v.ToDouble();
            if (!std::isfinite(d))
                throw EVariantError(QString());
            SetCellDouble(rowId, col, d);
            break;
        }
        case CellKind::Date: SetCellDouble(rowId, col, v.ToDateTime()); break;
        }
    } catch (const EDatabaseError&) {
        throw;
    } catch (const std::exception&) {
        throw EDatabaseError(QStringLiteral("值『%1』不符合字段『%2』的类型").arg(v.IsString() ? v.ToString() : v.TypeName(), c.Name),
                             QStringLiteral("Value '%1' does not fit field '%2'").arg(v.IsString() ? v.ToString() : v.TypeName(), c.Name));
    }
}

// --- look-up ---

int _Recordset::FindFirst(const std::vector<int>& cols, const QList<Variant>& values, bool caseInsensitive) const
{
    sync();
    if (cols.empty() || values.size() != qsizetype(cols.size()))
        throw EDatabaseError(QStringLiteral("查找的值个数与字段个数不符"),
                             QStringLiteral("Locate needs one value per key field"));
    std::vector<Probe> probes;
    probes.reserve(cols.size());
    quint64 h = 0;
    for (size_t k = 0; k < cols.size(); ++k) {
        const RecordsetColumn& c = Column(cols[k]);
        probes.push_back(makeProbe(c, values[qsizetype(k)]));
        if (probes.back().impossible)
            return -1;
        h = mix(h, hashProbe(probes.back(), c.Kind, caseInsensitive));
    }
    if (m_view.empty())
        return -1;

    if (!m_indexes)
        m_indexes = std::make_unique<RecordsetIndexCache>();
    RecordsetIndexCache::Index* idx = nullptr;
    for (auto& x : m_indexes->indexes)
        if (x.cols == cols && x.ci == caseInsensitive)
            idx = &x;
    if (!idx) {
        m_indexes->indexes.emplace_back();
        idx = &m_indexes->indexes.back();
        idx->cols = cols;
        idx->ci = caseInsensitive;
    }
    const std::vector<RecordsetColumn>& columns = m_store->columns;
    if (idx->version != m_viewVersion) {
        // Build: every view position by its key; the first of equal keys wins.
        size_t cap = 16;
        while (cap < m_view.size() * 2)
            cap <<= 1;
        idx->table.assign(cap, 0);
        idx->hashes.assign(cap, 0);
        idx->mask = cap - 1;
        for (size_t p = 0; p < m_view.size(); ++p) {
            const int row = m_view[p];
            quint64 rh = 0;
            for (int c : cols)
                rh = mix(rh, hashCell(*this, row, c, columns[size_t(c)].Kind, caseInsensitive));
            size_t s = size_t(rh) & idx->mask;
            for (;;) {
                const int occupant = idx->table[s];
                if (occupant == 0) {
                    idx->table[s] = int(p) + 1;
                    idx->hashes[s] = rh;
                    break;
                }
                if (idx->hashes[s] == rh) {
                    const int orow = m_view[size_t(occupant - 1)];
                    bool same = true;
                    for (int c : cols)
                        if (!cellsEqual(*this, row, orow, c, columns[size_t(c)].Kind, caseInsensitive)) {
                            same = false;
                            break;
                        }
                    if (same)
                        break;
                }
                s = (s + 1) & idx->mask;
            }
        }
        idx->version = m_viewVersion;
    }
    size_t s = size_t(h) & idx->mask;
    for (;;) {
        const int occupant = idx->table[s];
        if (occupant == 0)
            return -1;
        if (idx->hashes[s] == h) {
            const int row = m_view[size_t(occupant - 1)];
            bool same = true;
            for (size_t k = 0; k < cols.size(); ++k)
                if (!cellEqualsProbe(*this, row, cols[k], columns[size_t(cols[k])].Kind, probes[k], caseInsensitive, false)) {
                    same = false;
                    break;
                }
            if (same)
                return occupant - 1;
        }
        s = (s + 1) & idx->mask;
    }
}

int _Recordset::FindFirstPartial(const std::vector<int>& cols, const QList<Variant>& values, bool caseInsensitive) const
{
    sync();
    if (cols.empty() || values.size() != qsizetype(cols.size()))
        throw EDatabaseError(QStringLiteral("查找的值个数与字段个数不符"),
                             QStringLiteral("Locate needs one value per key field"));
    std::vector<Probe> probes;
    for (size_t k = 0; k < cols.size(); ++k) {
        probes.push_back(makeProbe(Column(cols[k]), values[qsizetype(k)]));
        if (probes.back().impossible)
            return -1;
    }
    const std::vector<RecordsetColumn>& columns = m_store->columns;
    for (size_t p = 0; p < m_view.size(); ++p) {
        const int row = m_view[p];
        bool same = true;
        for (size_t k = 0; k < cols.size() && same; ++k)
            same = cellEqualsProbe(*this, row, cols[k], columns[size_t(cols[k])].Kind, probes[k], caseInsensitive, true);
        if (same)
            return int(p);
    }
    return -1;
}

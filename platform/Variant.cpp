#include "Variant.h"
#include "DateUtils.h"
#include "FormatFloat.h"

#include <QAtomicInt>
#include <QHashFunctions>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ref counts the Variants that point here and starts at 1 for the one that creates it.
struct Variant::ArrayData {
    QAtomicInt ref{1};
    QList<Variant> elements;
};

static_assert(sizeof(Variant) <= 32, "Variant must stay compact: it is copied per cell");

namespace {

// Being noreturn lets the switches below end a case with this call without running on into the
// next one.
[[noreturn]] void conversionError(const Variant& v, const char* target)
{
    throw EVariantError(QStringLiteral("无法将 %1 类型的值转换为 %2 类型")
                            .arg(v.TypeName(), QLatin1String(target)));
}

[[noreturn]] void textConversionError(const QString& text, const char* target)
{
    throw EVariantError(QStringLiteral("“%1”不是有效的%2").arg(text, QString::fromUtf8(target)));
}

double numericValue(const Variant& v) noexcept;

// Gives the order of kinds for Compare. Integer, Double, Currency, Decimal and Date share rank 3,
// which is what lets them be compared by value; a new numeric kind has to join them here and in
// compareNumbers.
int kindRank(VarType t) noexcept
{
    switch (t) {
    case VarType::Unassigned: return 0;
    case VarType::Null: return 1;
    case VarType::Boolean: return 2;
    case VarType::Integer:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
    case VarType::Date: return 3;
    case VarType::String: return 4;
    case VarType::Array: return 5;
    }
    return 6;
}

bool isNumberOrDate(VarType t) noexcept { return kindRank(t) == 3; }

// An integer against a double, exactly: 2^53 + 1 is more than the double 2^53, although
// converting it would make them equal. NaN comes after every number.
int compareIntDouble(qint64 i, double d) noexcept
{
    if (std::isnan(d))
        return -1;
    // Both range tests must come before the cast, as converting a double outside the qint64 range
    // is undefined. The bounds are 2^63 and -2^63; the latter still fits and so passes.
    if (d >= 9223372036854775808.0)
        return -1;
    if (d < -9223372036854775808.0)
        return 1;
    const double t = std::trunc(d);
    const auto ti = static_cast<qint64>(t);
    if (i != ti)
        return i < ti ? -1 : 1;
    // The whole parts are equal here, so the sign of the fraction decides: -2 against -2.5 leaves
    // -0.5 and gives 1, while 3 against 3.25 leaves 0.25 and gives -1.
    const double frac = d - t;
    return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

// Numbers and dates by value, the one rule that both == and Compare use.
int compareNumbers(VarType ta, qint64 ia, double da, VarType tb, qint64 ib, double db) noexcept
{
    const auto isDoubleKind = [](VarType t) {
        return t == VarType::Double || t == VarType::Decimal || t == VarType::Date;
    };
    if (ta == tb && (ta == VarType::Integer || ta == VarType::Currency))
        return ia == ib ? 0 : (ia < ib ? -1 : 1);
    if (ta == VarType::Integer && isDoubleKind(tb))
        return compareIntDouble(ia, db);
    if (tb == VarType::Integer && isDoubleKind(ta))
        return -compareIntDouble(ib, da);
    // The remaining pairs, such as Currency against Double, are compared as doubles, with a
    // currency count divided by 10000: 25000 units equal the double 2.5.
    const double x = ta == VarType::Integer ? static_cast<double>(ia)
                   : ta == VarType::Currency ? static_cast<double>(ia) / 10000.0 : da;
    const double y = tb == VarType::Integer ? static_cast<double>(ib)
                   : tb == VarType::Currency ? static_cast<double>(ib) / 10000.0 : db;
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    // Reached only if at least one side is NaN: two NaNs are equal, and a single one comes last.
    return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
}

// UTF-16 order puts U+10000 and above (surrogate pairs) before U+E000..U+FFFF; texts sort by
// code points, so the first differing units are moved into code-point order when both lie at
// or above U+D800.
int compareCodePoints(const QString& a, const QString& b) noexcept
{
    const int c = a.compare(b, Qt::CaseSensitive);
    if (c == 0)
        return 0;
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const auto [ma, mb] = std::mismatch(pa, pa + n, pb);
    if (ma == pa + n)
        return a.size() < b.size() ? -1 : 1;
    char16_t x = ma->unicode(), y = mb->unicode();
    if (x >= 0xD800 && y >= 0xD800) {
        // Moves U+E000..U+FFFF down to D800..F7FF and the surrogates up to F800..FFFF. So U+E000
        // becomes D800 and sorts before the surrogate D800, which becomes F800.
        x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
        y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
    }
    return x < y ? -1 : 1;
}

} // namespace

Variant::Variant(const QList<Variant>& elements) : m_type(VarType::Array)
{
    m_a = new ArrayData;
    m_a->elements = elements;
}

Variant& Variant::assignSlow(const Variant& other)
{
    if (this != &other) {
        Variant copy(other); // keeps *this valid if other is an element of this array
        release();
        moveFrom(copy);
    }
    return *this;
}

Variant& Variant::moveAssignSlow(Variant& other) noexcept
{
    if (this != &other) {
        // The value is taken out first because other may be an element of this array, which
        // release() could destroy.
        Variant taken(std::move(other));
        release();
        moveFrom(taken);
    }
    return *this;
}

// Ends what the value owns and leaves it Unassigned. The QString was built by placement new, so
// its destructor is called by hand; an array is deleted only by its last holder.
void Variant::release() noexcept
{
    if (m_type == VarType::String) {
        m_s.~QString();
    } else if (m_type == VarType::Array) {
        if (!m_a->ref.deref())
            delete m_a;
    }
    m_type = VarType::Unassigned;
    m_i = 0;
}

// *this is Unassigned on entry.
void Variant::copyFrom(const Variant& other)
{
    switch (other.m_type) {
    case VarType::String:
        new (&m_s) QString(other.m_s);
        break;
    case VarType::Array:
        m_a = other.m_a;
        m_a->ref.ref();
        break;
    default:
        std::memcpy(static_cast<void*>(&m_i), &other.m_i, sizeof(m_i));
        break;
    }
    m_type = other.m_type;
}

void Variant::detachArray()
{
    // A sole holder may write in place. Otherwise this Variant moves to its own ArrayData, and the
    // old one is deleted if the other holders let go in the meantime.
    if (m_a->ref.loadRelaxed() == 1)
        return;
    auto* copy = new ArrayData;
    copy->elements = m_a->elements;
    if (!m_a->ref.deref())
        delete m_a;
    m_a = copy;
}

Variant Variant::FromCurrency(double value)
{
    // Rounds to four decimals, halves away from zero: 12.34567 becomes 123457 units. The range
    // test is written as a negation so that NaN, for which both comparisons are false, is refused
    // too.
    const double units = std::round(value * 10000.0);
    // A money value too large (or no number at all) is an error, never a silent zero.
    if (!(units > -9.2e18 && units < 9.2e18))
        throw EVariantError(QStringLiteral("数值 %1 超出货币类型的范围").arg(value));
    return FromCurrencyUnits(static_cast<qint64>(units));
}

QString Variant::TypeName() const
{
    switch (m_type) {
    case VarType::Unassigned: return QStringLiteral("Empty");
    case VarType::Null: return QStringLiteral("Null");
    case VarType::Boolean: return QStringLiteral("Boolean");
    case VarType::Integer: return QStringLiteral("Int64");
    case VarType::Double: return QStringLiteral("Double");
    case VarType::Currency: return QStringLiteral("Currency");
    case VarType::Decimal: return QStringLiteral("Decimal");
    case VarType::Date: return QStringLiteral("Date");
    case VarType::String: return QStringLiteral("String");
    case VarType::Array: return QStringLiteral("Array");
    }
    return QString();
}

namespace {
// Must not throw, since Hash relies on it. Currency is divided exactly as in compareNumbers, so
// that values equal there also hash alike.
double numericValue(const Variant& v) noexcept
{
    switch (v.Type()) {
    case VarType::Integer: return static_cast<double>(v.ToInt64());
    case VarType::Currency: return static_cast<double>(v.CurrencyUnits()) / 10000.0;
    default: return v.ToDoubleOr(0);
    }
}

QString currencyText(qint64 units)
{
    // Exact: the integer part and up to four decimals, trailing zeros dropped.
    const bool negative = units < 0;
    // Negating as unsigned also works for the lowest qint64, whose magnitude does not fit a
    // qint64. For -10050 units, mag / 10000 is 1 and the rest 50 is padded to "0050" and cut to
    // "005", giving "-1.005".
    const quint64 mag = negative ? 0 - static_cast<quint64>(units) : static_cast<quint64>(units);
    QString s = QString::number(mag / 10000);
    quint64 frac = mag % 10000;
    if (frac) {
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return negative ? u'-' + s : s;
}
} // namespace

QString Variant::ToString() const
{
    switch (m_type) {
    case VarType::Unassigned:
    case VarType::Null: return QString();
    case VarType::Boolean: return m_b ? QStringLiteral("True") : QStringLiteral("False");
    case VarType::Integer: return QString::number(m_i);
    case VarType::Double:
    case VarType::Decimal: return FloatToStr(m_d);
    case VarType::Currency: return currencyText(m_i);
    case VarType::Date: return DateTimeToStr(m_d);
    case VarType::String: return m_s;
    case VarType::Array: conversionError(*this, "String");
    }
    return QString();
}

double Variant::ToDouble() const
{
    switch (m_type) {
    case VarType::Unassigned:
    case VarType::Null: return 0;
    case VarType::Boolean: return m_b ? -1 : 0; // Delphi's True is -1 as a number
    case VarType::Integer: return static_cast<double>(m_i);
    case VarType::Double:
    case VarType::Decimal:
    case VarType::Date: return m_d;
    case VarType::Currency: return static_cast<double>(m_i) / 10000.0;
    case VarType::String: {
        double d;
        if (!TryStrToFloat(m_s, d))
            textConversionError(m_s, "数值");
        return d;
    }
    case VarType::Array: conversionError(*this, "Double");
    }
    return 0;
}

double Variant::ToDoubleOr(double fallback) const noexcept
{
    if (m_type == VarType::String) {
        double d;
        return TryStrToFloat(m_s, d) ? d : fallback;
    }
    if (m_type == VarType::Array)
        return fallback;
    return ToDouble();
}

qint64 Variant::ToInt64() const
{
    switch (m_type) {
    case VarType::Integer: return m_i;
    case VarType::Currency: {
        // Round the ten-thousandths to a whole number, ties to even.
        qint64 q = m_i / 10000, r = m_i % 10000;
        // Division truncates towards zero, so r has the sign of the value. 25000 units (2.5) give
        // q = 2, which is even and stays; 35000 give q = 3, which is odd and becomes 4; -15000
        // give -2.
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        else if (r < -5000 || (r == -5000 && (q & 1))) --q;
        return q;
    }
    case VarType::String: {
        bool ok = false;
        // Whole-number text is read directly, because going through a double would lose digits
        // above 2^53. Text such as "2.5" fails here and is rounded below.
        const QString t = m_s.trimmed();
        qint64 i = t.toLongLong(&ok);
        if (ok)
            return i;
        break;
    }
    default:
        break;
    }
    const double d = ToDouble();
    const double r = std::nearbyint(d);
    // NaN fails this test as well, so the cast only sees values that fit.
    if (!(r >= -9.223372036854775e18 && r <= 9.223372036854775e18))
        conversionError(*this, "Int64");
    return static_cast<qint64>(r);
}

int Variant::ToInt() const
{
    // The range is checked after rounding, so 2147483647.4 is still accepted.
    const qint64 i = ToInt64();
    if (i < INT32_MIN || i > INT32_MAX)
        throw EVariantError(QStringLiteral("数值 %1 超出整数范围").arg(i));
    return static_cast<int>(i);
}

bool Variant::ToBool() const
{
    switch (m_type) {
    case VarType::Unassigned:
    case VarType::Null: return false;
    case VarType::Boolean: return m_b;
    case VarType::Integer:
    case VarType::Currency: return m_i != 0;
    case VarType::Double:
    case VarType::Decimal:
    case VarType::Date: return m_d != 0;
    case VarType::String: {
        const QString t = m_s.trimmed();
        // The words are tried before numbers, ignoring case and outer spaces; for other text, a
        // number other than zero means true.
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (TryStrToFloat(t, d))
            return d != 0;
        textConversionError(m_s, "布尔值");
    }
    case VarType::Array: conversionError(*this, "Boolean");
    }
    return false;
}

TDateTime Variant::ToDateTime() const
{
    switch (m_type) {
    case VarType::String: {
        TDateTime dt;
        // A date reading takes precedence; text that is only a number is used as a day count.
        if (TryStrToDateTime(m_s, dt))
            return dt;
        double d;
        if (TryStrToFloat(m_s, d))
            return d;
        textConversionError(m_s, "日期");
    }
    case VarType::Boolean:
    case VarType::Array: conversionError(*this, "Date");
    default: return ToDouble();
    }
}

qint64 Variant::CurrencyUnits() const
{
    if (m_type == VarType::Currency)
        return m_i;
    if (m_type == VarType::Integer) {
        // The limit is tested before multiplying, since signed overflow is undefined. Integers do
        // not pass through a double, so large ones stay exact.
        constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10000;
        if (m_i > kLimit || m_i < -kLimit)
            throw EVariantError(QStringLiteral("数值 %1 超出货币类型的范围").arg(m_i));
        return m_i * 10000;
    }
    return FromCurrency(ToDouble()).m_i;
}

int Variant::ArrayCount() const noexcept
{
    // A value that is no array counts 0, so ArrayHighBound gives -1 and a loop up to it does not
    // run.
    return m_type == VarType::Array ? static_cast<int>(m_a->elements.size()) : 0;
}

const Variant& Variant::operator[](int index) const
{
    if (m_type != VarType::Array)
        throw EVariantError(QStringLiteral("%1 类型的值不是数组").arg(TypeName()));
    if (index < 0 || index >= m_a->elements.size())
        throw EVariantError(QStringLiteral("数组下标越界 (%1)").arg(index));
    return m_a->elements.at(index);
}

Variant& Variant::operator[](int index)
{
    if (m_type != VarType::Array)
        throw EVariantError(QStringLiteral("%1 类型的值不是数组").arg(TypeName()));
    if (index < 0 || index >= m_a->elements.size())
        throw EVariantError(QStringLiteral("数组下标越界 (%1)").arg(index));
    // Detaching comes after the checks, so a bad index copies nothing. Even a read through this
    // overload detaches a shared array. Do not keep the reference across a copy of this Variant:
    // the copy shares the same elements, and a later write through the reference would show in
    // both.
    detachArray();
    return m_a->elements[index];
}

QList<Variant> Variant::Elements() const
{
    return m_type == VarType::Array ? m_a->elements : QList<Variant>();
}

bool Variant::operator==(const Variant& other) const noexcept
{
    // Values of one kind are compared directly; NaN needs its own test because it is unequal to
    // itself. Two arrays with the same ArrayData are equal without a walk.
    if (m_type == other.m_type) {
        switch (m_type) {
        case VarType::Unassigned:
        case VarType::Null: return true;
        case VarType::Boolean: return m_b == other.m_b;
        case VarType::Integer:
        case VarType::Currency: return m_i == other.m_i;
        case VarType::Double:
        case VarType::Decimal:
        case VarType::Date: return m_d == other.m_d || (std::isnan(m_d) && std::isnan(other.m_d));
        case VarType::String: return m_s == other.m_s;
        case VarType::Array:
            return m_a == other.m_a || m_a->elements == other.m_a->elements;
        }
        return false;
    }
    if (isNumberOrDate(m_type) && isNumberOrDate(other.m_type))
        return compareNumbers(m_type, m_i, m_d, other.m_type, other.m_i, other.m_d) == 0;
    return false;
}

int Variant::Compare(const Variant& a, const Variant& b, Qt::CaseSensitivity cs)
{
    const int ra = kindRank(a.m_type), rb = kindRank(b.m_type);
    // Past this point the kinds are the same unless both are numbers or dates, so each case may
    // read the same member of a and b.
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.m_type) {
    case VarType::Unassigned:
    case VarType::Null: return 0;
    case VarType::Boolean: return a.m_b == b.m_b ? 0 : (a.m_b ? 1 : -1);
    case VarType::String: {
        if (cs == Qt::CaseSensitive)
            return compareCodePoints(a.m_s, b.m_s);
        const int c = a.m_s.compare(b.m_s, cs);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case VarType::Array: {
        const auto& ea = a.m_a->elements;
        const auto& eb = b.m_a->elements;
        const qsizetype n = std::min(ea.size(), eb.size());
        // The first unequal pair decides, and length only counts after that: [1, 3] comes after
        // [1, 2, 9], but [1] before [1, 0].
        for (qsizetype i = 0; i < n; ++i)
            if (int c = Compare(ea.at(i), eb.at(i), cs))
                return c;
        return ea.size() == eb.size() ? 0 : (ea.size() < eb.size() ? -1 : 1);
    }
    default:
        break;
    }
    if (isNumberOrDate(a.m_type))
        return compareNumbers(a.m_type, a.m_i, a.m_d, b.m_type, b.m_i, b.m_d);
    return 0;
}

size_t Variant::Hash(size_t seed) const noexcept
{
    switch (m_type) {
    case VarType::Unassigned: return qHash(0x5e11u, seed);
    case VarType::Null: return qHash(0x4e11u, seed);
    case VarType::Boolean: return qHash(m_b ? 0xb1u : 0xb0u, seed);
    case VarType::String: return qHash(m_s, seed);
    case VarType::Array: {
        // Each element is hashed with the running value as its seed, so order matters, and
        // elements equal across kinds keep whole arrays alike.
        size_t h = seed ^ 0xa77a;
        for (const Variant& e : m_a->elements)
            h = e.Hash(h) + 0x9e3779b9 + (h << 6) + (h >> 2);
        return h;
    }
    case VarType::Integer:
        // Below 2^53 an integer converts to double exactly, so hashing it directly matches the
        // route below: Integer 3, Double 3.0 and 30000 currency units all end as the integer hash
        // of 3. Larger integers go through double to land with an equal Double; neighbours may
        // then collide, which a hash allows.
        if (m_i > -(qint64(1) << 53) && m_i < (qint64(1) << 53))
            return qHash(m_i, seed);
        [[fallthrough]];
    default: {
        // Every numeric kind (and a date) hashes its value as a double would, so that equal
        // values of different kinds land together; whole values take the integer hash.
        const double d = numericValue(*this);
        if (d > -9.2e18 && d < 9.2e18 && d == std::trunc(d))
            return qHash(static_cast<qint64>(d), seed); // also maps -0 to 0
        // NaNs can differ in their bits yet count as equal, so they are replaced by a single one.
        return qHash(std::isnan(d) ? double(NAN) : d, seed);
    }
    }
}

// An empty list gives an array with no elements, which is neither Null nor Unassigned.
Variant VarArrayOf(std::initializer_list<Variant> elements)
{
    return Variant(QList<Variant>(elements));
}

Variant VarArrayOf(const QList<Variant>& elements)
{
    return Variant(elements);
}

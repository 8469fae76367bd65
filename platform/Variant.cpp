#include "Variant.h"
#include "DateUtils.h"
#include "FormatFloat.h"

#include <QAtomicInt>
#include <QHashFunctions>
#include <cmath>
#include <cstring>
#include <limits>

struct Variant::ArrayData {
    QAtomicInt ref{1};
    QList<Variant> elements;
};

static_assert(sizeof(Variant) <= 32, "Variant must stay compact: it is copied per cell");

namespace {

[[noreturn]] void conversionError(const Variant& v, const char* target)
{
    throw EVariantError(QStringLiteral("无法将 %1 类型的值转换为 %2 类型")
                            .arg(v.TypeName(), QLatin1String(target)));
}

[[noreturn]] void textConversionError(const QString& text, const char* target)
{
    throw EVariantError(QStringLiteral("“%1”不是有效的%2").arg(text, QString::fromUtf8(target)));
}

// Numbers compare as doubles, except two integers, which compare exactly.
double numericValue(const Variant& v) noexcept;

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
        Variant taken(std::move(other));
        release();
        moveFrom(taken);
    }
    return *this;
}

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
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        else if (r < -5000 || (r == -5000 && (q & 1))) --q;
        return q;
    }
    case VarType::String: {
        bool ok = false;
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
    if (!(r >= -9.223372036854775e18 && r <= 9.223372036854775e18))
        conversionError(*this, "Int64");
    return static_cast<qint64>(r);
}

int Variant::ToInt() const
{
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
        constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10000;
        if (m_i > kLimit || m_i < -kLimit)
            throw EVariantError(QStringLiteral("数值 %1 超出货币类型的范围").arg(m_i));
        return m_i * 10000;
    }
    return FromCurrency(ToDouble()).m_i;
}

int Variant::ArrayCount() const noexcept
{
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
    detachArray();
    return m_a->elements[index];
}

QList<Variant> Variant::Elements() const
{
    return m_type == VarType::Array ? m_a->elements : QList<Variant>();
}

bool Variant::operator==(const Variant& other) const noexcept
{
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
    if (IsNumeric() && other.IsNumeric()) {
        const double a = numericValue(*this), b = numericValue(other);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return false;
}

int Variant::Compare(const Variant& a, const Variant& b, Qt::CaseSensitivity cs)
{
    const int ra = kindRank(a.m_type), rb = kindRank(b.m_type);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (a.m_type) {
    case VarType::Unassigned:
    case VarType::Null: return 0;
    case VarType::Boolean: return a.m_b == b.m_b ? 0 : (a.m_b ? 1 : -1);
    case VarType::String: {
        const int c = a.m_s.compare(b.m_s, cs);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case VarType::Array: {
        const auto& ea = a.m_a->elements;
        const auto& eb = b.m_a->elements;
        const qsizetype n = std::min(ea.size(), eb.size());
        for (qsizetype i = 0; i < n; ++i)
            if (int c = Compare(ea.at(i), eb.at(i), cs))
                return c;
        return ea.size() == eb.size() ? 0 : (ea.size() < eb.size() ? -1 : 1);
    }
    default:
        break;
    }
    if (isNumberOrDate(a.m_type)) {
        if ((a.m_type == VarType::Integer && b.m_type == VarType::Integer)
            || (a.m_type == VarType::Currency && b.m_type == VarType::Currency))
            return a.m_i == b.m_i ? 0 : (a.m_i < b.m_i ? -1 : 1);
        const double x = a.IsDate() ? a.m_d : numericValue(a);
        const double y = b.IsDate() ? b.m_d : numericValue(b);
        if (x < y) return -1;
        if (x > y) return 1;
        if (x == y) return 0;
        // NaN sorts after every number.
        return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
    }
    return 0;
}

size_t Variant::Hash(size_t seed) const noexcept
{
    switch (m_type) {
    case VarType::Unassigned: return qHash(0x5e11u, seed);
    case VarType::Null: return qHash(0x4e11u, seed);
    case VarType::Boolean: return qHash(m_b ? 0xb1u : 0xb0u, seed);
    case VarType::String: return qHash(m_s, seed);
    case VarType::Date: {
        const double d = std::isnan(m_d) ? NAN : (m_d == 0 ? 0.0 : m_d);
        return qHash(d, seed ^ 0xda7e);
    }
    case VarType::Array: {
        size_t h = seed ^ 0xa77a;
        for (const Variant& e : m_a->elements)
            h = e.Hash(h) + 0x9e3779b9 + (h << 6) + (h >> 2);
        return h;
    }
    case VarType::Integer:
        if (m_i > -(qint64(1) << 53) && m_i < (qint64(1) << 53))
            return qHash(m_i, seed);
        [[fallthrough]];
    default: {
        // Every numeric kind hashes its value as a double would, so that equal numbers of
        // different kinds land together; whole values take the integer hash.
        const double d = numericValue(*this);
        if (d > -9.2e18 && d < 9.2e18 && d == std::trunc(d))
            return qHash(static_cast<qint64>(d), seed); // also maps -0 to 0
        return qHash(std::isnan(d) ? double(NAN) : d, seed);
    }
    }
}

Variant VarArrayOf(std::initializer_list<Variant> elements)
{
    return Variant(QList<Variant>(elements));
}

Variant VarArrayOf(const QList<Variant>& elements)
{
    return Variant(elements);
}

#pragma once
// Variant: the tagged value the record sets, data sets and business parameters carry.
// Scalars live inline (no heap); text is a QString; arrays are shared and copied on write,
// so copying a Variant in a hundred-thousand-row record set costs a few words.

#include <QList>
#include <QString>
#include <QMetaType>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>

using TDateTime = double; // days since 1899-12-30; the fraction is the time of day

// A value could not be converted to the kind the caller asked for.
class EVariantError : public std::runtime_error {
public:
    explicit EVariantError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }
private:
    QString m_message;
};

// A text could not be read as a number or a date.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }
private:
    QString m_message;
};

enum class VarType { Unassigned, Null, Boolean, Integer, Double, Currency, Decimal, Date, String, Array };

class Variant {
public:
    Variant() noexcept : m_type(VarType::Unassigned) { m_i = 0; }
    Variant(bool b) noexcept : m_type(VarType::Boolean) { m_i = 0; m_b = b; }
    Variant(int i) noexcept : m_type(VarType::Integer) { m_i = i; }
    Variant(qint64 i) noexcept : m_type(VarType::Integer) { m_i = i; }
    Variant(long i) noexcept : m_type(VarType::Integer) { m_i = i; }
    Variant(unsigned i) noexcept : m_type(VarType::Integer) { m_i = i; }
    Variant(unsigned long i) noexcept : m_type(VarType::Integer) { m_i = static_cast<qint64>(i); }
    Variant(unsigned long long i) noexcept : m_type(VarType::Integer) { m_i = static_cast<qint64>(i); }
    Variant(double d) noexcept : m_type(VarType::Double) { m_d = d; }
    Variant(const QString& s) : m_type(VarType::String) { new (&m_s) QString(s); }
    Variant(QString&& s) noexcept : m_type(VarType::String) { new (&m_s) QString(std::move(s)); }
    Variant(const char* utf8) : m_type(VarType::String) { new (&m_s) QString(QString::fromUtf8(utf8)); }
    // Any other pointer would silently become a Boolean.
    template <class T> Variant(const T*) = delete;
    Variant(std::nullptr_t) = delete;
    Variant(const QList<Variant>& elements); // an array indexed from 0
    // Scalars copy as plain bits inline; text and arrays take the out-of-line path.
    Variant(const Variant& other) : m_type(other.m_type)
    {
        if (other.ownsData()) {
            m_type = VarType::Unassigned;
            m_i = 0;
            copyFrom(other);
        } else {
            std::memcpy(static_cast<void*>(&m_i), &other.m_i, sizeof m_i);
        }
    }
    Variant(Variant&& other) noexcept : m_type(VarType::Unassigned)
    {
        m_i = 0;
        moveFrom(other);
    }
    ~Variant()
    {
        if (ownsData())
            release();
    }
    Variant& operator=(const Variant& other)
    {
        if (!ownsData() && !other.ownsData()) {
            m_type = other.m_type;
            std::memcpy(static_cast<void*>(&m_i), &other.m_i, sizeof m_i);
            return *this;
        }
        return assignSlow(other);
    }
    Variant& operator=(Variant&& other) noexcept
    {
        if (!ownsData() && !other.ownsData()) {
            m_type = other.m_type;
            std::memcpy(static_cast<void*>(&m_i), &other.m_i, sizeof m_i);
            return *this;
        }
        return moveAssignSlow(other);
    }

    static Variant Null() noexcept { Variant v; v.m_type = VarType::Null; return v; }
    static Variant FromDate(TDateTime dt) noexcept { Variant v; v.m_type = VarType::Date; v.m_d = dt; return v; }
    // Currency is kept as a count of ten-thousandths, as the money columns are; a value
    // beyond its range (about ±9.2E14) or NaN raises EVariantError.
    static Variant FromCurrency(double value);
    static Variant FromCurrencyUnits(qint64 tenThousandths) noexcept
    { Variant v; v.m_type = VarType::Currency; v.m_i = tenThousandths; return v; }
    static Variant FromDecimal(double value) noexcept { Variant v; v.m_type = VarType::Decimal; v.m_d = value; return v; }

    VarType Type() const noexcept { return m_type; }
    bool IsNull() const noexcept { return m_type == VarType::Null; }
    bool IsEmpty() const noexcept { return m_type == VarType::Unassigned; }
    bool IsNullOrEmpty() const noexcept { return m_type == VarType::Null || m_type == VarType::Unassigned; }
    bool IsArray() const noexcept { return m_type == VarType::Array; }
    bool IsNumeric() const noexcept
    {
        return m_type == VarType::Integer || m_type == VarType::Double
            || m_type == VarType::Currency || m_type == VarType::Decimal;
    }
    bool IsBool() const noexcept { return m_type == VarType::Boolean; }
    bool IsString() const noexcept { return m_type == VarType::String; }
    bool IsDate() const noexcept { return m_type == VarType::Date; }
    QString TypeName() const; // "Null", "String", ... for messages

    // Null and Unassigned give ""; numbers their shortest decimal text; a date
    // "yyyy-mm-dd", or "yyyy-mm-dd hh:nn:ss" when it has a time of day. Arrays throw.
    QString ToString() const;
    // Null and Unassigned give 0; a text must read as a number, else EVariantError.
    double ToDouble() const;
    double ToDoubleOr(double fallback) const noexcept;
    qint64 ToInt64() const; // doubles round to nearest, ties to even
    int ToInt() const;
    bool ToBool() const;
    TDateTime ToDateTime() const;
    qint64 CurrencyUnits() const; // the value in ten-thousandths; EVariantError beyond range

    // Arrays.
    int ArrayCount() const noexcept;
    int ArrayLowBound() const noexcept { return 0; }
    int ArrayHighBound() const noexcept { return ArrayCount() - 1; }
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    QList<Variant> Elements() const;

    // Equal exactly when Compare gives 0 (case-sensitive). Equal kinds compare by value;
    // integer, double, currency, decimal and date compare by numeric value across kinds (a
    // date as its day count, an integer exactly against a double); text compares exactly and
    // is never equal to a number; arrays element by element; NaN equals NaN.
    bool operator==(const Variant& other) const noexcept;
    bool operator!=(const Variant& other) const noexcept { return !(*this == other); }
    bool operator<(const Variant& other) const { return Compare(*this, other) < 0; }
    // -1, 0 or 1. Kinds in this order: Unassigned, Null, Boolean, numbers and dates (by value
    // across kinds, NaN after every number), text (by code points, or ignoring case), arrays
    // (element by element, then by length).
    static int Compare(const Variant& a, const Variant& b, Qt::CaseSensitivity cs = Qt::CaseSensitive);
    size_t Hash(size_t seed = 0) const noexcept; // consistent with ==

private:
    struct ArrayData;
    bool ownsData() const noexcept { return m_type == VarType::String || m_type == VarType::Array; }
    void release() noexcept;
    void copyFrom(const Variant& other);
    // *this is Unassigned on entry; other is Unassigned on exit.
    void moveFrom(Variant& other) noexcept
    {
        if (other.m_type == VarType::String) {
            new (&m_s) QString(std::move(other.m_s));
            other.m_s.~QString();
        } else {
            std::memcpy(static_cast<void*>(&m_i), &other.m_i, sizeof m_i); // the array pointer too
        }
        m_type = other.m_type;
        other.m_type = VarType::Unassigned;
        other.m_i = 0;
    }
    Variant& assignSlow(const Variant& other);
    Variant& moveAssignSlow(Variant& other) noexcept;
    void detachArray();

    VarType m_type;
    union {
        bool m_b;
        qint64 m_i;
        double m_d;
        QString m_s;
        ArrayData* m_a;
    };
};

inline size_t qHash(const Variant& v, size_t seed = 0) noexcept { return v.Hash(seed); }

Variant VarArrayOf(std::initializer_list<Variant> elements);
Variant VarArrayOf(const QList<Variant>& elements);
inline bool VarIsNull(const Variant& v) noexcept { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) noexcept { return v.IsEmpty(); }
inline bool VarIsArray(const Variant& v) noexcept { return v.IsArray(); }
inline bool VarIsNullOrEmpty(const Variant& v) noexcept { return v.IsNullOrEmpty(); }
inline QString VarToStr(const Variant& v) { return v.ToString(); }
inline int VarArrayLowBound(const Variant& v) noexcept { return v.ArrayLowBound(); }
inline int VarArrayHighBound(const Variant& v) noexcept { return v.ArrayHighBound(); }

Q_DECLARE_METATYPE(Variant)

#pragma once
// Small value types the controls' events carry: sets of enumeration values, the shift state
// of keys and mouse buttons, mouse buttons, text alignment, points and rectangles.

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <initializer_list>

// A set of values of a small enumeration (at most 64 values), as the controls' option sets
// and shift states are: {a, b} builds one, Contains tests, << and >> include and exclude.
template <class E>
class TEnumSet {
public:
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items)
    {
        for (E e : items)
            m_bits |= bit(e);
    }
    constexpr bool Contains(E e) const { return (m_bits & bit(e)) != 0; }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    TEnumSet& Include(E e) { m_bits |= bit(e); return *this; }
    TEnumSet& Exclude(E e) { m_bits &= ~bit(e); return *this; }
    TEnumSet& operator<<(E e) { return Include(e); }
    TEnumSet& operator>>(E e) { return Exclude(e); }
    constexpr TEnumSet operator+(TEnumSet o) const { return fromBits(m_bits | o.m_bits); }
    constexpr TEnumSet operator-(TEnumSet o) const { return fromBits(m_bits & ~o.m_bits); }
    constexpr TEnumSet operator*(TEnumSet o) const { return fromBits(m_bits & o.m_bits); }
    constexpr bool operator==(const TEnumSet& o) const = default;
    constexpr quint64 Bits() const { return m_bits; }
    static constexpr TEnumSet fromBits(quint64 bits) { TEnumSet s; s.m_bits = bits; return s; }

private:
    static constexpr quint64 bit(E e) { return quint64(1) << unsigned(e); }
    quint64 m_bits = 0;
};

// Keys and mouse buttons held while an event happened; ssDouble marks the second press of
// a double click.
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TEnumSet<TShiftStateItem>;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TPoint {
    int X = 0;
    int Y = 0;
    QPoint toQPoint() const { return QPoint(X, Y); }
    static TPoint fromQPoint(const QPoint& p) { return TPoint{p.x(), p.y()}; }
    bool operator==(const TPoint&) const = default;
};

// A rectangle as the drawing code computes with it: Right and Bottom are exclusive, so
// Width = Right - Left.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect fromQRect(const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    // Grows the rectangle by dx and dy on each side; negative values shrink it.
    TRect Inflated(int dx, int dy) const { return TRect{Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

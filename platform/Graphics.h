#pragma once
// Fonts, brushes, pens and the canvas that owner-drawn cells paint on. A canvas exists only
// while its control paints: handlers get it through the control (TDBGridEh::Canvas()) and
// must not keep it.

#include "Colors.h"
#include "Controls.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QPainter;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TEnumSet<TFontStyle>;

// A font as forms describe it: Height < 0 is the character height in pixels (-13 is the
// usual 9-point 宋体), Height > 0 the cell height; Size is in points and wins when set.
class TFont {
public:
    TFont() = default;
    TFont(const QString& name, int height, TColor color = clWindowText) : Name(name), Height(height), Color(color) {}

    QString Name = QStringLiteral("宋体");
    int Height = -13;
    int Size = 0;
    TColor Color = clWindowText;
    TFontStyles Style;

    QFont toQFont() const;
    static TFont fromQFont(const QFont& font, TColor color = clWindowText);
    bool operator==(const TFont&) const = default;
};

class TBrush {
public:
    TColor Color = clWindow;
};

class TPen {
public:
    TColor Color = clBlack;
    int Width = 1;
};

// Text flags of DrawText (combinable). DT_LEFT, DT_TOP are 0.
enum : unsigned {
    DT_LEFT = 0x0, DT_TOP = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_NOCLIP = 0x100, DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};

// The drawing surface of a control while it paints. Brush, Font and Pen are read by each
// drawing call.
class TCanvas {
public:
    TCanvas() = default;
    explicit TCanvas(QPainter* painter) : m_painter(painter) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TFont Font;
    TPen Pen;

    // Fills with the brush colour.
    void FillRect(const TRect& rect);
    // A one-pixel frame in the brush colour (as the named platform does).
    void FrameRect(const TRect& rect);
    // Outline in the pen colour, filled with the brush colour.
    void Rectangle(const TRect& rect);
    void MoveTo(int x, int y);
    void LineTo(int x, int y); // pen colour; the end point is not drawn
    void Polyline(const QList<TPoint>& points);
    // Text inside rect with DT_ flags, clipped to rect unless DT_NOCLIP.
    void DrawText(const QString& text, const TRect& rect, unsigned flags);
    // Text at (x, y) (top left), clipped to rect, after filling rect with the brush.
    void TextRect(const TRect& rect, int x, int y, const QString& text);
    int TextWidth(const QString& text) const;
    int TextHeight(const QString& text) const;

    // Platform use: the painter bound while the control paints (nullptr otherwise).
    QPainter* painter() const { return m_painter; }
    void setPainter(QPainter* painter) { m_painter = painter; }

private:
    void applyFont() const;
    QPainter* m_painter = nullptr;
    TPoint m_penPos;
    mutable TFont m_appliedFont;
    mutable bool m_fontApplied = false;
};

/*
 * Converts the font description to and from QFont and carries out the canvas drawing calls on a
 * bound QPainter. Each call reads the Brush, Pen and Font values of that moment, so callers set
 * them first. Without a painter nothing is drawn, though the pen position still moves and text can
 * still be measured. Both text calls go through applyFont, and Polyline is built from MoveTo and
 * LineTo, which share the pen position.
 */
#include "Graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

// Size wins over Height. Height -13 gives 13 pixels, Height 16 gives 16 * 4 / 5 = 12, and when
// both are 0 the QFont keeps its default size.
QFont TFont::toQFont() const
{
    QFont f(Name);
    if (Size > 0)
        f.setPointSize(Size);
    else if (Height < 0)
        f.setPixelSize(-Height);
    else if (Height > 0)
        f.setPixelSize(qMax(1, Height * 4 / 5)); // a cell height: the character takes about 4/5 of it
    f.setBold(Style.Contains(fsBold));
    f.setItalic(Style.Contains(fsItalic));
    f.setUnderline(Style.Contains(fsUnderline));
    f.setStrikeOut(Style.Contains(fsStrikeOut));
    return f;
}

TFont TFont::fromQFont(const QFont& font, TColor color)
{
    TFont f;
    f.Name = font.family();
    if (font.pixelSize() > 0) {
        f.Height = -font.pixelSize();
    } else {
        // A new TFont starts with Height -13, so it is cleared here to leave the point size as the
        // only size given.
        f.Height = 0;
        f.Size = font.pointSize();
    }
    f.Color = color;
    if (font.bold())
        f.Style << fsBold;
    if (font.italic())
        f.Style << fsItalic;
    if (font.underline())
        f.Style << fsUnderline;
    if (font.strikeOut())
        f.Style << fsStrikeOut;
    return f;
}

// The font is converted again only when it differs from the last one applied. The pen is set on
// each call, because LineTo leaves its own pen on the painter.
void TCanvas::applyFont() const
{
    if (!m_painter)
        return;
    if (!m_fontApplied || !(m_appliedFont == Font)) {
        m_painter->setFont(Font.toQFont());
        m_appliedFont = Font;
        m_fontApplied = true;
    }
    m_painter->setPen(ColorToQColor(Font.Color));
}

void TCanvas::FillRect(const TRect& rect)
{
    if (m_painter && !rect.IsEmpty())
        m_painter->fillRect(rect.toQRect(), ColorToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& rect)
{
    if (!m_painter || rect.IsEmpty())
        return;
    const QColor c = ColorToQColor(Brush.Color);
    const QRect r = rect.toQRect();
    // The four strips lie inside the rectangle, since QRect's bottom() and right() are the last
    // row and column: top 10 with height 5 ends at 14.
    m_painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    m_painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    m_painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    m_painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void TCanvas::Rectangle(const TRect& rect)
{
    if (!m_painter || rect.IsEmpty())
        return;
    m_painter->fillRect(rect.toQRect(), ColorToQColor(Brush.Color));
    // FrameRect paints with the brush, so the pen colour is lent to it and the caller's brush put
    // back. The outline is one pixel wide whatever Pen.Width says.
    const TColor saved = Brush.Color;
    Brush.Color = Pen.Color;
    FrameRect(rect);
    Brush.Color = saved;
}

void TCanvas::MoveTo(int x, int y) { m_penPos = TPoint{x, y}; }

void TCanvas::LineTo(int x, int y)
{
    if (m_painter) {
        QPen pen(ColorToQColor(Pen.Color));
        pen.setWidth(Pen.Width);
        pen.setCapStyle(Qt::FlatCap);
        m_painter->setPen(pen);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        // The end point is not drawn: stop one pixel short along the line.
        const int dx = x - m_penPos.X, dy = y - m_penPos.Y;
        const int steps = qMax(qAbs(dx), qAbs(dy));
        if (steps > 0) {
            // From (0,0) to (10,5) there are 10 steps, so the line ends at (9,4). A single step
            // draws just the start point, and zero steps draw nothing.
            const int ex = m_penPos.X + (steps > 1 ? dx * (steps - 1) / steps : 0);
            const int ey = m_penPos.Y + (steps > 1 ? dy * (steps - 1) / steps : 0);
            if (steps == 1)
                m_painter->drawPoint(m_penPos.X, m_penPos.Y);
            else
                m_painter->drawLine(m_penPos.X, m_penPos.Y, ex, ey);
        }
    }
    m_penPos = TPoint{x, y};
}

void TCanvas::Polyline(const QList<TPoint>& points)
{
    if (points.isEmpty())
        return;
    MoveTo(points.first().X, points.first().Y);
    // Each segment leaves out its end point, which the next one draws as its start; the last point
    // of the list stays undrawn.
    for (qsizetype i = 1; i < points.size(); ++i)
        LineTo(points[i].X, points[i].Y);
}

void TCanvas::DrawText(const QString& text, const TRect& rect, unsigned flags)
{
    if (!m_painter || text.isEmpty())
        return;
    int qtFlags = 0;
    // DT_CENTER wins over DT_RIGHT; vertical alignment counts only together with DT_SINGLELINE.
    qtFlags |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (flags & DT_SINGLELINE) {
        qtFlags |= Qt::TextSingleLine;
        qtFlags |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    } else {
        qtFlags |= Qt::AlignTop;
        if (flags & DT_WORDBREAK)
            qtFlags |= Qt::TextWordWrap;
    }
    if (flags & DT_NOCLIP)
        qtFlags |= Qt::TextDontClip;
    // Must come before the text is shortened, so that fontMetrics() measures with the current
    // Font.
    applyFont();
    const QRect r = rect.toQRect();
    if (flags & DT_END_ELLIPSIS) {
        const QString shown = m_painter->fontMetrics().elidedText(text, Qt::ElideRight, r.width());
        m_painter->drawText(r, qtFlags, shown);
    } else {
        m_painter->drawText(r, qtFlags, text);
    }
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const QString& text)
{
    if (!m_painter)
        return;
    FillRect(rect);
    applyFont();
    m_painter->save();
    // Intersecting keeps a clip already set on the painter in force; restore() then brings it back
    // for later calls.
    m_painter->setClipRect(rect.toQRect(), Qt::IntersectClip);
    m_painter->drawText(QRect(x, y, qMax(0, rect.Right - x), qMax(0, rect.Bottom - y)),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    m_painter->restore();
}

int TCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(Font.toQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString& text) const
{
    Q_UNUSED(text);
    return QFontMetrics(Font.toQFont()).height();
}

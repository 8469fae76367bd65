#pragma once
// Colours as the forms and the shared settings block carry them: a 32-bit value
// 0x00BBGGRR, turned into a QColor only where a widget is painted.

#include <QColor>
#include <QtGlobal>

using TColor = quint32;

constexpr TColor RGB(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clWhite = RGB(255, 255, 255);
// The system colours of the named platform, as they look on a standard desktop.
constexpr TColor clWindow = RGB(255, 255, 255);
constexpr TColor clBtnFace = RGB(240, 240, 240);
constexpr TColor clWindowText = RGB(0, 0, 0);
constexpr TColor clHighlight = RGB(0, 120, 215);
constexpr TColor clHighlightText = RGB(255, 255, 255);
constexpr TColor clBtnShadow = RGB(160, 160, 160);
constexpr TColor clBtnHighlight = RGB(255, 255, 255);
constexpr TColor cl3DDkShadow = RGB(105, 105, 105);
constexpr TColor cl3DLight = RGB(227, 227, 227);

inline QColor ColorToQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor QColorToColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

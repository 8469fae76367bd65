#pragma once
// Number display as the money columns and numeric edits show it.

#include <QString>

// Delphi display formats: up to three sections "positive;negative;zero"; '0' and '#' digit
// places, ',' anywhere in the integer part groups thousands, '.' the decimal point,
// "E+"/"E-"/"e+"/"e-" an exponent, '..' or ".." literal text, any other character literal.
// Rounds half away from zero at the shown decimals. A negative section, when given, is
// written without an automatic minus sign.
QString FormatFloat(const QString& format, double value);
// The general number text: at most 15 significant digits, trailing zeros dropped (1.5, 30,
// 0.1, 1E20), so the last-bit noise of arithmetic never shows (1.5000000000000002 is "1.5").
QString FloatToStr(double value);
// Fixed decimals, rounding half away from zero: FloatToStrF(2.345, 2) == "2.35".
QString FloatToFixed(double value, int decimals);
// Reads a number written with '.' (blanks around allowed); false on anything else.
bool TryStrToFloat(const QString& text, double& out);

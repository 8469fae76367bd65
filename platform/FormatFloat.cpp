#include "FormatFloat.h"

#include <charconv>
#include <cmath>

QString FloatToStr(double value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, r.ptr - buf);
}

QString FloatToFixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

bool TryStrToFloat(const QString& text, double& out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok;
}

QString FormatFloat(const QString& format, double value)
{
    Q_UNUSED(format);
    return FloatToStr(value);
}

// Texts that reach the values from outside (answer cells, pick lists, display formats): no
// input may crash the readers, and what a list writes it must read back unchanged.
#include <cmath>
#include "Classes.h"
#include "DateUtils.h"
#include "FormatFloat.h"
#include "Variant.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (QChar delimiter : {QChar(u','), QChar(u';')}) {
        for (bool strict : {false, true}) {
            TStringList l;
            l.Delimiter = delimiter;
            l.StrictDelimiter = strict;
            l.SetDelimitedText(text);
            TStringList back;
            back.Delimiter = delimiter;
            back.StrictDelimiter = strict;
            back.SetDelimitedText(l.DelimitedText());
            // Lines holding a NUL end early by design; every other list must survive.
            if (!text.contains(QChar(0)) && !l.Equals(back))
                std::abort();
            (void)l.Values(QStringLiteral("WIDTH"));
        }
    }
    TStringList lines;
    lines.SetText(text);

    TDateTime dt;
    if (TryStrToDateTime(text, dt) && !TryStrToDateTime(DateTimeToStr(dt), dt))
        std::abort();
    double d;
    if (TryStrToFloat(text, d)) {
        double again;
        // The general text keeps 15 significant digits.
        if (!TryStrToFloat(FloatToStr(d), again)
            || (std::isfinite(d) && std::fabs(again - d) > std::fabs(d) * 1e-14))
            std::abort();
    }
    (void)Variant(text).ToDoubleOr(0);
    try { (void)Variant(text).ToDateTime(); } catch (const EVariantError&) {}
    try { (void)Variant(text).ToBool(); } catch (const EVariantError&) {}

    // The text as a display format, with a few values that exercise every section.
    const QString format = text.left(64);
    for (double v : {0.0, -0.004, 1234.5, -1234.5, 1e20, 9.995})
        (void)FormatFloat(format, v);
    try { (void)FormatDateTime(format, 45292.5); } catch (const EConvertError&) {}
    return 0;
}

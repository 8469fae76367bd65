// Texts that reach the values from outside (answer cells, pick lists, display formats): no
// input may crash the readers, and what a list writes it must read back unchanged.
#include <cmath>
#include "Classes.h"
#include "DateUtils.h"
#include "FormatFloat.h"
#include "Variant.h"
#include "ruZevUtils.h"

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

    // Values of every kind made from the input: == holds exactly when Compare gives 0, both
    // turn round with their arguments, equal values hash alike, and VarCompareValue is
    // antisymmetric too.
    {
        QList<Variant> values{Variant(text), Variant(text.left(8)), Variant::Null(), Variant()};
        if (size >= 8) {
            qint64 i;
            double x;
            std::memcpy(&i, data, 8);
            std::memcpy(&x, data, 8);
            values << Variant(i) << Variant(x) << Variant::FromDate(x) << Variant::FromDecimal(x)
                   << Variant::FromCurrencyUnits(i) << Variant(double(i)) << Variant(qint64(x == x && std::fabs(x) < 9e18 ? x : 0));
        }
        if (TryStrToFloat(text, d))
            values << Variant(d) << Variant::FromDate(d);
        values << VarArrayOf({values[0], values.last()});
        for (const Variant& a : values)
            for (const Variant& b : values) {
                const int c = Variant::Compare(a, b);
                if ((a == b) != (c == 0) || Variant::Compare(b, a) != -c || (a == b && a.Hash(1) != b.Hash(1)))
                    std::abort();
                if (VarCompareValue(a, b) != -VarCompareValue(b, a))
                    std::abort();
            }
    }

    // The text as a display format, with a few values that exercise every section.
    const QString format = text.left(64);
    for (double v : {0.0, -0.004, 1234.5, -1234.5, 1e20, 9.995})
        (void)FormatFloat(format, v);
    try { (void)FormatDateTime(format, 45292.5); } catch (const EConvertError&) {}
    return 0;
}

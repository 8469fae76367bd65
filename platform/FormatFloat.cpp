/*
 * Turns doubles into display text and plain decimal text back into doubles. The three output
 * functions share one path: the magnitude becomes a Decimal, rounding is done on its digit string
 * instead of in binary, and the sign comes from the original value. FormatFloat also picks one
 * section of the format through a per-thread cache and lets formatSection merge the digits with
 * the literals. TryStrToFloat stands apart: it checks the notation itself and then hands the text
 * to std::from_chars.
 */
#include "FormatFloat.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace {

// A finite non-negative value as decimal digits: value = 0.<digits> x 10^point.
// The digits are the shortest that read back as the same double, so 1.005 is "1005" and
// rounds to 1.01 at two decimals, as the operator reading "1.005" expects.
struct Decimal {
    std::string digits; // no leading zeros; empty means zero
    int point = 0;
};

// magnitude must be finite and not negative, as a sign or a text without 'e' would break the scan;
// the callers test for NaN and infinity and pass fabs. 1.005 prints as 1.005e+00: the digits are
// 1005 and the exponent 0 plus 1 gives point = 1, because the point here stands before the first
// digit.
Decimal toDecimal(double magnitude)
{
    Decimal d;
    if (magnitude == 0)
        return d;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    const std::string s(buf, r.ptr);
    const auto e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits += s[i];
    d.point = std::atoi(s.c_str() + e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps `decimals` digits after the point, rounding half away from zero.
void roundTo(Decimal& d, int decimals)
{
    // keep counts the digits that survive. 1.005 at two decimals: 1 + 2 = 3, the fourth digit is
    // 5, so 100 becomes 101. A negative decimals value rounds left of the point, which FloatToStr
    // uses for large numbers.
    const long keep = static_cast<long>(d.point) + decimals;
    if (keep >= static_cast<long>(d.digits.size()))
        return;
    // The value is below a tenth of the last place: 0.04 at no decimals has keep = -1 and is zero.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = static_cast<int>(keep) - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        // A carry that passes the first digit adds a new one: 9.99 at one decimal goes 99, 00,
        // 100, with point 2, which is 10. With keep = 0 there is nothing to carry through, so 0.5
        // becomes 1 the same way.
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.point = 0;
}

std::string intDigits(const Decimal& d)
{
    if (d.digits.empty() || d.point <= 0)
        return std::string();
    std::string s = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), d.point));
    s.append(static_cast<std::size_t>(d.point) - s.size(), '0');
    return s;
}

// Digits beyond decimals are cut, not rounded, so roundTo must run first. Places before the first
// stored digit read as 0: 0.05 is 5 with point -1 and gives 05.
std::string fracDigits(const Decimal& d, int decimals)
{
    std::string s;
    for (int i = 0; i < decimals; ++i) {
        const long idx = static_cast<long>(d.point) + i;
        s += (idx >= 0 && idx < static_cast<long>(d.digits.size())) ? d.digits[idx] : '0';
    }
    return s;
}

// One section of a display format, read once.
struct Section {
    QString text;
    int intPlaces = 0;   // placeholders before the point
    int intZeros = 0;    // minimum integer digits: placeholders from the first '0' on
    int fracPlaces = 0;  // placeholders after the point
    int fracZeros = 0;   // minimum decimals: up to the last '0'
    bool hasPoint = false;
    bool grouping = false;
    bool exponent = false;
    bool expPlusSign = false;
    int expDigits = 0;
};

Section readSection(const QString& text)
{
    Section s;
    s.text = text;
    bool inFrac = false;
    int firstIntZero = -1;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype end = text.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the section; formatSection must skip text in
            // the same way, or placeholders would not match the counts.
            i = end < 0 ? n : end;
            continue;
        }
        if ((c == u'E' || c == u'e') && i + 1 < n && (text.at(i + 1) == u'+' || text.at(i + 1) == u'-')) {
            s.exponent = true;
            s.expPlusSign = text.at(i + 1) == u'+';
            qsizetype j = i + 2;
            while (j < n && text.at(j) == u'0' && s.expDigits < 4) {
                ++s.expDigits;
                ++j;
            }
            break; // placeholders after the exponent belong to it
        }
        if (c == u'0' || c == u'#') {
            if (inFrac) {
                ++s.fracPlaces;
                if (c == u'0')
                    s.fracZeros = s.fracPlaces;
            } else {
                if (c == u'0' && firstIntZero < 0)
                    firstIntZero = s.intPlaces;
                ++s.intPlaces;
            }
        } else if (c == u'.') {
            if (!inFrac) {
                inFrac = true;
                s.hasPoint = true;
            }
        } else if (c == u',') {
            s.grouping = true;
        }
    }
    // Everything from the first '0' on is a required place: #,##0 has four places and the first
    // zero at index 3, so one digit is forced.
    s.intZeros = firstIntZero < 0 ? 0 : s.intPlaces - firstIntZero;
    return s;
}

// d is a copy that may be rescaled here. For 12345 in 0.00E+00, lead is 1, exp10 is 5 - 1 = 4, and
// 1.2345 rounds to 1.23, giving 1.23E+04.
QString formatSection(const Section& s, Decimal d, bool minus)
{
    int exp10 = 0;
    if (s.exponent && !d.digits.empty()) {
        // Scale so that the integer placeholders hold the leading digits.
        const int lead = std::max(1, s.intPlaces);
        exp10 = d.point - lead;
        d.point = lead;
        roundTo(d, s.fracPlaces);
        if (d.point > lead) { // 9.99 -> 10.0: renormalise
            exp10 += d.point - lead;
            d.point = lead;
        }
    } else {
        roundTo(d, s.fracPlaces);
    }

    std::string ip = intDigits(d);
    if (static_cast<int>(ip.size()) < s.intZeros)
        ip.insert(0, static_cast<std::size_t>(s.intZeros) - ip.size(), '0');
    std::string fp = fracDigits(d, s.fracPlaces);
    // Optional places lose their trailing zeros: in 0.## the value 1.5 keeps just the 5, and 2
    // keeps nothing, which also suppresses the point below.
    while (static_cast<int>(fp.size()) > s.fracZeros && !fp.empty() && fp.back() == '0')
        fp.pop_back();

    QString out;
    out.reserve(s.text.size() + static_cast<qsizetype>(ip.size()) + 8);
    if (minus)
        out += u'-';

    const int L = static_cast<int>(ip.size());
    const int P = s.intPlaces;
    // A comma follows when the number of digits still to come is a multiple of three, so 1234567
    // gets one after index 0 and index 3.
    auto emitIntDigit = [&](int idx) {
        out += QLatin1Char(ip[idx]);
        if (s.grouping && idx < L - 1 && (L - 1 - idx) % 3 == 0)
            out += u',';
    };
    auto emitLeadingDigits = [&](int upTo) { // digits 0 .. upTo inclusive
        for (int k = 0; k <= upTo && k < L; ++k)
            emitIntDigit(k);
    };

    int intSeen = 0, fracSeen = 0;
    bool inFrac = false;
    const qsizetype n = s.text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.text.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype end = s.text.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(s.text).mid(i + 1, stop - i - 1);
            i = stop;
            continue;
        }
        if (s.exponent && (c == u'E' || c == u'e') && i + 1 < n
            && (s.text.at(i + 1) == u'+' || s.text.at(i + 1) == u'-')) {
            out += c;
            if (exp10 < 0)
                out += u'-';
            else if (s.expPlusSign)
                out += u'+';
            out += QString::number(std::abs(exp10)).rightJustified(s.expDigits, u'0');
            qsizetype j = i + 2;
            int taken = 0;
            while (j < n && s.text.at(j) == u'0' && taken < 4) {
                ++taken;
                ++j;
            }
            // Whatever follows the exponent is literal, apart from further placeholders.
            for (; j < n; ++j) {
                const QChar t = s.text.at(j);
                if (t != u'0' && t != u'#' && t != u',' && t != u'.')
                    out += t;
            }
            break;
        }
        if (c == u'0' || c == u'#') {
            if (inFrac) {
                if (fracSeen < static_cast<int>(fp.size()))
                    out += QLatin1Char(fp[fracSeen]);
                ++fracSeen;
            } else {
                // Digits are aligned to the right of the placeholders, and the first placeholder
                // also writes the surplus. 12345 in 00 gives 3 first, so indexes 0 to 3 are
                // written there and 4 next; 5 in ### gives -2, -1 and 0, so the first two write
                // nothing.
                const int idx = L - P + intSeen; // digit this placeholder stands for
                if (intSeen == 0)
                    emitLeadingDigits(idx);
                else if (idx >= 0)
                    emitIntDigit(idx);
                ++intSeen;
            }
        } else if (c == u'.') {
            if (!inFrac) {
                inFrac = true;
                if (P == 0)
                    emitLeadingDigits(L - 1); // no integer places: the digits go before the point
                if (!fp.empty())
                    out += u'.';
            }
        } else if (c == u',') {
            // a grouping flag, never written itself
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at ';' outside quotes.
QStringList splitSections(const QString& format)
{
    QStringList parts;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            parts << cur;
            cur.clear();
            continue;
        }
        // The quotes stay in the part, since readSection and formatSection parse them again.
        cur += c;
    }
    parts << cur;
    return parts;
}

// A format's sections, read once per distinct format text: the list shows every money cell
// through the same few formats.
struct ParsedFormat {
    QString text;
    bool general = false; // empty first section: the general number text
    Section positive, negative, zero;
    bool hasNegative = false, hasZero = false;
};

// The returned reference points into the cache and a later miss may overwrite it, so use it at
// once and do not keep it. The ninth distinct format on a thread replaces the first.
const ParsedFormat& parsedFormat(const QString& format)
{
    constexpr int kSlots = 8;
    thread_local ParsedFormat cache[kSlots];
    thread_local bool used[kSlots] = {};
    thread_local int next = 0;
    // An unused slot has empty text and would match an empty format, hence the flag.
    for (int i = 0; i < kSlots; ++i)
        if (used[i] && cache[i].text == format)
            return cache[i];
    ParsedFormat& p = cache[next];
    used[next] = true;
    next = (next + 1) % kSlots;
    p = ParsedFormat();
    p.text = format;
    const QStringList parts = splitSections(format);
    p.general = parts.isEmpty() || parts.at(0).isEmpty();
    if (!p.general)
        p.positive = readSection(parts.at(0));
    p.hasNegative = parts.size() > 1 && !parts.at(1).isEmpty();
    if (p.hasNegative)
        p.negative = readSection(parts.at(1));
    p.hasZero = parts.size() > 2 && !parts.at(2).isEmpty();
    if (p.hasZero)
        p.zero = readSection(parts.at(2));
    return p;
}

} // namespace

QString FormatFloat(const QString& format, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const ParsedFormat& f = parsedFormat(format);
    if (f.general)
        return FloatToStr(value);
    const bool useNegative = value < 0 && f.hasNegative;
    // A negative section replaces the minus sign: -5 in 0.00;(0.00) shows (5.00), while without
    // that section it shows -5.00.
    const Section& s = useNegative ? f.negative : f.positive;
    if (value != 0) {
        Decimal d = toDecimal(std::fabs(value));
        // Rounding here finds values that display as zero, such as -0.004 in 0.00, before a sign
        // is written; the second rounding in formatSection then changes nothing. Exponent formats
        // skip it, because 0.001 is 1.00E-03 there and not zero.
        if (!s.exponent)
            roundTo(d, s.fracPlaces);
        if (!d.digits.empty())
            return formatSection(s, std::move(d), value < 0 && !useNegative);
    }
    // Zero, or a value that shows as zero: never "-0.00".
    return formatSection(f.hasZero ? f.zero : f.positive, Decimal(), false);
}

QString FloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    Decimal d = toDecimal(std::fabs(value));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 has 17 digits and becomes 0.3. n is
    // taken afterwards because rounding can shorten the digits.
    if (d.digits.size() > 15)
        roundTo(d, 15 - d.point);
    QString out;
    if (value < 0)
        out += u'-';
    const int n = static_cast<int>(d.digits.size());
    // General format: fixed while at most 15 integer digits and not below 0.00001.
    if (d.point > 15 || d.point < -4) {
        out += QLatin1Char(d.digits[0]);
        if (n > 1) {
            out += u'.';
            out += QLatin1String(d.digits.data() + 1, n - 1);
        }
        out += u'E';
        // The first digit stands before the point here, so the exponent is one less: 1e15 has
        // point 16 and gives 1E15.
        out += QString::number(d.point - 1);
        return out;
    }
    if (d.point <= 0) {
        out += QLatin1String("0.");
        out += QString(-d.point, u'0');
        out += QLatin1String(d.digits.data(), n);
    } else if (d.point >= n) {
        out += QLatin1String(d.digits.data(), n);
        out += QString(d.point - n, u'0');
    } else {
        out += QLatin1String(d.digits.data(), d.point);
        out += u'.';
        out += QLatin1String(d.digits.data() + d.point, n - d.point);
    }
    return out;
}

QString FloatToFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return FloatToStr(value);
    decimals = std::clamp(decimals, 0, 18);
    Decimal d = toDecimal(std::fabs(value));
    roundTo(d, decimals);
    std::string ip = intDigits(d);
    if (ip.empty())
        ip.push_back('0');
    QString out;
    // Tested after rounding, so -0.004 at two decimals gives 0.00 without a minus.
    if (value < 0 && !d.digits.empty())
        out += u'-';
    out += QLatin1String(ip.data(), static_cast<qsizetype>(ip.size()));
    if (decimals > 0) {
        const std::string fp = fracDigits(d, decimals);
        out += u'.';
        out += QLatin1String(fp.data(), static_cast<qsizetype>(fp.size()));
    }
    return out;
}

// Copies the trimmed text piece by piece into s as it is checked; out changes only when all of it
// is accepted.
bool TryStrToFloat(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 400)
        return false;
    // Plain decimal notation only: sign, digits, one '.', optional exponent.
    std::string s;
    s.reserve(static_cast<std::size_t>(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool digits = false;
    // std::from_chars does not take a leading plus, so it is dropped and just the minus is copied.
    if (t.at(i) == u'+' || t.at(i) == u'-') {
        if (t.at(i) == u'-')
            s += '-';
        ++i;
    }
    while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) { s += char(t.at(i).unicode()); ++i; digits = true; }
    if (i < n && t.at(i) == u'.') {
        s += '.';
        ++i;
        while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') { s += char(t.at(i).unicode()); ++i; digits = true; }
    }
    // Rejects a lone sign or point, while .5 and 5. pass.
    if (!digits)
        return false;
    if (i < n && (t.at(i) == u'e' || t.at(i) == u'E')) {
        s += 'e';
        ++i;
        if (i < n && (t.at(i) == u'+' || t.at(i) == u'-')) { s += char(t.at(i).unicode()); ++i; }
        bool expDigits = false;
        while (i < n && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') { s += char(t.at(i).unicode()); ++i; expDigits = true; }
        if (!expDigits)
            return false;
    }
    if (i != n)
        return false;
    double v = 0;
    // Overflow is reported as an error, so 1e999 fails instead of yielding infinity.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

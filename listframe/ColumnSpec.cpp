/*
 * Reads a column text into a ColumnSpec in which a member without a value means "leave the column
 * as it is". ParseColumnSpec gets the items from ColumnSpecItems, cuts each into key and value,
 * and passes numbers and flags to ColumnSpecInt and ColumnSpecBool. Keys and words are compared in
 * capitals only, so they rely on the upper-casing done while splitting. The two readers write
 * their result only on success, so a bad value leaves whatever an earlier item had set.
 */
#include "ColumnSpec.h"

#include <climits>

namespace {

// Space and control characters end an item and are skipped between items.
bool IsBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// Shifts only a to z, so the length never changes and other letters keep their form;
// QString::toUpper would also turn "ß" into "SS".
QString UpperAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

// Uses the same idea of a blank as the splitter. QString::trimmed would also take off Unicode
// spaces such as U+3000, which stay part of the value here.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlank(s.at(b)))
        ++b;
    while (e > b && IsBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

} // namespace

QStringList ColumnSpecItems(const QString& source)
{
    // A NUL ends the text, as it ends the text the format was made for.
    QString text = UpperAscii(source);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    // Chosen once for the whole text: "A=1,B=2;C=3" gives the items "A=1,B=2" and "C=3".
    const QChar delimiter = text.contains(u';') ? u';' : u',';
    const QChar quote = u'"';
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && IsBlank(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        // A quote counts only as the first character of an item, so it has to enclose key and
        // value together: "Title=a b" in quotes is one item, while Title="a b" breaks at the
        // blank.
        if (text.at(p) == quote) {
            ++p;
            while (p < n) {
                if (text.at(p) == quote) {
                    // Must be tested before the closing quote, or a doubled quote would end the
                    // item early. Without a closing quote the item runs to the end of the text.
                    if (p + 1 < n && text.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            // May take no characters when p stands on a delimiter; the step after the item then
            // moves p on, so the loop still advances. "A=1;;B=2" gives "A=1", an empty item and
            // "B=2".
            while (p < n && !IsBlank(text.at(p)) && text.at(p) != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items.append(item);
        while (p < n && IsBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == delimiter) {
            // A delimiter as the very last character adds an empty item, since the loop would end
            // before making one.
            if (p + 1 == n)
                items.append(QString());
            do
                ++p;
            while (p < n && IsBlank(text.at(p)));
        }
    }
    return items;
}

bool ColumnSpecInt(const QString& value, int& result)
{
    qsizetype i = 0;
    const qsizetype n = value.size();
    bool negative = false;
    if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
        negative = value.at(i++) == u'-';
    // Covers both an empty value and a lone sign.
    if (i == n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        const char16_t c = value.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // Checked after every digit, so v never passes 2^31 before the next multiplication and
        // cannot overflow 64 bits. 2147483648 itself gets through, because with a minus sign it is
        // a valid int; the range test below turns it down without one.
        if (v > qint64(1) << 31)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    result = int(v);
    return true;
}

bool ColumnSpecBool(const QString& value, bool& result)
{
    if (value == QLatin1String("TRUE")) {
        result = true;
        return true;
    }
    if (value == QLatin1String("FALSE")) {
        result = false;
        return true;
    }
    // A decimal number, with an optional fraction and exponent: 0 is false, any other true.
    qsizetype i = 0;
    const qsizetype n = value.size();
    auto digit = [&](qsizetype k) { return k < n && value.at(k).unicode() >= '0' && value.at(k).unicode() <= '9'; };
    if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
        ++i;
    // Only the digits before the exponent decide. The number is never computed, so "0.0E5" is
    // false and "1E-999" is true, with no underflow to zero.
    bool nonZero = false;
    bool digits = false;
    while (digit(i)) {
        nonZero = nonZero || value.at(i) != u'0';
        digits = true;
        ++i;
    }
    if (i < n && value.at(i) == u'.') {
        ++i;
        while (digit(i)) {
            nonZero = nonZero || value.at(i) != u'0';
            digits = true;
            ++i;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" read, "." does not.
    if (!digits)
        return false;
    if (i < n && value.at(i) == u'E') {
        ++i;
        if (i < n && (value.at(i) == u'+' || value.at(i) == u'-'))
            ++i;
        if (!digit(i))
            return false;
        while (digit(i))
            ++i;
    }
    if (i != n)
        return false;
    result = nonZero;
    return true;
}

ColumnSpec ParseColumnSpec(const QString& text, int columnCount)
{
    ColumnSpec spec;
    for (const QString& item : ColumnSpecItems(text)) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0)
            continue;
        // The key is not trimmed, so a quoted "Width =30" has the key "WIDTH " and matches
        // nothing.
        const QString key = item.left(eq);
        const QString value = TrimBlanks(item.mid(eq + 1));
        // Skipped before the key is looked at, so "TITLE=" does not clear a title set earlier.
        if (value.isEmpty())
            continue;
        int number = 0;
        bool flag = false;
        if (key == QLatin1String("WIDTH")) {
            if (ColumnSpecInt(value, number) && number >= 0 && number <= kColumnSpecMaxWidth)
                spec.Width = number;
        } else if (key == QLatin1String("TITLE")) {
            spec.Title = value;
        } else if (key == QLatin1String("ALIGN") || key == QLatin1String("ALIGNMENT")) {
            if (value.contains(QLatin1String("LEFT")))
                spec.Align = ColumnSpecAlign::Left;
            else if (value.contains(QLatin1String("RIGHT")))
                spec.Align = ColumnSpecAlign::Right;
            else if (value.contains(QLatin1String("CENTER")))
                spec.Align = ColumnSpecAlign::Center;
        } else if (key == QLatin1String("WORDWRAP")) {
            if (ColumnSpecBool(value, flag))
                spec.WordWrap = flag;
        } else if (key == QLatin1String("CHECKBOX") || key == QLatin1String("CHECKBOXS")) {
            if (ColumnSpecBool(value, flag))
                spec.CheckBox = flag;
        } else if (key == QLatin1String("AUTOWIDTH")) {
            if (ColumnSpecBool(value, flag))
                spec.AutoWidth = flag;
        } else if (key == QLatin1String("INDEX")) {
            // With 5 columns 0 to 4 are taken; with no columns none is.
            if (ColumnSpecInt(value, number) && number >= 0 && number < columnCount)
                spec.Index = number;
        }
    }
    return spec;
}

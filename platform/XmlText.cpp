/*
 * Replaces characters that XML 1.0 cannot carry and words the reason when a document breaks a rule
 * pugixml lets pass. The string part searches UTF-16 text for the first bad character and changes
 * a copy only from there on. The byte part is one forward scan before parsing: its steps share a
 * position, a depth count and an error text, and each step either moves the position on or records
 * the error and returns false, which ends the scan. The tree part walks the parsed document for
 * repeated attribute names. In all the checks an empty string means no problem.
 */
#include "XmlText.h"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {
// The first character from which XML 1.0 cannot carry, or the text's size.
qsizetype firstNonXmlChar(QStringView text, qsizetype from = 0) noexcept
{
    const qsizetype n = text.size();
    const QChar* p = text.data();
    for (qsizetype k = from; k < n; ++k) {
        const char16_t c = p[k].unicode();
        // Most text is settled by this one test. U+E000 to U+FFFD match no branch below and pass
        // as well.
        if (c >= 0x20 && c < 0xD800)
            continue;
        if (c < 0x20) {
            if (c != 0x9 && c != 0xA && c != 0xD)
                return k;
        } else if (QChar::isHighSurrogate(c)) {
            // A high surrogate passes only with a low one right behind it. The bound is tested
            // before the read, so a high surrogate that ends the text is reported too.
            if (!(k + 1 < n && QChar::isLowSurrogate(p[k + 1].unicode())))
                return k;
            ++k; // the pair is one character
        } else if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF) {
            return k;
        }
    }
    return n;
}

// Works on its own copy, so the caller's string stays as it was. k must be the first bad index,
// because the search resumes only behind it. One UTF-16 unit is swapped for one U+FFFD, which
// keeps the length: "a", U+0001, "b" becomes "a", U+FFFD, "b".
QString replaceFrom(QString out, qsizetype k)
{
    while (k < out.size()) {
        out[k] = QChar(QChar::ReplacementCharacter);
        k = firstNonXmlChar(out, k + 1);
    }
    return out;
}
} // namespace

bool HasNonXmlChars(QStringView text) noexcept { return firstNonXmlChar(text) < text.size(); }

QString XmlChars(const QString& text)
{
    const qsizetype k = firstNonXmlChar(text);
    return k == text.size() ? text : replaceFrom(text, k);
}

// A view has no QString to share, so this overload builds one even when nothing needs replacing.
QString XmlChars(QStringView text)
{
    const qsizetype k = firstNonXmlChar(text);
    return k == text.size() ? text.toString() : replaceFrom(text.toString(), k);
}

namespace {

// Offsets are counted from 0 inside the scanner and shown from 1: offset 0 is reported as byte 1.
QString at(size_t offset) { return QStringLiteral("（第 %1 个字节处）").arg(offset + 1); }

// Pads to at least four hexadecimal digits: 0x1F gives U+001F, while 0x1F600 keeps its five
// digits.
QString codePoint(char32_t c) { return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper(); }

// One pass over the bytes; the first problem ends it with its reason.
class Scanner {
public:
    // Keeps only a pointer to the bytes, so the text must outlive the scanner. The UTF-8 check
    // over the whole text is made once here and decides which path character() takes.
    Scanner(QByteArrayView text, bool fromString)
        : m_t(text.data()), m_n(size_t(text.size())), m_fromString(fromString), m_utf8(text.isValidUtf8()) {}

    QString Run()
    {
        // The byte order mark is stepped over rather than cut off, so declaration() sees the text
        // behind it and reported offsets still count its three bytes.
        if (m_n >= 3 && std::memcmp(m_t, "\xEF\xBB\xBF", 3) == 0)
            m_p = 3;
        if (!declaration())
            return m_error;
        while (m_p < m_n) {
            const unsigned char c = static_cast<unsigned char>(m_t[m_p]);
            // Outside the root element only blanks and markup may stand (a parser that drops
            // the rest would hide that the answer was cut or doubled).
            if (m_depth == 0 && c != '<' && !IsXmlSpace(char(c)))
                return failAt(QStringLiteral("根元素之外还有文本"), m_p);
            // Must stay behind the depth test above: letters and digits are Plain and would
            // otherwise slip through outside the root element.
            if (kind(c) == Plain) {
                ++m_p;
                continue;
            }
            bool ok = true;
            switch (c) {
            case '<': ok = markup(); break;
            case '&': ok = reference(); break;
            case '>':
                // Looks back instead of ahead. The end of a CDATA section never arrives here,
                // since skipTo() consumes its "]]>" whole. The reported offset is that of the
                // first bracket.
                if (m_p >= 2 && m_t[m_p - 1] == ']' && m_t[m_p - 2] == ']')
                    return failAt(QStringLiteral("字符数据中不能有“]]>”"), m_p - 2);
                ++m_p;
                break;
            default: ok = character(); break;
            }
            if (!ok)
                return m_error;
        }
        return QString();
    }

private:
    enum Kind : unsigned char { Plain, Special };
    // Plain bytes can be stepped over singly; Special ones need a decision in Run(). Bytes from
    // 0x80 on are Special because they belong to longer sequences that must be taken as a unit.
    // The table is built once, on first use.
    static Kind kind(unsigned char c)
    {
        static const auto table = [] {
            std::array<Kind, 256> k{};
            for (int b = 0; b < 0x20; ++b)
                k[size_t(b)] = Special;
            k['\t'] = k['\n'] = k['\r'] = Plain;
            for (int b = 0x80; b < 0x100; ++b)
                k[size_t(b)] = Special;
            k['<'] = k['&'] = k['>'] = Special;
            return k;
        }();
        return table[c];
    }

    QString failAt(const QString& why, size_t offset)
    {
        m_error = why + at(offset);
        return m_error;
    }
    // Lets a step record its reason and leave in one statement; Run() then returns m_error.
    bool fail(const QString& why, size_t offset)
    {
        failAt(why, offset);
        return false;
    }

    // One character at m_p that is not plain ASCII: a control character or a UTF-8 sequence.
    bool character()
    {
        const size_t start = m_p;
        const unsigned char c = static_cast<unsigned char>(m_t[m_p]);
        if (c < 0x80) {
            if (c == '\t' || c == '\n' || c == '\r' || c >= 0x20) {
                ++m_p;
                return true;
            }
            return fail(QStringLiteral("含有 XML 不允许的字符 %1").arg(codePoint(c)), start);
        }
        if (m_utf8) {
            // Known to be UTF-8 (Qt's check is fast): only U+FFFE and U+FFFF remain to be found.
            if (c == 0xEF && m_p + 2 < m_n && m_t[m_p + 1] == '\xBF' && (m_t[m_p + 2] == '\xBE' || m_t[m_p + 2] == '\xBF'))
                return fail(QStringLiteral("含有 XML 不允许的字符 %1").arg(codePoint(m_t[m_p + 2] == '\xBE' ? 0xFFFE : 0xFFFF)),
                            start);
            // The lead byte alone gives the length: 0xE4 is below 0xF0 but not below 0xE0, so
            // three bytes. This relies on the whole text having been validated and on m_p standing
            // at a lead byte.
            m_p += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return true;
        }
        int len;
        char32_t u;
        // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would exceed U+10FFFF,
        // so neither is accepted as a lead byte. The masks keep the bits that belong to the code
        // point.
        if (c >= 0xC2 && c <= 0xDF) { len = 2; u = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; u = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; u = c & 0x07; }
        else return fail(QStringLiteral("不是有效的 UTF-8 文本"), start);
        // Has to precede the loop, which would otherwise read past the end when a sequence is cut
        // off.
        if (m_p + size_t(len) > m_n)
            return fail(QStringLiteral("不是有效的 UTF-8 文本"), start);
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(m_t[m_p + size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                return fail(QStringLiteral("不是有效的 UTF-8 文本"), start);
            // Each continuation byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
            u = (u << 6) | (cc & 0x3F);
        }
        // Overlong forms and values beyond U+10FFFF are no UTF-8; encoded surrogates neither.
        if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
            return fail(QStringLiteral("不是有效的 UTF-8 文本"), start);
        // With the ranges above ruled out, only U+FFFE and U+FFFF can still fail here.
        if (!IsXmlChar(u))
            return fail(QStringLiteral("含有 XML 不允许的字符 %1").arg(codePoint(u)), start);
        m_p += size_t(len);
        return true;
    }

    // "&...;" at m_p: one of the five predefined entities or a reference to a character XML
    // can carry.
    bool reference()
    {
        const size_t start = m_p;
        // Looks for the ';' but gives up at a blank, quote or markup character, or once the name
        // exceeds 64 bytes, so a stray '&' does not drag the search through the rest of the text.
        size_t e = m_p + 1;
        while (e < m_n && e - m_p <= 64 && m_t[e] != ';' && !IsXmlSpace(m_t[e]) && m_t[e] != '<' && m_t[e] != '&'
               && m_t[e] != '"' && m_t[e] != '\'')
            ++e;
        if (e >= m_n || m_t[e] != ';')
            return fail(QStringLiteral("“&”之后应为实体引用（如 &amp;amp;）"), start);
        const std::string_view name(m_t + m_p + 1, e - m_p - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
            m_p = e + 1;
            return true;
        }
        if (name.size() >= 2 && name[0] == '#') {
            // Only a lowercase x introduces hexadecimal. In "&#X41;" the X is read as a decimal
            // digit and makes the reference invalid.
            const bool hex = name[1] == 'x';
            size_t i = hex ? 2 : 1;
            char32_t u = 0;
            // False when no digit follows, as in "&#x;".
            bool ok = i < name.size();
            for (; ok && i < name.size(); ++i) {
                const char c = name[i];
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else { ok = false; break; }
                // Cannot overflow: u is at most 0x10FFFF before the step, and sixteen times that
                // still fits in 32 bits. Going beyond the limit ends the loop, so a long run of
                // digits does no harm.
                u = u * (hex ? 16 : 10) + char32_t(d);
                if (u > 0x10FFFF)
                    ok = false;
            }
            const QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
            if (!ok)
                return fail(QStringLiteral("字符引用『&%1;』无效").arg(text), start);
            if (!IsXmlChar(u))
                return fail(QStringLiteral("字符引用『&%1;』指向 XML 不允许的字符 %2").arg(text, codePoint(u)), start);
            m_p = e + 1;
            return true;
        }
        // "&;" and "&#;" end here too, as their names are too short for a character reference.
        return fail(QStringLiteral("引用了未声明的实体『&%1;』").arg(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                    start);
    }

    // The subtraction cannot wrap, because m_p never passes m_n.
    bool startsWith(std::string_view s) const { return m_n - m_p >= s.size() && std::memcmp(m_t + m_p, s.data(), s.size()) == 0; }

    // Skips to just after end, checking the characters on the way; false at the text's end
    // (pugixml then words the message).
    bool skipTo(std::string_view end, bool comment)
    {
        while (m_p < m_n) {
            // The end is tested before "--", or "-->" itself would be refused. A comment closed by
            // "--->" still fails: its first two dashes are met before the end matches.
            if (startsWith(end)) {
                m_p += end.size();
                return true;
            }
            if (comment && startsWith("--"))
                return fail(QStringLiteral("注释中不能有“--”"), m_p);
            const unsigned char c = static_cast<unsigned char>(m_t[m_p]);
            if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
                if (!character())
                    return false;
            } else {
                ++m_p;
            }
        }
        return true;
    }

    bool markup()
    {
        const size_t start = m_p;
        if (startsWith("<!--")) {
            // Stepping over the opening first keeps its dashes from counting towards the end, so
            // "<!-->" does not close itself.
            m_p += 4;
            return skipTo("-->", true);
        }
        if (startsWith("<![CDATA[")) {
            m_p += 9;
            return skipTo("]]>", false);
        }
        if (startsWith("<?")) {
            m_p += 2;
            return skipTo("?>", false);
        }
        // Comes after the comment and CDATA tests, which share this beginning; whatever is left is
        // refused.
        if (startsWith("<!"))
            return fail(QStringLiteral("含有文档类型定义（<!DOCTYPE>），其中的实体不会被展开，不予读取"), start);
        // A tag: quoted attribute values may hold '>', and never '<'.
        ++m_p;
        const bool closing = m_p < m_n && m_t[m_p] == '/';
        // In "<a/><b/>" the depth is back at 0 and a root was seen, so the second tag is refused
        // at its '<'. Comments and processing instructions returned earlier and may follow the
        // root.
        if (!closing && m_depth == 0 && m_rootSeen)
            return fail(QStringLiteral("有不止一个根元素"), start);
        char quote = 0;
        static const auto plain = [] {
            std::array<bool, 256> k{};
            for (int b = 0x20; b < 0x80; ++b)
                k[size_t(b)] = true;
            k['\t'] = k['\n'] = k['\r'] = true;
            for (const unsigned char b : {'"', '\'', '<', '>', '&'})
                k[b] = false;
            return k;
        }();
        while (m_p < m_n) {
            // Runs over ordinary bytes quickly and stops at quotes, '<', '>', '&', forbidden
            // control characters and bytes from 0x80 on.
            while (m_p < m_n && plain[static_cast<unsigned char>(m_t[m_p])])
                ++m_p;
            if (m_p >= m_n)
                break;
            const char c = m_t[m_p];
            if (quote) {
                // Only the same kind of quote closes a value, so an apostrophe inside double
                // quotes is ordinary text.
                if (c == quote) {
                    quote = 0;
                } else if (c == '<') {
                    return fail(QStringLiteral("属性值中不能有“<”"), m_p);
                } else if (c == '&') {
                    if (!reference())
                        return false;
                    // reference() has already moved m_p behind the ';', so the step at the end of
                    // the loop must be skipped.
                    continue;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                // "<a><b/></a>" takes the depth through 1, 1 and 0. A closing tag at depth 0
                // leaves it there, as the unsigned count would wrap. Names are not compared here.
                if (closing)
                    m_depth = m_depth > 0 ? m_depth - 1 : 0;
                else if (m_t[m_p - 1] != '/')
                    ++m_depth;
                m_rootSeen = true;
                ++m_p;
                return true;
            } else if (c == '<') {
                return true; // an unclosed tag: pugixml says so
            }
            const unsigned char u = static_cast<unsigned char>(c);
            if (u >= 0x80 || (u < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
                if (!character())
                    return false;
            } else {
                ++m_p;
            }
        }
        return true;
    }

    // The XML declaration, when the text starts with one: its encoding must be the one the
    // text is in.
    bool declaration()
    {
        // The blank tells the declaration from targets such as "xml-stylesheet". m_p is not moved,
        // so Run() scans the declaration again as a processing instruction and checks its
        // characters.
        if (!startsWith("<?xml") || m_p + 5 >= m_n || !IsXmlSpace(m_t[m_p + 5]))
            return true;
        const std::string_view rest(m_t + m_p, m_n - m_p);
        const size_t end = rest.find("?>");
        if (end == std::string_view::npos)
            return true; // pugixml words the message
        // Limited to the declaration, so that the word "encoding" in the content is never taken
        // for it.
        const std::string_view decl = rest.substr(0, end);
        const size_t k = decl.find("encoding");
        if (k == std::string_view::npos)
            return true;
        // 8 is the length of "encoding". For encoding="UTF-8" at k = 0, v goes from 8 at the '='
        // to 9 at the quote, and the name starts at 10.
        size_t v = k + 8;
        while (v < decl.size() && IsXmlSpace(decl[v]))
            ++v;
        if (v >= decl.size() || decl[v] != '=')
            return true;
        ++v;
        while (v < decl.size() && IsXmlSpace(decl[v]))
            ++v;
        if (v >= decl.size() || (decl[v] != '"' && decl[v] != '\''))
            return true;
        const size_t close = decl.find(decl[v], v + 1);
        if (close == std::string_view::npos)
            return true;
        const std::string_view name = decl.substr(v + 1, close - v - 1);
        if (AsciiSameText(name, "UTF-8") || (m_fromString && (AsciiSameText(name, "UTF-16") || AsciiSameText(name, "UCS-2"))))
            return true;
        return fail(QStringLiteral("声明的编码为『%1』，只能读取 UTF-8 文本")
                        .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))),
                    m_p + v + 1);
    }

    const char* m_t;
    size_t m_n;
    bool m_fromString;
    bool m_utf8;            // the whole text is valid UTF-8
    size_t m_p = 0;
    size_t m_depth = 0;     // elements open at m_p
    // Set at the end of every tag, but it matters only once the depth is 0 again.
    bool m_rootSeen = false;
    QString m_error;
};

// Hashes the characters, not the pointer, to agree with CStrEq; equal names at different addresses
// must meet in the set.
struct CStrHash {
    size_t operator()(const char* s) const noexcept { return std::hash<std::string_view>()(s); }
};
struct CStrEq {
    bool operator()(const char* a, const char* b) const noexcept { return std::strcmp(a, b) == 0; }
};

// The first attribute an element names twice, or nullptr.
const char* repeatedAttribute(pugi::xml_node e)
{
    int n = 0;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        ++n;
    if (n < 2)
        return nullptr;
    // Comparing all pairs costs at most 120 comparisons for 16 attributes and allocates nothing;
    // longer lists use a set.
    if (n <= 16) {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                if (std::strcmp(a.name(), b.name()) == 0)
                    return a.name();
        return nullptr;
    }
    // Holds pointers to names owned by the document, which must not change meanwhile. The returned
    // name belongs to the document too.
    std::unordered_set<const char*, CStrHash, CStrEq> seen;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (!seen.insert(a.name()).second)
            return a.name();
    return nullptr;
}

} // namespace

QString XmlTextError(QByteArrayView utf8, bool fromString) { return Scanner(utf8, fromString).Run(); }

QString XmlRepeatedAttributeError(pugi::xml_node element)
{
    if (const char* name = repeatedAttribute(element))
        return QStringLiteral("元素『%1』的属性『%2』重复")
            .arg(QString::fromUtf8(element.name()), QString::fromUtf8(name));
    return QString();
}

QString XmlTreeError(const pugi::xml_document& doc, pugi::xml_node rowsParent, const char* rowName)
{
    int roots = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element)
            ++roots;
        else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            return QStringLiteral("根元素之外还有文本");
    }
    if (roots > 1)
        return QStringLiteral("有不止一个根元素");
    // Every element, without recursion: an answer may nest deeply.
    const pugi::xml_node top = doc.document_element();
    pugi::xml_node n = top;
    while (n) {
        // Only the row element itself is exempt; the walk still goes down into it and checks its
        // descendants. A null rowName switches the exemption off.
        if (n.type() == pugi::node_element
            && !(rowName && n.parent() == rowsParent && std::strcmp(n.name(), rowName) == 0)) {
            const QString why = XmlRepeatedAttributeError(n);
            if (!why.isEmpty())
                return why;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // From the last child, climbs until an ancestor has a next sibling or the root is reached.
        while (n && !n.next_sibling() && n != top)
            n = n.parent();
        // Stopping at the root keeps the walk from going on to comments or instructions beside it.
        if (!n || n == top)
            break;
        n = n.next_sibling();
    }
    return QString();
}

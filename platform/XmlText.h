#pragma once
// What XML 1.0 allows in a document's text, for the writers and readers of business texts.
// pugixml, which parses them, is lenient: it takes characters XML forbids, references to
// entities nobody declared, the same attribute twice and more. The readers check these
// rules themselves, so that a broken answer is refused with its reason instead of being read
// as something else; the writers never produce such text.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <pugixml.hpp>

#include <string_view>

// True for a character XML 1.0 can carry: tab, line feed, carriage return, U+0020..U+D7FF,
// U+E000..U+FFFD and U+10000..U+10FFFF.
constexpr bool IsXmlChar(char32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// XML's white space between markup: space, tab, line feed, carriage return.
constexpr bool IsXmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The two texts equal with ASCII letters compared regardless of case, as XML compares
// encoding names and the rowset format its type names and flags.
constexpr bool AsciiSameText(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The text with every character XML 1.0 cannot carry, raw or as a reference (NUL, the other
// control characters but tab and line breaks, U+FFFE, U+FFFF, half of a surrogate pair),
// replaced by U+FFFD: a value keeps its length and everything after such a character
// instead of being cut or refused. Returns the text itself (no copy) when it is clean.
QString XmlChars(const QString& text);
QString XmlChars(QStringView text);
// True when XmlChars would change the text.
bool HasNonXmlChars(QStringView text) noexcept;

// The reason (without a prefix naming the text) why the UTF-8 text is no XML 1.0 document in the respects pugixml does not
// check, "" when there is none: text that is not UTF-8, characters XML cannot carry (raw or
// as character references), an entity reference other than the five predefined ones, '<' in
// an attribute value, "--" inside a comment, "]]>" in character data, a document type
// declaration (whose entities would not be expanded), and an encoding declaration other than
// UTF-8. fromString: the text was UTF-16 in memory before it became UTF-8, so a declaration
// of UTF-16 matches too.
QString XmlTextError(QByteArrayView utf8, bool fromString = false);

// The reason why a parsed document breaks a rule of XML 1.0 that pugixml does not check, ""
// when it breaks none: one root element, with nothing but comments and processing
// instructions beside it; no element names the same attribute twice. Children of rowsParent
// named rowName are left out of the attribute check (a reader that checks them on the way).
QString XmlTreeError(const pugi::xml_document& doc, pugi::xml_node rowsParent = {}, const char* rowName = nullptr);
// The same attribute check for one element.
QString XmlRepeatedAttributeError(pugi::xml_node element);

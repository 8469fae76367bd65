/*
 * Turns the XML text of a business message into a set of attributes looked up without regard to
 * case, and converts single values on request. Parse checks the size, runs prescan over the raw
 * text, and only then lets pugixml build a document, whose shape it checks before copying the
 * attributes into m_attrs and their lower-case names into m_index. The getters reach both through
 * find and change nothing, so they can be called in any order. Refusals leave as BusinessError;
 * ParseDate instead returns an invalid QDate and leaves the throwing to Date and OptionalDate.
 */
#include "ParamText.h"

#include <QRegularExpression>
#include <cmath>
#include <pugixml.hpp>

#include "BusinessError.h"

namespace {

// The operator reads the reason in Chinese; the parser only has English descriptions.
QString parseProblem(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_bad_start_element: return QStringLiteral("元素开始标记写法有误");
    case pugi::status_bad_attribute: return QStringLiteral("属性写法有误（缺少引号、等号或结尾）");
    case pugi::status_bad_end_element: return QStringLiteral("元素结束标记写法有误");
    case pugi::status_end_element_mismatch: return QStringLiteral("元素没有正确结束");
    case pugi::status_bad_pcdata: return QStringLiteral("文本内容写法有误");
    case pugi::status_bad_cdata: return QStringLiteral("CDATA 段写法有误");
    case pugi::status_bad_comment: return QStringLiteral("注释写法有误");
    case pugi::status_bad_pi: return QStringLiteral("处理指令写法有误");
    case pugi::status_bad_doctype: return QStringLiteral("文档类型声明写法有误");
    case pugi::status_unrecognized_tag: return QStringLiteral("无法识别的标记");
    case pugi::status_out_of_memory: return QStringLiteral("内存不足");
    // Also takes the status codes without a case of their own, so every parser failure has a text.
    default: return QStringLiteral("无法解析");
    }
}

// XML 1.0's Char production: tab, line feed, carriage return and everything from U+0020 on
// except the surrogates, U+FFFE and U+FFFF.
bool allowedChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Pads to four digits but never cuts: 0x1F gives U+001F, 0x1F600 gives U+1F600.
QString codePoint(char32_t c) { return "U+" + QString::number(qulonglong(c), 16).toUpper().rightJustified(4, QLatin1Char('0')); }

// Needed before toULongLong, which by itself would also take a leading plus sign, blanks or a 0x
// prefix. An empty text is refused, which covers "&#;" and "&#x;".
bool isDigits(QStringView s, int base)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        // QChar::isDigit is true for the digits of other scripts too; the bound of 128 keeps ASCII
        // ones.
        const bool ok = base == 16 ? (c.isDigit() && c.unicode() < 128) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')
                                   : c >= '0' && c <= '9';
        if (!ok)
            return false;
    }
    return true;
}

// The reference that starts with the '&' at position at; returns the characters it spans.
qsizetype checkReference(const QString& text, qsizetype at)
{
    // For "&amp;" at position 0 the semicolon is at 4, the name is the 3 characters from position
    // 1, and 5 is returned, so that prescan goes on behind the semicolon.
    const qsizetype semi = text.indexOf(QLatin1Char(';'), at + 1);
    const QString where = QString("（第 %1 个字符处）").arg(at + 1);
    // The longest allowed reference is a character reference of seven hexadecimal digits.
    if (semi < 0 || semi - at > 12) {
        throw BusinessError(QString("参数文本不是有效的XML：“&”后不是实体或字符引用，文本中的“&”应写作“&amp;”%1").arg(where));
    }
    const QStringView name = QStringView(text).mid(at + 1, semi - at - 1);
    static const char* const predefined[] = {"amp", "lt", "gt", "quot", "apos"};
    for (const char* p : predefined)
        if (name == QLatin1String(p))
            return semi - at + 1;
    if (name.startsWith(QLatin1Char('#'))) {
        // Only a small x marks hexadecimal: "&#X41;" is read as decimal and fails in isDigits on
        // the X.
        const bool hex = name.size() > 1 && name[1] == QLatin1Char('x');
        const QStringView digits = name.mid(hex ? 2 : 1);
        // Eight digits cannot overflow the 64-bit value, so the range test below sees the number
        // as written. "&#65;" passes with 65; "&#0;" is well formed but allowedChar refuses 0,
        // just as it refuses a NUL written directly.
        bool ok = isDigits(digits, hex ? 16 : 10) && digits.size() <= 8;
        const qulonglong value = ok ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
        if (!ok || value > 0x10FFFF || !allowedChar(char32_t(value)))
            throw BusinessError(QString("参数文本不是有效的XML：字符引用“&%1;”不是 XML 允许的字符%2")
                                    .arg(name.toString(), where));
        return semi - at + 1;
    }
    throw BusinessError(QString("参数文本不是有效的XML：未声明的实体“&%1;”%2").arg(name.toString(), where));
}

// What the parser would let through unremarked: characters XML does not allow (the parser
// keeps control characters and stops at NUL) and references it leaves as they stand. Counts
// the attributes on the way, so that a text of a hundred thousand is refused before any parser
// builds them.
void prescan(const QString& text, int maxAttributes)
{
    // In Comment and CData an ampersand, a quote or an equals sign is plain text, so the reference
    // check and the attribute count belong to Markup alone.
    enum { Markup, Comment, CData } mode = Markup;
    bool inTag = false;       // between the name of an element and its '>'
    QChar quote;              // the quote of the attribute value being read, or none
    int attributes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is judged as one code point and skipped as two units. A surrogate
        // without its partner stays as it is and fails allowedChar. Positions in the messages
        // count UTF-16 units from 1.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // Stands before the test of mode, so comments and CDATA sections are held to the same
        // characters.
        if (!allowedChar(c))
            throw BusinessError(QString("参数文本含有 XML 不允许的字符 %1（第 %2 个字符处）").arg(codePoint(c)).arg(i + 1));
        const QStringView rest = QStringView(text).mid(i);
        if (mode == Markup) {
            // Inside a value only the same kind of quote ends it. In a="x>y=z" the first equals
            // sign counts one attribute, then the '>' and the second equals sign are passed over.
            if (inTag && !quote.isNull()) {
                if (c == quote.unicode())
                    quote = QChar();
            } else if (inTag && (c == '"' || c == '\'')) {
                quote = QChar(char16_t(c));
            } else if (inTag && c == '=') {
                // Each equals sign outside quotes stands for one attribute. The count rises before
                // the comparison, so exactly maxAttributes pass and the next one throws.
                if (++attributes > maxAttributes)
                    throw BusinessError(QString("参数文本的属性超过 %1 个，不予处理").arg(maxAttributes));
            } else if (inTag && c == '>') {
                inTag = false;
            } else if (c == '<' && i + 1 < n && text[i + 1] != '!' && text[i + 1] != '?' && text[i + 1] != '/') {
                // Declarations, processing instructions and end tags do not set inTag, so the
                // version="1.0" of an XML declaration is not counted as an attribute.
                inTag = true;
            }
            // Runs whether or not a quote is open, because references occur in attribute values as
            // well as in text.
            if (c == '&') {
                width = checkReference(text, i);
            } else if (rest.startsWith(QLatin1String("<!--"))) {
                mode = Comment;
                // Skips the whole opening mark, so that its own dashes cannot serve as the end:
                // "<!-->" leaves the comment open.
                width = 4;
            } else if (rest.startsWith(QLatin1String("<![CDATA["))) {
                mode = CData;
                width = 9;
            }
        } else if (mode == Comment && rest.startsWith(QLatin1String("-->"))) {
            mode = Markup;
            width = 3;
        } else if (mode == CData && rest.startsWith(QLatin1String("]]>"))) {
            mode = Markup;
            width = 3;
        }
        i += width;
    }
}

} // namespace

ParamText ParamText::Parse(const QString& text, bool emptyAllowed, const QString& root)
{
    ParamText p;
    // With emptyAllowed a blank text gives an object without attributes and with an empty
    // RootName; root is not compared, and a later read of a required attribute throws.
    if (text.trimmed().isEmpty()) {
        if (emptyAllowed)
            return p;
        throw BusinessError("参数文本为空");
    }
    // Sizes first, before anything reads the text: one message is a few hundred bytes.
    const QString tooLong = QString("参数文本超过 %1 字节，不予处理").arg(MaxBytes);
    // A UTF-16 unit needs at least one byte in UTF-8, so this cheap test spares the conversion of
    // texts that must fail anyway. 400,000 Chinese characters pass here and fail below with
    // 1,200,000 bytes.
    if (text.size() > MaxBytes)
        throw BusinessError(tooLong);
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > MaxBytes)
        throw BusinessError(tooLong);
    prescan(text, MaxAttributes);

    // Owns the nodes and ends with this call, which is why names and values are copied into
    // QStrings below.
    pugi::xml_document doc;
    // Parsed as a fragment so that text beside the element is kept and can be refused: the
    // parser otherwise drops it, and a second element, silently.
    const pugi::xml_parse_result ok = doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                      pugi::parse_default | pugi::parse_fragment | pugi::parse_doctype,
                                                      pugi::encoding_utf8);
    if (!ok) {
        // The parser counts bytes, the operator characters. If the 7 bytes of "<参 a=" precede the
        // error, they decode to 5 characters and the message says 6.
        const qsizetype at = QString::fromUtf8(utf8.left(qsizetype(ok.offset))).size() + 1;
        throw BusinessError(QString("参数文本不是有效的XML：%1（第 %2 个字符处）").arg(parseProblem(ok.status)).arg(at));
    }
    pugi::xml_node element;
    // Blanks and line breaks around the element make no node under parse_default, so they pass;
    // other text beside it becomes a node and is refused.
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_element) {
            if (element)
                throw BusinessError("参数文本不是有效的XML：只能有一个元素");
            element = n;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            throw BusinessError("参数文本不是有效的XML：元素之外不能有文本");
        } else if (n.type() == pugi::node_doctype) {
            // Entities a document type would declare are never expanded: refuse it whole.
            throw BusinessError("参数文本不能含有文档类型声明（<!DOCTYPE>）");
        }
    }
    // A fragment without an element is no error to the parser, so this has to be tested here.
    if (!element)
        throw BusinessError("参数文本不是有效的XML：没有元素");
    p.m_root = QString::fromUtf8(element.name());
    if (!root.isEmpty() && p.m_root.compare(root, Qt::CaseInsensitive) != 0)
        throw BusinessError(QString("参数文本的元素应为 <%1>，收到 <%2>").arg(root, p.m_root));
    for (const pugi::xml_node& n : element.children()) {
        if (n.type() == pugi::node_element)
            throw BusinessError(QString("参数元素 <%1> 不能含有子元素 <%2>").arg(p.m_root, QString::fromUtf8(n.name())));
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            throw BusinessError(QString("参数元素 <%1> 不能含有文本，参数只能写在属性中").arg(p.m_root));
    }
    int count = 0;
    for (const pugi::xml_attribute& a : element.attributes()) {
        if (++count > MaxAttributes)
            throw BusinessError(QString("参数文本的属性超过 %1 个，不予处理").arg(MaxAttributes));
        const QString name = QString::fromUtf8(a.name());
        // Names are read without regard to case, so id and ID together would be ambiguous.
        const QString key = name.toLower();
        if (p.m_index.contains(key))
            throw BusinessError(QString("参数中的属性 %1 重复出现").arg(name));
        // Inserted before the append, so the current size is the position the new pair will get: 0
        // for the first. The pair keeps the name as written; only the key is lower-case.
        p.m_index.insert(key, p.m_attrs.size());
        p.m_attrs.append({name, QString::fromUtf8(a.value())});
    }
    return p;
}

// Returns a pointer into m_attrs, or null when the attribute is absent. It holds as long as this
// object lives and its list is not changed.
const QString* ParamText::find(const QString& name) const
{
    const auto it = m_index.constFind(name.toLower());
    return it == m_index.constEnd() ? nullptr : &m_attrs[*it].second;
}

bool ParamText::Has(const QString& name) const { return find(name) != nullptr; }

// The fallback replaces a missing attribute, not an empty one: with Name="" the result is an empty
// text.
QString ParamText::Optional(const QString& name, const QString& fallback) const
{
    const QString* v = find(name);
    return v ? *v : fallback;
}

// Counts UTF-16 units of the value as sent, outer blanks included. A missing attribute passes;
// Text reports that one.
void ParamText::RequireLength(const QString& name, int maxLength, const QString& label) const
{
    const QString* v = find(name);
    if (v && v->size() > maxLength)
        throw BusinessError(QString("%1（参数 %2）超过 %3 个字符").arg(label, name).arg(maxLength));
}

QString ParamText::Text(const QString& name) const
{
    if (!Has(name))
        throw BusinessError(QString("参数缺少属性 %1").arg(name));
    return Optional(name);
}

// " 12 " gives 12. An empty value, "12.0" and 2147483648, which is beyond int, all end in the same
// refusal.
int ParamText::Integer(const QString& name) const
{
    const QString t = Text(name).trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        throw BusinessError(QString("参数 %1 的值“%2”不是整数").arg(name, t));
    return v;
}

double ParamText::Number(const QString& name) const
{
    const QString t = Text(name).trimmed();
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw BusinessError(QString("参数 %1 的值“%2”不是数字").arg(name, t));
    return v;
}

bool ParamText::Flag(const QString& name) const
{
    const QString t = Text(name).trimmed();
    if (t == "1")
        return true;
    if (t == "0")
        return false;
    throw BusinessError(QString("参数 %1 的值“%2”应为 0 或 1").arg(name, t));
}

// Each of the three spellings fills its own pair of groups: 2 and 3 for dashes, 4 and 5 for
// slashes, 6 and 7 for eight digits. The separators cannot be mixed, and with them month and day
// may have one digit.
QDate ParamText::ParseDate(const QString& text)
{
    static const QRegularExpression re(
        R"(^(\d{4})(?:-(\d{1,2})-(\d{1,2})|/(\d{1,2})/(\d{1,2})|(\d{2})(\d{2}))$)");
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDate();
    const int y = m.captured(1).toInt();
    // For "20240305" groups 2 and 4 are empty, so group 6 gives month 3 and group 7 day 5. An
    // impossible day such as 2024-02-30 matches the pattern but yields an invalid QDate, so
    // callers test isValid.
    for (int g : {2, 4, 6})
        if (!m.captured(g).isEmpty())
            return QDate(y, m.captured(g).toInt(), m.captured(g + 1).toInt());
    return QDate();
}

QDate ParamText::Date(const QString& name) const
{
    const QString t = Text(name);
    const QDate d = ParseDate(t);
    if (!d.isValid())
        throw BusinessError(QString("参数 %1 的日期“%2”无效").arg(name, t));
    return d;
}

// A missing and a blank attribute both give the null date; a text that is there but is no date
// still throws.
QDate ParamText::OptionalDate(const QString& name) const
{
    const QString t = Optional(name).trimmed();
    if (t.isEmpty())
        return QDate();
    const QDate d = ParseDate(t);
    if (!d.isValid())
        throw BusinessError(QString("参数 %1 的日期“%2”无效").arg(name, t));
    return d;
}

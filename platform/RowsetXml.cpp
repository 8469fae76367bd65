#include "RowsetXml.h"

#include "DateUtils.h"
#include "XmlText.h"

#include <pugixml.hpp>

#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::string_view kSchemaNs = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr std::string_view kDataTypeNs = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr std::string_view kRowsetNs = "urn:schemas-microsoft-com:rowset";
constexpr std::string_view kRowNs = "#RowsetSchema";

struct ReadError {
    QString message;
};

[[noreturn]] void fail(const QString& message) { throw ReadError{message}; }

QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string_view prefixOf(std::string_view qname)
{
    const size_t c = qname.find(':');
    return c == std::string_view::npos ? std::string_view() : qname.substr(0, c);
}

std::string_view localOf(std::string_view qname)
{
    const size_t c = qname.find(':');
    return c == std::string_view::npos ? qname : qname.substr(c + 1);
}

// The namespace URI a prefix stands for at an element ("" prefix: the default namespace).
std::string_view resolvePrefix(pugi::xml_node node, std::string_view prefix)
{
    for (; node && node.type() == pugi::node_element; node = node.parent()) {
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view n = a.name();
            if (prefix.empty() ? n == "xmlns" : (n.size() == prefix.size() + 6 && n.substr(0, 6) == "xmlns:" && n.substr(6) == prefix))
                return a.value();
        }
    }
    return prefix == "xml" ? std::string_view("http://www.w3.org/XML/1998/namespace") : std::string_view();
}

bool elementIs(pugi::xml_node e, std::string_view ns, std::string_view local)
{
    const std::string_view name = e.name();
    return localOf(name) == local && resolvePrefix(e, prefixOf(name)) == ns;
}

// An attribute of an element by namespace URI and local name; unprefixed attributes
// have no namespace.
pugi::xml_attribute attrNs(pugi::xml_node e, std::string_view ns, std::string_view local)
{
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        const std::string_view p = prefixOf(name);
        if (p.empty() || p == "xmlns" || localOf(name) != local)
            continue;
        if (resolvePrefix(e, p) == ns)
            return a;
    }
    return {};
}

pugi::xml_attribute attrPlain(pugi::xml_node e, std::string_view local)
{
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        if (std::string_view(a.name()) == local)
            return a;
    return {};
}

pugi::xml_node childNs(pugi::xml_node e, std::string_view ns, std::string_view local)
{
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && elementIs(c, ns, local))
            return c;
    return {};
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && IsXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

DataTypeEnum typeOf(std::string_view dtType, std::string_view dbType, bool isLong)
{
    if (AsciiSameText(dbType, "currency"))
        return adCurrency;
    if (dtType.empty())
        return isLong ? adLongVarWChar : adVarWChar;
    if (dtType == "int" || dtType == "i4") return adInteger;
    if (dtType == "i1") return adTinyInt;
    if (dtType == "i2") return adSmallInt;
    if (dtType == "i8") return adBigInt;
    if (dtType == "ui1") return adUnsignedTinyInt;
    if (dtType == "ui2") return adUnsignedSmallInt;
    if (dtType == "ui4") return adUnsignedInt;
    if (dtType == "ui8") return adUnsignedBigInt;
    if (dtType == "r4") return adSingle;
    if (dtType == "r8" || dtType == "float") return adDouble;
    if (dtType == "fixed.14.4") return adCurrency;
    if (dtType == "number") return AsciiSameText(dbType, "decimal") ? adDecimal : adNumeric;
    if (dtType == "boolean") return adBoolean;
    if (dtType == "dateTime" || dtType == "dateTime.tz")
        return AsciiSameText(dbType, "timestamp") ? adDBTimeStamp : adDate;
    if (dtType == "date") return adDBDate;
    if (dtType == "time" || dtType == "time.tz") return adDBTime;
    if (dtType == "uuid") return adGUID;
    if (AsciiSameText(dbType, "str"))
        return isLong ? adLongVarChar : adVarChar;
    return isLong ? adLongVarWChar : adVarWChar;
}

int toInt(const char* s, int fallback)
{
    if (!s || !*s)
        return fallback;
    int v = fallback;
    const std::string_view t = trim(s);
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// --- cells ---

bool parseInt(std::string_view t, qint64& out)
{
    t = trim(t);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool parseDouble(std::string_view t, double& out)
{
    t = trim(t);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(out);
}

// Decimal text to ten-thousandths, exactly for up to four decimals (then rounded).
bool parseCurrency(std::string_view t, qint64& units)
{
    double d;
    if (!parseDouble(t, d))
        return false;
    const double u = std::round(d * 10000.0);
    if (!(u > -9.2e18 && u < 9.2e18))
        return false;
    units = qint64(u);
    return true;
}

bool parseBool(std::string_view t, qint64& out)
{
    t = trim(t);
    if (AsciiSameText(t, "true") || t == "1" || t == "-1") { out = 1; return true; }
    if (AsciiSameText(t, "false") || t == "0") { out = 0; return true; }
    return false;
}

int digits(std::string_view t, size_t at, size_t n, bool& ok)
{
    int v = 0;
    if (at + n > t.size()) { ok = false; return 0; }
    for (size_t k = at; k < at + n; ++k) {
        if (t[k] < '0' || t[k] > '9') { ok = false; return 0; }
        v = v * 10 + (t[k] - '0');
    }
    return v;
}

constexpr qint64 daysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

int daysInMonth(int y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

bool parseTime(std::string_view t, size_t at, double& frac)
{
    bool ok = true;
    const int h = digits(t, at, 2, ok);
    if (!ok || at + 2 >= t.size() || t[at + 2] != ':') return false;
    const int mi = digits(t, at + 3, 2, ok);
    int s = 0, ms = 0;
    size_t p = at + 5;
    if (ok && p < t.size() && t[p] == ':') {
        s = digits(t, p + 1, 2, ok);
        p += 3;
        if (ok && p < t.size() && t[p] == '.') {
            ++p;
            int scale = 100;
            while (p < t.size() && t[p] >= '0' && t[p] <= '9') {
                ms += (t[p] - '0') * scale;
                scale /= 10;
                ++p;
            }
        }
    }
    if (!ok) return false;
    if (p < t.size() && t[p] == 'Z') ++p;
    if (p != t.size() || h > 23 || mi > 59 || s > 59) return false;
    frac = (((h * 60.0 + mi) * 60.0 + s) * 1000.0 + ms) / MSecsPerDay;
    return true;
}

// yyyy-mm-dd, yyyy-mm-ddThh:mm[:ss[.fff]][Z] (also with a space), or hh:mm:ss alone.
bool parseDate(std::string_view t, double& out)
{
    t = trim(t);
    if (t.size() >= 5 && t[2] == ':') {
        double frac;
        if (!parseTime(t, 0, frac)) return false;
        out = frac;
        return true;
    }
    bool ok = true;
    const int y = digits(t, 0, 4, ok);
    if (!ok || t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
    const int m = digits(t, 5, 2, ok);
    const int d = digits(t, 8, 2, ok);
    if (!ok || y < 1 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return false;
    constexpr qint64 epoch = daysFromCivil(1899, 12, 30);
    const qint64 days = daysFromCivil(y, m, d) - epoch;
    double frac = 0;
    if (t.size() > 10) {
        if ((t[10] != 'T' && t[10] != ' ') || !parseTime(t, 11, frac))
            return false;
    }
    out = days < 0 ? double(days) - frac : double(days) + frac;
    return true;
}

const char* kindName(CellKind k)
{
    switch (k) {
    case CellKind::Integer: return "整数";
    case CellKind::Boolean: return "逻辑值";
    case CellKind::Currency: case CellKind::Double: case CellKind::Decimal: return "数字";
    case CellKind::Date: return "日期";
    case CellKind::Text: return "文本";
    }
    return "";
}

// --- rows read straight from the answer's text ---
//
// The rows are nearly all of an answer. Building pugixml's tree for them and walking it
// costs more than the parse itself, so the usual shape is read from the text: pugixml
// parses the answer with the rows cut out (everything else, the schema included, is
// checked as before), and the rows in between are read here. Only the plain form is read
// this way: `<z:row key="value" .../>` elements and blanks, keys of the schema, the five
// predefined entities and character references. Anything else (comments, other elements,
// namespace declarations on a row, a duplicate or unknown attribute, a value that does
// not fit its column) sends the whole answer through the full document, which alone gives
// the error messages, so both ways give the same record set.

struct FallBack {};

bool isNameStart(unsigned char c) { return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isPlainName(std::string_view s)
{
    if (s.empty() || !isNameStart(static_cast<unsigned char>(s[0])))
        return false;
    for (const char c : s)
        if (!isNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

void appendUtf8(std::string& out, char32_t u)
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// The predefined entities and character references of an attribute value; false for
// anything else (the full document then decides).
bool decodeEscapes(const char* s, const char* e, std::string& out)
{
    out.clear();
    while (s < e) {
        const char* amp = static_cast<const char*>(std::memchr(s, '&', size_t(e - s)));
        if (!amp) {
            out.append(s, e);
            break;
        }
        out.append(s, amp);
        const char* semi = static_cast<const char*>(std::memchr(amp, ';', size_t(e - amp)));
        if (!semi)
            return false;
        const std::string_view ent(amp + 1, size_t(semi - amp - 1));
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (ent.size() >= 2 && ent[0] == '#') {
            const bool hex = ent[1] == 'x';
            size_t i = hex ? 2 : 1;
            if (i >= ent.size() || ent.size() - i > 7)
                return false;
            char32_t u = 0;
            for (; i < ent.size(); ++i) {
                const char c = ent[i];
                int d;
                if (c >= '0' && c <= '9') d = c - '0';
                else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
                else return false;
                u = u * (hex ? 16 : 10) + char32_t(d);
            }
            if (!IsXmlChar(u))
                return false;
            appendUtf8(out, u);
        } else {
            return false;
        }
        s = semi + 1;
    }
    return true;
}

// Where the data element's content lies in the answer's text, found before any parse.
struct RowsSpan {
    size_t tagAt = 0;     // the data start tag's '<'
    size_t bodyAt = 0;    // just after its '>'
    size_t closeAt = 0;   // the close tag's '<'
};

// Finds the first element named <prefix:>data that has content, skipping comments,
// processing instructions and CDATA on the way; false when the text looks otherwise.
bool findRowsSpan(const char* t, size_t n, RowsSpan& span)
{
    size_t p = 0;
    auto skipTo = [&](std::string_view end) {
        const std::string_view rest(t + p, n - p);
        const size_t k = rest.find(end);
        if (k == std::string_view::npos)
            return false;
        p += k + end.size();
        return true;
    };
    for (;;) {
        const void* lt = std::memchr(t + p, '<', n - p);
        if (!lt)
            return false;
        p = size_t(static_cast<const char*>(lt) - t);
        const std::string_view rest(t + p, n - p);
        if (rest.substr(0, 4) == "<!--") {
            if (!skipTo("-->")) return false;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            if (!skipTo("]]>")) return false;
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            if (!skipTo("?>")) return false;
            continue;
        }
        if (rest.substr(0, 2) == "<!")
            return false; // a document type: leave it to the full document
        const size_t tagAt = p;
        size_t q = p + 1;
        const bool closing = q < n && t[q] == '/';
        if (closing)
            ++q;
        const size_t nameAt = q;
        while (q < n && isNameChar(static_cast<unsigned char>(t[q])))
            ++q;
        const std::string_view qname(t + nameAt, q - nameAt);
        // The rest of the tag, quoted values may hold '>'.
        char quote = 0;
        while (q < n && (quote || t[q] != '>')) {
            if (quote ? t[q] == quote : (t[q] == '"' || t[q] == '\''))
                quote = quote ? 0 : t[q];
            ++q;
        }
        if (q >= n)
            return false;
        p = q + 1;
        if (closing || localOf(qname) != "data")
            continue;
        if (t[q - 1] == '/')
            return false; // an empty data element: nothing to gain
        std::string close = "</";
        close += qname;
        const size_t c = std::string_view(t, n).find(close, p);
        if (c == std::string_view::npos)
            return false;
        span = {tagAt, p, c};
        return true;
    }
}

// Reads the rows between p and e (the data element's content); throws FallBack at
// anything but the plain form.
void readRowsText(_Recordset& rs, const std::vector<std::string>& keys, const std::vector<CellKind>& kinds,
                  const std::vector<DataTypeEnum>& types, const std::unordered_map<std::string_view, int>& byKey,
                  const std::string& rowName, const char* p, const char* const e)
{
    const int ncols = int(keys.size());
    size_t count = 0;
    for (const char* c = p; (c = static_cast<const char*>(std::memchr(c, '<', size_t(e - c)))); ++c)
        ++count;
    rs.Reserve(int(count));
    for (int c = 0; c < ncols; ++c)
        if (kinds[size_t(c)] == CellKind::Text)
            rs.ReserveText(c, qsizetype(std::min<size_t>(size_t(e - p), count * 48)));

    // Bytes that end a plain stretch of a value. e points at the close tag's '<', which
    // stops every scan.
    // Control characters are no XML; 0xEF may start U+FFFE or U+FFFF, which are none either.
    static const auto stops = [] {
        std::array<bool, 256> s{};
        for (const unsigned char c : {'"', '\'', '<', '&', '\xEF'})
            s[c] = true;
        for (int c = 0; c < 0x20; ++c)
            s[size_t(c)] = true;
        return s;
    }();
    // The rows' bytes must be UTF-8 (Qt's check is fast); what else XML refuses is looked
    // for on the way.
    if (!QByteArrayView(p, e - p).isValidUtf8())
        throw FallBack{};
    std::vector<RawCell> cells(static_cast<size_t>(ncols));
    std::vector<std::string> decoded(static_cast<size_t>(ncols));
    const size_t rowLen = rowName.size();
    for (;;) {
        while (p < e && IsXmlSpace(*p))
            ++p;
        if (p == e)
            return;
        if (*p != '<' || size_t(e - p) <= rowLen || std::memcmp(p + 1, rowName.data(), rowLen) != 0)
            throw FallBack{};
        p += 1 + rowLen;
        for (RawCell& c : cells)
            c.isNull = true;
        int next = 0;
        for (;;) {
            const char* const before = p;
            while (p < e && IsXmlSpace(*p))
                ++p;
            if (e - p >= 2 && p[0] == '/' && p[1] == '>') {
                p += 2;
                break;
            }
            if (p == before || p == e)
                throw FallBack{};
            // Attribute names come in the schema's order: the column after the previous
            // one is tried first.
            int col = -1;
            if (next < ncols) {
                const std::string& k = keys[size_t(next)];
                if (size_t(e - p) > k.size() && p[k.size()] == '=' && std::memcmp(p, k.data(), k.size()) == 0)
                    col = next;
            }
            if (col < 0) {
                const char* n = p;
                while (n < e && *n != '=' && !IsXmlSpace(*n) && *n != '/' && *n != '>')
                    ++n;
                const auto it = byKey.find(std::string_view(p, size_t(n - p)));
                if (it == byKey.end() || n == e || *n != '=')
                    throw FallBack{};
                col = it->second;
            }
            p += keys[size_t(col)].size() + 1;
            if (p >= e || (*p != '"' && *p != '\''))
                throw FallBack{};
            const char quote = *p++;
            const char* vs = p;
            bool escaped = false;
            for (;;) {
                while (!stops[static_cast<unsigned char>(*p)])
                    ++p;
                if (*p == quote && p < e)
                    break;
                if (*p == '&') {
                    escaped = true;
                    ++p;
                } else if (*p == '"' || *p == '\'') {
                    ++p;
                } else if (*p == '\xEF' && e - p > 2 && !(p[1] == '\xBF' && (p[2] == '\xBE' || p[2] == '\xBF'))) {
                    ++p;
                } else {
                    throw FallBack{}; // '<', a control character, U+FFFE or U+FFFF, or the end
                }
            }
            const char* ve = p++;
            RawCell& cell = cells[size_t(col)];
            if (!cell.isNull)
                throw FallBack{};
            if (escaped) {
                std::string& d = decoded[size_t(col)];
                if (!decodeEscapes(vs, ve, d))
                    throw FallBack{};
                vs = d.data();
                ve = d.data() + d.size();
            }
            const std::string_view sv(vs, size_t(ve - vs));
            bool ok = true;
            switch (kinds[size_t(col)]) {
            case CellKind::Text:
                cell.utf8 = vs;
                cell.length = qsizetype(sv.size());
                break;
            case CellKind::Integer: ok = parseInt(sv, cell.i) && IntegerFits(types[size_t(col)], cell.i); break;
            case CellKind::Boolean: ok = parseBool(sv, cell.i); break;
            case CellKind::Currency: ok = parseCurrency(sv, cell.i); break;
            case CellKind::Double: case CellKind::Decimal: ok = parseDouble(sv, cell.d); break;
            case CellKind::Date: ok = parseDate(sv, cell.d); break;
            }
            if (!ok)
                throw FallBack{};
            cell.isNull = false;
            next = col + 1;
        }
        rs.AppendRawRow(cells.data());
    }
}

// text is parsed in place when mutable, else copied first. With span, text is the
// answer without the rows (which the caller keeps at rowsText) and the rows are read from there.
RecordsetPtr readDocument(const char* text, char* mutableText, const size_t size,
                          const RowsSpan* span = nullptr, const char* rowsText = nullptr)
{
    pugi::xml_document doc;
    const unsigned opts = pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol;
    const pugi::xml_parse_result res = mutableText ? doc.load_buffer_inplace(mutableText, size, opts, pugi::encoding_utf8)
                                                   : doc.load_buffer(text, size, opts, pugi::encoding_utf8);
    if (!res)
        fail(QStringLiteral("业务结果不是有效的 XML：%1（第 %2 个字节处）")
                 .arg(QString::fromUtf8(res.description())).arg(res.offset + 1));
    const pugi::xml_node root = doc.document_element();
    if (!root || localOf(root.name()) != "xml")
        fail(QStringLiteral("业务结果的根元素应为 xml，实为『%1』").arg(q(root ? root.name() : "")));

    pugi::xml_node schema = childNs(root, kSchemaNs, "Schema");
    if (!schema)
        fail(QStringLiteral("业务结果缺少字段定义（s:Schema）"));
    pugi::xml_node elementType = childNs(schema, kSchemaNs, "ElementType");
    if (!elementType)
        fail(QStringLiteral("业务结果缺少字段定义（s:ElementType）"));

    auto rs = _Recordset::Create();
    std::vector<std::string> keys;
    std::vector<CellKind> kinds;
    std::vector<DataTypeEnum> types;
    struct Pending { std::string key; QString name; DataTypeEnum type; int precision, scale, size; bool hidden; int number; };
    std::vector<Pending> pending;
    for (pugi::xml_node at = elementType.first_child(); at; at = at.next_sibling()) {
        if (at.type() != pugi::node_element || !elementIs(at, kSchemaNs, "AttributeType"))
            continue;
        Pending p;
        p.key = attrPlain(at, "name").value();
        if (p.key.empty())
            fail(QStringLiteral("字段定义缺少名称（s:AttributeType name）"));
        const pugi::xml_attribute rsName = attrNs(at, kRowsetNs, "name");
        p.name = q(rsName ? rsName.value() : p.key.c_str());
        pugi::xml_node dt = childNs(at, kSchemaNs, "datatype");
        // Type facets may sit on the datatype child or on the AttributeType itself.
        auto facet = [&](std::string_view ns, std::string_view local) -> const char* {
            if (dt) {
                if (pugi::xml_attribute a = attrNs(dt, ns, local)) return a.value();
            }
            if (pugi::xml_attribute a = attrNs(at, ns, local)) return a.value();
            return "";
        };
        const std::string_view dtType = facet(kDataTypeNs, "type");
        const std::string_view dbType = facet(kRowsetNs, "dbtype");
        const bool isLong = AsciiSameText(facet(kRowsetNs, "long"), "true");
        p.type = typeOf(dtType, dbType, isLong);
        p.precision = toInt(facet(kRowsetNs, "precision"), 0);
        p.scale = toInt(facet(kRowsetNs, "scale"), 0);
        p.size = toInt(facet(kDataTypeNs, "maxLength"), 0);
        p.hidden = AsciiSameText(attrNs(at, kRowsetNs, "hidden").value(), "true");
        p.number = toInt(attrNs(at, kRowsetNs, "number").value(), int(pending.size()) + 1);
        pending.push_back(std::move(p));
    }
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.number < b.number; });
    std::unordered_map<std::string_view, int> byKey;
    for (const Pending& p : pending) {
        try {
            rs->AddColumn(p.name, p.type, p.precision, p.scale, p.hidden, p.size);
        } catch (const EDatabaseError& e) {
            fail(QStringLiteral("字段定义有误：%1").arg(e.Message()));
        }
        keys.push_back(p.key);
        kinds.push_back(CellKindOf(p.type));
        types.push_back(p.type);
    }
    for (size_t k = 0; k < keys.size(); ++k)
        if (!byKey.emplace(keys[k], int(k)).second)
            fail(QStringLiteral("字段『%1』重复").arg(q(keys[k])));

    const pugi::xml_node data = childNs(root, kRowsetNs, "data");
    // The rows' element name as written at rs:data (z:row for the usual prefix).
    std::string rowName;
    if (data) {
        // Find the prefix bound to the row namespace at the data element.
        for (pugi::xml_node n = data; n && rowName.empty(); n = n.parent())
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                const std::string_view an = a.name();
                if (an.substr(0, 6) == "xmlns:" && std::string_view(a.value()) == kRowNs
                    && resolvePrefix(data, an.substr(6)) == kRowNs) {
                    rowName = std::string(an.substr(6)) + ":row";
                    break;
                }
            }
    }
    // What pugixml lets through and XML refuses: a second root, text beside the root, an
    // attribute given twice (a row's second value would silently win). The rows' own
    // attributes are checked as they are read.
    if (const QString why = XmlTreeError(doc, data, rowName.empty() ? nullptr : rowName.c_str()); !why.isEmpty())
        fail(QStringLiteral("业务结果不是有效的 XML：") + why);
    if (!data && span)
        throw FallBack{}; // the text cut out was not the rows
    if (!data)
        return rs;
    if (span) {
        if (rowName.empty() || data.first_child() || data.offset_debug() != ptrdiff_t(span->tagAt + 1))
            throw FallBack{};
        for (const std::string& k : keys)
            if (!isPlainName(k))
                throw FallBack{};
        readRowsText(*rs, keys, kinds, types, byKey, rowName, rowsText + span->bodyAt, rowsText + span->closeAt);
        return rs;
    }
    size_t count = 0;
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling())
        ++count;
    rs->Reserve(int(count));
    // No text can take more UTF-16 units than the answer has bytes, nor much more than a
    // generous share per row; room that stays unused is never touched.
    for (int c = 0; c < int(kinds.size()); ++c)
        if (kinds[size_t(c)] == CellKind::Text)
            rs->ReserveText(c, qsizetype(std::min<size_t>(size, count * 48)));

    const int ncols = int(keys.size());
    // Row attributes come in the schema's order in every row: the column after the
    // previous one is tried first, with one length check and one memcmp.
    struct ColumnKey { const char* name; size_t length; CellKind kind; DataTypeEnum type; };
    std::vector<ColumnKey> cols(static_cast<size_t>(ncols));
    for (int c = 0; c < ncols; ++c)
        cols[size_t(c)] = {keys[size_t(c)].c_str(), keys[size_t(c)].size(), kinds[size_t(c)], types[size_t(c)]};
    auto keyIs = [](const char* an, const ColumnKey& k) {
        // Names are short: a plain loop beats a library call. an ends with its NUL.
        for (size_t i = 0; i < k.length; ++i)
            if (an[i] != k.name[i])
                return false;
        return an[k.length] == 0;
    };
    int rowNo = 0;
    std::vector<RawCell> cells(static_cast<size_t>(ncols));
    // isRow() took the element by its name alone: a row element that declares namespaces
    // itself is resolved in full before it is read or refused.
    auto readRow = [&](pugi::xml_node r, bool byName) {
        ++rowNo;
        for (RawCell& c : cells)
            c.isNull = true;
        bool declares = false;
        auto notARow = [&] { return byName && declares && !elementIs(r, kRowNs, "row"); };
        auto skip = [&] { --rowNo; };
        int next = 0;
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            int col;
            if (next < ncols && keyIs(an, cols[size_t(next)])) {
                col = next;
            } else {
                const auto it = byKey.find(std::string_view(an));
                if (it == byKey.end()) {
                    if (std::strncmp(an, "xmlns", 5) == 0) {
                        declares = true;
                        continue;
                    }
                    for (pugi::xml_attribute b = a.next_attribute(); b && !declares; b = b.next_attribute())
                        declares = std::strncmp(b.name(), "xmlns", 5) == 0;
                    if (notARow())
                        return skip();
                    fail(QStringLiteral("第 %1 行的属性『%2』没有对应的字段").arg(rowNo).arg(q(an)));
                }
                col = it->second;
            }
            next = col + 1;
            const char* v = a.value();
            RawCell& cell = cells[size_t(col)];
            if (!cell.isNull)
                fail(QStringLiteral("业务结果不是有效的 XML：元素『%1』的属性『%2』重复").arg(q(r.name()), q(an)));
            const ColumnKey& k = cols[size_t(col)];
            bool ok = true;
            if (k.kind == CellKind::Text) {
                cell.utf8 = v;
                cell.length = qsizetype(std::strlen(v));
            } else {
                const std::string_view sv(v);
                switch (k.kind) {
                case CellKind::Integer: ok = parseInt(sv, cell.i) && IntegerFits(k.type, cell.i); break;
                case CellKind::Boolean: ok = parseBool(sv, cell.i); break;
                case CellKind::Currency: ok = parseCurrency(sv, cell.i); break;
                case CellKind::Double: case CellKind::Decimal: ok = parseDouble(sv, cell.d); break;
                case CellKind::Date: ok = parseDate(sv, cell.d); break;
                case CellKind::Text: break;
                }
            }
            if (!ok) {
                for (pugi::xml_attribute b = a.next_attribute(); b && !declares; b = b.next_attribute())
                    declares = std::strncmp(b.name(), "xmlns", 5) == 0;
                if (notARow())
                    return skip();
                fail(QStringLiteral("第 %1 行字段『%2』的值『%3』不是有效的%4")
                         .arg(rowNo).arg(rs->FieldName(col), q(v).left(60), QString::fromUtf8(kindName(k.kind))));
            }
            cell.isNull = false;
        }
        // Namespace declarations are no columns: given twice, they are found here.
        if (declares)
            if (const QString why = XmlRepeatedAttributeError(r); !why.isEmpty())
                fail(QStringLiteral("业务结果不是有效的 XML：") + why);
        if (notARow())
            return skip();
        rs->AppendRawRow(cells.data());
    };
    // 1: a row by its name; 2: a row found by resolving its namespace; 0: not a row.
    auto isRow = [&](pugi::xml_node r) -> int {
        if (r.type() != pugi::node_element)
            return 0;
        if (!rowName.empty() && std::strcmp(r.name(), rowName.c_str()) == 0)
            return 1;
        return elementIs(r, kRowNs, "row") ? 2 : 0;
    };
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
        if (const int how = isRow(r)) {
            readRow(r, how == 1);
        } else if (r.type() == pugi::node_element && elementIs(r, kRowsetNs, "insert")) {
            for (pugi::xml_node ir = r.first_child(); ir; ir = ir.next_sibling())
                if (const int how2 = isRow(ir))
                    readRow(ir, how2 == 1);
        }
    }
    return rs;
}

// --- writer ---

// XML 1.0 cannot carry U+0000, the other control characters but tab and line breaks,
// U+FFFE, U+FFFF or half of a surrogate pair, not even as references: U+FFFD marks where
// such a character was, and the rest of the text follows.
void appendEscaped(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = HasNonXmlChars(text) ? XmlChars(text).toUtf8() : text.toUtf8();
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // A reader turns raw tabs and line breaks in an attribute into blanks; as references
        // they come back as they were.
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += ch;
        }
    }
}

bool isXmlName(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (qsizetype k = 0; k < s.size(); ++k) {
        const QChar c = s[k];
        const bool start = c.isLetter() || c == u'_';
        if (k == 0 ? !start : !(start || c.isDigit() || c == u'-' || c == u'.'))
            return false;
    }
    return !s.startsWith(QLatin1StringView("xml"), Qt::CaseInsensitive);
}

struct TypeText {
    const char* dtType;
    const char* dbType;
    int maxLength;
};

TypeText typeText(const RecordsetColumn& c)
{
    switch (c.Type) {
    case adInteger: return {"int", nullptr, 4};
    case adSmallInt: return {"i2", nullptr, 2};
    case adTinyInt: return {"i1", nullptr, 1};
    case adBigInt: return {"i8", nullptr, 8};
    case adUnsignedTinyInt: return {"ui1", nullptr, 1};
    case adUnsignedSmallInt: return {"ui2", nullptr, 2};
    case adUnsignedInt: return {"ui4", nullptr, 4};
    case adUnsignedBigInt: return {"ui8", nullptr, 8};
    case adSingle: return {"r4", nullptr, 4};
    case adDouble: return {"float", nullptr, 8};
    case adCurrency: return {"i8", "currency", 8};
    case adNumeric: return {"number", "numeric", 19};
    case adDecimal: return {"number", "decimal", 19};
    case adBoolean: return {"boolean", nullptr, 2};
    case adDate: return {"dateTime", nullptr, 16};
    case adDBTimeStamp: return {"dateTime", "timestamp", 16};
    case adDBDate: return {"date", nullptr, 6};
    case adDBTime: return {"time", nullptr, 6};
    case adGUID: return {"uuid", nullptr, 16};
    case adChar: case adVarChar: return {"string", "str", c.DefinedSize};
    case adLongVarChar: return {"string", "str", c.DefinedSize};
    default: return {"string", nullptr, c.DefinedSize};
    }
}

void appendNumber(QByteArray& out, double d)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, int(r.ptr - buf));
}

void appendCurrency(QByteArray& out, qint64 units)
{
    const bool neg = units < 0;
    const quint64 mag = neg ? 0 - quint64(units) : quint64(units);
    if (neg)
        out += '-';
    out += QByteArray::number(mag / 10000);
    quint64 frac = mag % 10000;
    if (frac) {
        char buf[6] = {'.', char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10), char('0' + frac % 10), 0};
        int n = 5;
        while (buf[n - 1] == '0')
            --n;
        out.append(buf, n);
    }
}

void appendDate(QByteArray& out, double dt, DataTypeEnum type)
{
    int y, m, d, h, mi, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, mi, s, ms);
    char buf[40];
    int n;
    // A date column writes the date alone and a time column the time alone, unless the
    // cell holds more (an answer may bring a time in a date column): nothing is dropped.
    const bool noTime = h == 0 && mi == 0 && s == 0 && ms == 0;
    if (type == adDBDate && noTime)
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    else if (type == adDBTime && dt >= 0 && dt < 1)
        n = ms ? std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, mi, s, ms)
               : std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    else if (ms)
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, h, mi, s, ms);
    else
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, mi, s);
    out.append(buf, n);
}

} // namespace

namespace {
// The answer with its rows read from the text, or nullptr when it must go through the
// full document (an unusual shape, or any error: the full document words the message).
RecordsetPtr readFromText(const char* t, size_t size, bool inPlace, bool fromString)
{
    RowsSpan span;
    if (!findRowsSpan(t, size, span))
        return nullptr;
    try {
        std::string rest;
        rest.reserve(size - (span.closeAt - span.bodyAt));
        rest.append(t, span.bodyAt);
        rest.append(t + span.closeAt, size - span.closeAt);
        // What XML refuses, outside the rows; the rows are checked as they are read.
        if (!XmlTextError(QByteArrayView(rest.data(), qsizetype(rest.size())), fromString).isEmpty())
            return nullptr;
        // Parsed the way the full answer would be: pugixml treats a NUL in a copied
        // buffer and in one parsed in place a little differently.
        return inPlace ? readDocument(nullptr, rest.data(), rest.size(), &span, t)
                       : readDocument(rest.data(), nullptr, rest.size(), &span, t);
    } catch (const FallBack&) {
    } catch (const ReadError&) {
    } catch (const EDatabaseError&) {
    }
    return nullptr;
}

RecordsetPtr readRowset(const char* text, char* mutableText, size_t size, QString* error, bool fromText = true,
                        bool fromString = false)
{
    try {
        if (RecordsetPtr rs = fromText ? readFromText(text ? text : mutableText, size, text == nullptr, fromString) : nullptr) {
            if (error)
                error->clear();
            return rs;
        }
        // Characters, references, comments and the declared encoding, before the document is
        // built: it then holds only text that XML allows.
        if (const QString why = XmlTextError(QByteArrayView(text ? text : mutableText, qsizetype(size)), fromString);
            !why.isEmpty())
            fail(QStringLiteral("业务结果不是有效的 XML：") + why);
        RecordsetPtr rs = readDocument(text, mutableText, size);
        if (error)
            error->clear();
        return rs;
    } catch (const ReadError& e) {
        if (error)
            *error = e.message;
    } catch (const EDatabaseError& e) {
        if (error)
            *error = e.Message();
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("业务结果过大，内存不足");
    }
    return nullptr;
}
} // namespace

RecordsetPtr ReadRowsetXml(const QByteArray& utf8, QString* error)
{
    return readRowset(utf8.constData(), nullptr, size_t(utf8.size()), error);
}

RecordsetPtr ReadRowsetXmlThroughDocument(const QByteArray& utf8, QString* error)
{
    return readRowset(utf8.constData(), nullptr, size_t(utf8.size()), error, false);
}

RecordsetPtr ReadRowsetXml(const QString& xml, QString* error)
{
    // Half of a surrogate pair has no UTF-8 form (it would become '?'): no XML text holds one.
    const QChar* p = xml.constData();
    for (qsizetype k = 0; k < xml.size(); ++k) {
        const bool pair = p[k].isHighSurrogate() && k + 1 < xml.size() && p[k + 1].isLowSurrogate();
        if (pair) {
            ++k;
        } else if (p[k].isSurrogate()) {
            if (error)
                *error = QStringLiteral("业务结果不是有效的 XML：含有 XML 不允许的字符 U+%1（第 %2 个字符处）")
                             .arg(uint(p[k].unicode()), 4, 16, QLatin1Char('0')).toUpper().arg(k + 1);
            return nullptr;
        }
    }
    QByteArray utf8 = xml.toUtf8(); // our own copy: parsed in place
    return readRowset(nullptr, utf8.data(), size_t(utf8.size()), error, true, true);
}

QByteArray WriteRowsetXmlUtf8(const _Recordset& rs)
{
    QByteArray out;
    const int ncols = rs.FieldCount();
    const int nrows = rs.RecordCount();
    out.reserve(512 + ncols * 160 + qsizetype(nrows) * (16 + ncols * 24));
    out += "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\"\n"
           "\txmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"\n"
           "\txmlns:rs=\"urn:schemas-microsoft-com:rowset\"\n"
           "\txmlns:z=\"#RowsetSchema\">\n"
           "<s:Schema id=\"RowsetSchema\">\n"
           "\t<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n";
    std::vector<QByteArray> keys;
    // Names that are not XML names travel as c<n> with the real name in rs:name; such a
    // key must not collide with another column's real name.
    QSet<QString> taken;
    for (int c = 0; c < ncols; ++c)
        if (isXmlName(rs.Column(c).Name))
            taken.insert(rs.Column(c).Name.toCaseFolded());
    for (int c = 0; c < ncols; ++c) {
        const RecordsetColumn& col = rs.Column(c);
        const bool plain = isXmlName(col.Name);
        QByteArray key = plain ? col.Name.toUtf8() : QByteArray();
        if (!plain) {
            QString k = QStringLiteral("c%1").arg(c);
            while (taken.contains(k.toCaseFolded()))
                k += u'_';
            taken.insert(k.toCaseFolded());
            key = k.toUtf8();
        }
        out += "\t\t<s:AttributeType name=\"";
        appendEscaped(out, QString::fromUtf8(key));
        out += '"';
        if (!plain) {
            out += " rs:name=\"";
            appendEscaped(out, col.Name);
            out += '"';
        }
        out += " rs:number=\"" + QByteArray::number(c + 1) + "\" rs:nullable=\"true\"";
        if (col.Hidden)
            out += " rs:hidden=\"true\"";
        out += ">\n\t\t\t<s:datatype dt:type=\"";
        const TypeText t = typeText(col);
        out += t.dtType;
        out += '"';
        if (t.dbType) {
            out += " rs:dbtype=\"";
            out += t.dbType;
            out += '"';
        }
        if (t.maxLength > 0)
            out += " dt:maxLength=\"" + QByteArray::number(t.maxLength) + '"';
        if (col.Precision > 0)
            out += " rs:precision=\"" + QByteArray::number(col.Precision) + '"';
        if (col.NumericScale > 0)
            out += " rs:scale=\"" + QByteArray::number(col.NumericScale) + '"';
        if (col.Type == adLongVarWChar || col.Type == adLongVarChar)
            out += " rs:long=\"true\"";
        out += "/>\n\t\t</s:AttributeType>\n";
        keys.push_back(std::move(key));
    }
    out += "\t\t<s:extends type=\"rs:rowbase\"/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
    for (int p = 0; p < nrows; ++p) {
        const int row = rs.RowIdAt(p);
        out += "\t<z:row";
        for (int c = 0; c < ncols; ++c) {
            if (rs.CellIsNull(row, c))
                continue; // Null: no attribute
            const RecordsetColumn& col = rs.Column(c);
            out += ' ';
            out += keys[size_t(c)];
            out += "=\"";
            switch (col.Kind) {
            case CellKind::Text: appendEscaped(out, rs.CellText(row, c)); break;
            case CellKind::Integer: out += QByteArray::number(rs.CellInt(row, c)); break;
            case CellKind::Boolean: out += rs.CellInt(row, c) ? "True" : "False"; break;
            case CellKind::Currency: appendCurrency(out, rs.CellInt(row, c)); break;
            case CellKind::Double: case CellKind::Decimal: appendNumber(out, rs.CellDouble(row, c)); break;
            case CellKind::Date: appendDate(out, rs.CellDouble(row, c), col.Type); break;
            }
            out += '"';
        }
        out += "/>\n";
    }
    out += "</rs:data>\n</xml>\n";
    return out;
}

QString WriteRowsetXml(const _Recordset& rs)
{
    return QString::fromUtf8(WriteRowsetXmlUtf8(rs));
}

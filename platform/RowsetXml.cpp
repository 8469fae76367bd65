#include "RowsetXml.h"

#include "DateUtils.h"

#include <pugixml.hpp>

#include <QSet>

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
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool ieq(std::string_view a, std::string_view b)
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

DataTypeEnum typeOf(std::string_view dtType, std::string_view dbType, bool isLong)
{
    if (ieq(dbType, "currency"))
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
    if (dtType == "number") return ieq(dbType, "decimal") ? adDecimal : adNumeric;
    if (dtType == "boolean") return adBoolean;
    if (dtType == "dateTime" || dtType == "dateTime.tz")
        return ieq(dbType, "timestamp") ? adDBTimeStamp : adDate;
    if (dtType == "date") return adDBDate;
    if (dtType == "time" || dtType == "time.tz") return adDBTime;
    if (dtType == "uuid") return adGUID;
    if (ieq(dbType, "str"))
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
    if (ieq(t, "true") || t == "1" || t == "-1") { out = 1; return true; }
    if (ieq(t, "false") || t == "0") { out = 0; return true; }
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

qint64 daysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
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
    if (!ok || y < 1 || m < 1 || m > 12 || d < 1 || !QDate::isValid(y, m, d)) return false;
    const qint64 days = daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30);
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

// text is parsed in place when mutable, else copied first.
RecordsetPtr readDocument(const char* text, char* mutableText, const size_t size)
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
        const bool isLong = ieq(facet(kRowsetNs, "long"), "true");
        p.type = typeOf(dtType, dbType, isLong);
        p.precision = toInt(facet(kRowsetNs, "precision"), 0);
        p.scale = toInt(facet(kRowsetNs, "scale"), 0);
        p.size = toInt(facet(kDataTypeNs, "maxLength"), 0);
        p.hidden = ieq(attrNs(at, kRowsetNs, "hidden").value(), "true");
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
    if (!data)
        return rs;
    // The rows' element name as written at rs:data (z:row for the usual prefix).
    std::string rowName;
    {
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
    int rowNo = 0;
    std::vector<RawCell> cells(static_cast<size_t>(ncols));
    auto readRow = [&](pugi::xml_node r) {
        ++rowNo;
        for (RawCell& c : cells)
            c.isNull = true;
        int next = 0;
        for (pugi::xml_attribute a = r.first_attribute(); a; a = a.next_attribute()) {
            const char* an = a.name();
            int col;
            if (next < ncols && std::strcmp(an, keys[size_t(next)].c_str()) == 0) {
                col = next;
            } else {
                const auto it = byKey.find(std::string_view(an));
                if (it == byKey.end()) {
                    if (std::strncmp(an, "xmlns", 5) == 0)
                        continue;
                    fail(QStringLiteral("第 %1 行的属性『%2』没有对应的字段").arg(rowNo).arg(q(an)));
                }
                col = it->second;
            }
            next = col + 1;
            const char* v = a.value();
            const std::string_view sv(v);
            RawCell& cell = cells[size_t(col)];
            bool ok = true;
            switch (kinds[size_t(col)]) {
            case CellKind::Text:
                cell.utf8 = v;
                cell.length = qsizetype(sv.size());
                break;
            case CellKind::Integer: ok = parseInt(sv, cell.i) && IntegerFits(types[size_t(col)], cell.i); break;
            case CellKind::Boolean: ok = parseBool(sv, cell.i); break;
            case CellKind::Currency: ok = parseCurrency(sv, cell.i); break;
            case CellKind::Double: case CellKind::Decimal: ok = parseDouble(sv, cell.d); break;
            case CellKind::Date: ok = parseDate(sv, cell.d); break;
            }
            if (!ok)
                fail(QStringLiteral("第 %1 行字段『%2』的值『%3』不是有效的%4")
                         .arg(rowNo).arg(rs->FieldName(col), q(sv).left(60), QString::fromUtf8(kindName(kinds[size_t(col)]))));
            cell.isNull = false;
        }
        rs->AppendRawRow(cells.data());
    };
    auto isRow = [&](pugi::xml_node r) {
        if (r.type() != pugi::node_element)
            return false;
        // The usual case by name; a row that declares namespaces itself is resolved in full.
        if (!rowName.empty() && std::strcmp(r.name(), rowName.c_str()) == 0) {
            bool declares = false;
            for (pugi::xml_attribute a = r.first_attribute(); a && !declares; a = a.next_attribute()) {
                const char* an = a.name();
                declares = an[0] == 'x' && std::strncmp(an, "xmlns", 5) == 0;
            }
            if (!declares)
                return true;
        }
        return elementIs(r, kRowNs, "row");
    };
    for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
        if (isRow(r)) {
            readRow(r);
        } else if (r.type() == pugi::node_element && elementIs(r, kRowsetNs, "insert")) {
            for (pugi::xml_node ir = r.first_child(); ir; ir = ir.next_sibling())
                if (isRow(ir))
                    readRow(ir);
        }
    }
    return rs;
}

// --- writer ---

void appendEscaped(QByteArray& out, const QByteArray& utf8)
{
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case 0: out += "\xEF\xBF\xBD"; break; // XML cannot carry U+0000 at all: U+FFFD marks where it was
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                const int n = std::snprintf(buf, sizeof buf, "&#%d;", int(c));
                out.append(buf, n);
            } else {
                out += ch;
            }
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
    if (type == adDBDate)
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    else if (type == adDBTime)
        n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
    else if (ms)
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", y, m, d, h, mi, s, ms);
    else
        n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, h, mi, s);
    out.append(buf, n);
}

} // namespace

namespace {
RecordsetPtr readRowset(const char* text, char* mutableText, size_t size, QString* error)
{
    try {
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

RecordsetPtr ReadRowsetXml(const QString& xml, QString* error)
{
    QByteArray utf8 = xml.toUtf8(); // our own copy: parsed in place
    return readRowset(nullptr, utf8.data(), size_t(utf8.size()), error);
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
        appendEscaped(out, key);
        out += '"';
        if (!plain) {
            out += " rs:name=\"";
            appendEscaped(out, col.Name.toUtf8());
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
            case CellKind::Text: appendEscaped(out, rs.CellText(row, c).toUtf8()); break;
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

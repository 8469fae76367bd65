#include "XMLOperator.h"

#include "XmlText.h"

#include <QStringDecoder>
#include <pugixml.hpp>
#include <sstream>

struct TXMLOperator::Doc {
    pugi::xml_document doc;
    bool valid = false;
};

namespace {
std::string Utf8(const QString& s) { return s.toStdString(); }

// Values and texts as XML 1.0 can carry them: a character it cannot (NUL, another control
// character, U+FFFE, U+FFFF, half of a surrogate pair) is written as U+FFFD, so that a value
// is neither cut at a NUL nor sent as a text no reader takes.
std::string XmlUtf8(const QString& s) { return XmlChars(s).toStdString(); }

// UTF-8 to text keeping everything: QString::fromUtf8 would drop a leading U+FEFF as a
// byte-order mark, and a value may begin with that character.
QString FromUtf8(const char* text)
{
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decode(QByteArrayView(text));
}

QString ValueText(const Variant& v)
{
    if (v.IsBool())
        return v.ToBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.IsArray())
        return QString();
    return v.ToString();
}

QStringList Steps(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// Every element at the path, in document order.
std::vector<pugi::xml_node> Find(pugi::xml_node root, const QString& path)
{
    std::vector<pugi::xml_node> level{root};
    for (const QString& step : Steps(path)) {
        const std::string name = Utf8(step);
        std::vector<pugi::xml_node> next;
        for (pugi::xml_node n : level)
            for (pugi::xml_node c = n.child(name.c_str()); c; c = c.next_sibling(name.c_str()))
                next.push_back(c);
        level.swap(next);
    }
    return level;
}
} // namespace

TXMLOperator::TXMLOperator(const QString& xml) : m_doc(std::make_unique<Doc>())
{
    // What the parser lets through and XML refuses (an undeclared entity, a character XML
    // cannot carry, another declared encoding, an attribute twice) makes the text unusable.
    const std::string text = Utf8(xml);
    if (const QString why = XmlTextError(QByteArrayView(text.data(), qsizetype(text.size())), true); !why.isEmpty()) {
        m_error = QStringLiteral("XML文本无效：") + why;
        return;
    }
    const pugi::xml_parse_result r = m_doc->doc.load_buffer(text.data(), text.size(),
                                                            pugi::parse_default, pugi::encoding_utf8);
    m_doc->valid = r && m_doc->doc.document_element();
    if (!r)
        m_error = QStringLiteral("XML文本无法解析：%1（位置 %2）").arg(QString::fromUtf8(r.description())).arg(r.offset);
    else if (!m_doc->doc.document_element())
        m_error = QStringLiteral("XML文本没有根元素");
    else if (const QString why = XmlTreeError(m_doc->doc); !why.isEmpty()) {
        m_doc->valid = false;
        m_error = QStringLiteral("XML文本无效：") + why;
    }
}

TXMLOperator::~TXMLOperator() = default;

bool TXMLOperator::IsValid() const { return m_doc->valid; }

bool TXMLOperator::SetElement(const QString& path, const QStringList& names, const QList<Variant>& values,
                              const QString& text, int index)
{
    if (!m_doc->valid || names.size() != values.size() || index < 0)
        return false;
    pugi::xml_node root = m_doc->doc.document_element();
    std::vector<pugi::xml_node> found = Find(root, path);
    pugi::xml_node target;
    if (index < int(found.size())) {
        target = found[size_t(index)];
    } else {
        const QStringList steps = Steps(path);
        if (steps.isEmpty() || index != int(found.size()))
            return false;
        // Append one element under the first parent that the rest of the path reaches.
        QStringList parentSteps = steps;
        const QString last = parentSteps.takeLast();
        std::vector<pugi::xml_node> parents = Find(root, parentSteps.join(u'/'));
        if (parents.empty())
            return false;
        target = parents.back().append_child(Utf8(last).c_str());
        if (!target)
            return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        const std::string name = Utf8(names[i]);
        pugi::xml_attribute a = target.attribute(name.c_str());
        if (!a)
            a = target.append_attribute(name.c_str());
        a.set_value(XmlUtf8(ValueText(values[i])).c_str());
    }
    if (!text.isEmpty())
        target.text().set(XmlUtf8(text).c_str());
    return true;
}

bool TXMLOperator::SetElement(const QString& path, const QStringList& names, const QStringList& values,
                              const QString& text, int index)
{
    QList<Variant> v;
    v.reserve(values.size());
    for (const QString& s : values)
        v.append(Variant(s));
    return SetElement(path, names, v, text, index);
}

Variant TXMLOperator::GetElementAttr(const QString& path, const QString& name, int index) const
{
    if (!m_doc->valid || index < 0)
        return Variant::Null();
    const std::vector<pugi::xml_node> found = Find(m_doc->doc.document_element(), path);
    if (index >= int(found.size()))
        return Variant::Null();
    const pugi::xml_attribute a = found[size_t(index)].attribute(Utf8(name).c_str());
    if (!a)
        return Variant::Null();
    return Variant(FromUtf8(a.value()));
}

QString TXMLOperator::XML() const
{
    if (!m_doc->valid)
        return QString();
    std::ostringstream out;
    m_doc->doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return FromUtf8(out.str().c_str());
}

QString XmlAttrEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : XmlChars(text)) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        // A reader turns raw line breaks and tabs in an attribute into blanks; as
        // references they reach it unchanged.
        case '\t': out += QStringLiteral("&#9;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

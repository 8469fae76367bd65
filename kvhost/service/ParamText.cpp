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
    default: return QStringLiteral("无法解析");
    }
}

} // namespace

ParamText ParamText::Parse(const QString& text, bool emptyAllowed)
{
    ParamText p;
    if (text.trimmed().isEmpty()) {
        if (emptyAllowed)
            return p;
        throw BusinessError("参数文本为空");
    }
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    // Parsed as a fragment so that text beside the element is kept and can be refused: the
    // parser otherwise drops it, and a second element, silently.
    const pugi::xml_parse_result ok = doc.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                      pugi::parse_default | pugi::parse_fragment,
                                                      pugi::encoding_utf8);
    if (!ok) {
        const qsizetype at = QString::fromUtf8(utf8.left(qsizetype(ok.offset))).size() + 1;
        throw BusinessError(QString("参数文本不是有效的XML：%1（第 %2 个字符处）").arg(parseProblem(ok.status)).arg(at));
    }
    pugi::xml_node root;
    for (const pugi::xml_node& n : doc.children()) {
        if (n.type() == pugi::node_element) {
            if (root)
                throw BusinessError("参数文本不是有效的XML：只能有一个元素");
            root = n;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            throw BusinessError("参数文本不是有效的XML：元素之外不能有文本");
        }
    }
    if (!root)
        throw BusinessError("参数文本不是有效的XML：没有元素");
    p.m_root = QString::fromUtf8(root.name());
    for (const pugi::xml_attribute& a : root.attributes()) {
        const QString name = QString::fromUtf8(a.name());
        // Names are read without regard to case, so id and ID together would be ambiguous.
        if (p.Has(name))
            throw BusinessError(QString("参数中的属性 %1 重复出现").arg(name));
        p.m_attrs.append({name, QString::fromUtf8(a.value())});
    }
    return p;
}

bool ParamText::Has(const QString& name) const
{
    for (const auto& a : m_attrs)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ParamText::Optional(const QString& name, const QString& fallback) const
{
    for (const auto& a : m_attrs)
        if (a.first.compare(name, Qt::CaseInsensitive) == 0)
            return a.second;
    return fallback;
}

QString ParamText::Text(const QString& name) const
{
    if (!Has(name))
        throw BusinessError(QString("参数缺少属性 %1").arg(name));
    return Optional(name);
}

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

QDate ParamText::ParseDate(const QString& text)
{
    static const QRegularExpression re(
        R"(^(\d{4})(?:-(\d{1,2})-(\d{1,2})|/(\d{1,2})/(\d{1,2})|(\d{2})(\d{2}))$)");
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QDate();
    const int y = m.captured(1).toInt();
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

/*
 * Writes the request texts of the interest settings and sends them to the host. Small requests are
 * built through TXMLOperator, while the save, subject and selection texts are joined by hand with
 * escaped values. SendSubIntrMessage is the common way out: it calls the host, shows failures as
 * the message's description demands, and returns the answer as text or, in its second form, as a
 * recordset. A version is added last, by inserting it into the finished text.
 */
#include "kvSUBINTRMessages.h"

#include "DateUtils.h"
#include "Dllinterface.h"
#include "FormatFloat.h"
#include "XMLOperator.h"
#include "kvMsgBox.h"
#include "ruZevUtils.h"

namespace {
// Keys are written as their decimal text.
QString KeyText(const Variant& v) { return v.ToString(); }

// The seed supplies the root element and the lists its attributes, name i with value i. Seeds
// differ in spelling (param, Params, Param), and XML names are case-sensitive, so they should not
// be unified.
QString Build(const QString& seed, const QStringList& names, const QStringList& values)
{
    TXMLOperator xml(seed);
    xml.SetElement(QString(), names, values);
    return xml.XML();
}

QString Flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

// The position in the list is the state code: new texts belong at the end, or the existing codes
// change their meaning.
QStringList SubIntrStateTexts()
{
    // Built once: lists ask for these texts row by row.
    static const QStringList texts{QStringLiteral("未复核"), QStringLiteral("复核"), QStringLiteral("新增"),
                                   QStringLiteral("修改"), QStringLiteral("删除"), QStringLiteral("作废")};
    return texts;
}

QString SubIntrStateText(int state)
{
    static const QStringList texts = SubIntrStateTexts();
    // State 3 gives 修改; -1 and 6 lie outside the six texts and give an empty string.
    return state >= 0 && state < texts.size() ? texts[state] : QString();
}

QString SubIntrListQuery(const QString& ztbh, TDateTime date, bool verify)
{
    // The date goes out without separators: 5 March 2024 becomes 20240305.
    return Build(QStringLiteral("<param/>"), {QStringLiteral("ztbh"), QStringLiteral("date"), QStringLiteral("verify")},
                 {ztbh, FormatDateTime(QStringLiteral("YYYYMMDD"), date), Flag(verify)});
}

QString SubIntrViewParams(const Variant& id, const Variant& ztbh, bool verify, TSubIntrViewAction action)
{
    QStringList names{QStringLiteral("ID"), QStringLiteral("ztbh"), QStringLiteral("verify")};
    QStringList values{KeyText(id), KeyText(ztbh), Flag(verify)};
    // Action is sent only with verification on; otherwise the caller's action has no effect on the
    // request.
    if (verify) {
        names << QStringLiteral("Action");
        values << (action == TSubIntrViewAction::Edit ? QStringLiteral("Edit") : QStringLiteral("View"));
    }
    return Build(QStringLiteral("<Params/>"), names, values);
}

QString SubIntrVerifyParams(const Variant& id, const Variant& ztbh)
{
    return Build(QStringLiteral("<Params/>"), {QStringLiteral("id"), QStringLiteral("ztbh")}, {KeyText(id), KeyText(ztbh)});
}

QString SubIntrUndoParams(const Variant& id, const Variant& ztbh) { return SubIntrVerifyParams(id, ztbh); }

QString SubIntrDeleteParams(bool verify, const Variant& id, const Variant& ztbh)
{
    return Build(QStringLiteral("<Params/>"), {QStringLiteral("verify"), QStringLiteral("id"), QStringLiteral("ztbh")},
                 {Flag(verify), KeyText(id), KeyText(ztbh)});
}

TSubIntrBatchParams::TSubIntrBatchParams(Kind kind, bool verify)
    : m_xml(std::make_unique<TXMLOperator>(QStringLiteral("<Params/>")))
{
    // Only deletions carry the verify flag. It is written once here and stays in the document for
    // every setting of the batch.
    if (kind == Delete)
        m_xml->SetElement(QString(), {QStringLiteral("verify")}, QStringList{Flag(verify)});
}

TSubIntrBatchParams::~TSubIntrBatchParams() = default;

// Reuses one document for the whole batch and sets only the key anew. The caller gets a text of
// its own, so a version inserted into it does not reach the next setting's message.
QString TSubIntrBatchParams::For(const Variant& id, const Variant& ztbh)
{
    m_xml->SetElement(QString(), {QStringLiteral("id"), QStringLiteral("ztbh")}, QStringList{KeyText(id), KeyText(ztbh)});
    return m_xml->XML();
}

QString SubIntrSaveParams(const TSubIntrSaveValues& v)
{
    // Joined piece by piece: a value is never read as a placeholder of another.
    const bool general = v.jgid == QLatin1String(SubIntrAllDistributors);
    // An open end is sent as an empty attribute, not left out. For the entry meaning all
    // distributors, JGMC carries the fixed name instead of the text displayed in the box.
    const std::pair<const char*, QString> attrs[] = {
        {"ID", QString::number(v.id)},
        {"verify", Flag(v.verify)},
        {"ztbh", v.ztbh},
        {"begin", kvDateToStr(v.begin)},
        {"end", v.hasEnd ? kvDateToStr(v.end) : QString()},
        {"jgid", v.jgid},
        {"zhlx", v.zhlx},
        {"jfkm", v.jfkm},
        {"dfkm", v.dfkm},
        {"nll", FloatToStr(v.nll)},
        {"jxts", FloatToStr(v.jxts)},
        {"jxlx", v.jxlx},
        {"njxts", FloatToStr(v.njxts)},
        {"VC_ZTMC", v.ztmc},
        {"JGMC", general ? QString::fromUtf8(SubIntrAllDistributorsName) : v.jgmc},
        {"JXLXMC", v.jxlxmc},
    };
    QString out = QStringLiteral("<Param");
    for (const auto& [name, value] : attrs)
        out += u' ' + QLatin1String(name) + QStringLiteral("=\"") + XmlAttrEscape(value) + u'"';
    out += QStringLiteral(" />");
    return out;
}

QString SubIntrBookNameQuery(const QString& ztbh)
{
    return Build(QStringLiteral("<param/>"), {QStringLiteral("ZTBH")}, {ztbh});
}

QString SubIntrBooksQuery() { return QStringLiteral("<Param FundID=\"\"/>"); }

QString SubIntrSubjectsQuery(const QString& ztbh)
{
    // A single arg call fills the only placeholder, so a percent sign in the book code is not
    // taken for another one.
    return QStringLiteral("<param FundID=\"%1\" YWLB = \"2005\"/>").arg(XmlAttrEscape(ztbh));
}

QString SubIntrSelectKMParams(const QString& code, const QString& ztbh, const QString& leafOnly, const QString& jdfx)
{
    return QStringLiteral("<Params KM=\"") + XmlAttrEscape(code) + QStringLiteral("\" FundID=\"") + XmlAttrEscape(ztbh)
         + QStringLiteral("\" LeafOnly=\"") + leafOnly + QStringLiteral("\" Ywlb=\"2005\" Jdfx=\"") + jdfx
         + QStringLiteral("\"/>");
}

// Sends one message and returns the host's result; negative means failure, and the answer is then
// empty. Messages not marked wide go through the narrow call, with parameters and error text
// converted as UTF-8.
int SendSubIntrMessage(const TSubIntrMessage& msg, const QString& params, QString& answer)
{
    Variant result;
    QString error;
    int rc = 0;
    if (msg.wide) {
        rc = BussinessMethod(QString::fromUtf8(msg.method), params, result, error);
    } else {
        QByteArray narrowError;
        rc = BussinessMethod(QByteArray(msg.method), params.toUtf8(), result, narrowError);
        error = QString::fromUtf8(narrowError);
    }
    if (rc < 0) {
        answer.clear();
        // With Always a box appears even without an error text; otherwise a failure that brings no
        // text stays silent and only the result tells of it.
        if (msg.show == TShowFailure::Always || !error.isEmpty())
            kvMsgBox(error, QString::fromUtf8(msg.caption), msg.icon);
        return rc;
    }
    // An array is no text answer and is returned as an empty string, still with the host's result.
    answer = result.IsArray() ? QString() : result.ToString();
    return rc;
}

// On any failure rows keeps what the caller had in it.
int SendSubIntrMessage(const TSubIntrMessage& msg, const QString& params, RecordsetPtr& rows)
{
    QString answer;
    const int rc = SendSubIntrMessage(msg, params, answer);
    if (rc < 0)
        return rc;
    // An answer that does not read would otherwise look like "no settings", and an operator
    // might add again what exists: it is a failure of this message, always shown.
    QString reason;
    RecordsetPtr read = XmlToRecordSet(answer, &reason);
    // A null recordset without a reason is no failure: rows becomes null and the result stays that
    // of the host. Callers therefore have to test rows before using it.
    if (!read && !reason.isEmpty()) {
        kvMsgBox(UnreadableAnswerText(reason), QString::fromUtf8(msg.caption), msg.icon);
        // Callers recognise a failure by a negative result, so this constant has to stay negative.
        return SubIntrUnreadableAnswer;
    }
    rows = std::move(read);
    return rc;
}

// Adds the version as the last attribute, or returns the text unchanged when there is no version
// or no closing mark to insert before.
QString SubIntrWithVersion(const QString& params, const Variant& version)
{
    if (version.IsNullOrEmpty() || version.IsArray())
        return params;
    const QString text = version.ToString();
    if (text.isEmpty())
        return params;
    qsizetype at = params.lastIndexOf(QLatin1String("/>"));
    if (at < 0)
        return params;
    // Steps over the blank that SubIntrSaveParams leaves before the closing mark. A text ending in
    // ID="7", a blank and the mark becomes ID="7" version="3", the blank and the mark; without
    // that blank the insertion goes directly before the mark.
    if (at > 0 && params[at - 1] == u' ')
        --at;
    QString out = params;
    out.insert(at, QStringLiteral(" version=\"") + XmlAttrEscape(text) + u'"');
    return out;
}

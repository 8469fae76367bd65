/*
 * Answers look-ups of books, distributors, subjects, system parameters and dictionaries, as an
 * AnswerTable for a message or as a plain value for other code. Methods that take message
 * parameters read them through ParamText. Where a message names one book, requireVisible runs
 * before the data is read, while lists of books are narrowed to the operator's own. The look-ups
 * without an operator check no rights.
 */
#include "ReferenceData.h"

#include <QDateTime>
#include <QSqlQuery>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "OperatorDirectory.h"
#include "ParamText.h"

namespace {
// Business type of the interest subjects: the subject list is asked for YWLB 2005.
const char* const kInterestBusiness = "2005";

// Differs from ParamText::Integer in its message, which speaks of a book number. A missing
// attribute is still reported by Text.
int bookNumber(const ParamText& p, const QString& name)
{
    const QString t = p.Text(name).trimmed();
    bool ok = false;
    const int book = t.toInt(&ok);
    if (!ok)
        throw BusinessError(QString("账套编号“%1”无效").arg(t));
    return book;
}
} // namespace

// One wording for both cases, so that a refusal does not tell whether the book exists.
QString ReferenceData::BookNotFoundText(int book)
{
    return QString("账套 %1 不存在或您没有该账套的权限").arg(book);
}

void ReferenceData::requireVisible(int operatorId, int book)
{
    // A grant of 0 means the book may be seen without any further right; only a negative one hides
    // it.
    if (!BookExists(book) || m_operators.BookGrant(operatorId, book) < 0)
        throw BusinessError(BookNotFoundText(book));
}

bool ReferenceData::BookExists(int book)
{
    // The constant 1 is enough: what counts is whether a row came back, which shows as a valid
    // QVariant.
    return m_db.Scalar("SELECT 1 FROM books WHERE l_id = ?", {book}).isValid();
}

QString ReferenceData::DistributorName(const QString& code)
{
    const QVariant v = m_db.Scalar("SELECT vc_jgmc FROM distributors WHERE vc_jgdm = ?", {code});
    return v.isValid() ? v.toString() : QString();
}

// An unknown code, a subject of the other side and one that is not a leaf all give a null QString,
// so the caller cannot tell them apart.
QString ReferenceData::LeafSubjectName(int book, const QString& code, int side)
{
    const QVariant v = m_db.Scalar(
        "SELECT vc_name FROM subjects WHERE l_ztbh = ? AND vc_ywlb = ? AND vc_code = ? "
        "AND l_jdfx = ? AND l_leaf = 1",
        {book, QString::fromLatin1(kInterestBusiness), code, side});
    return v.isValid() ? v.toString() : QString();
}

// Without the conditions on side and leaf, this also names the subjects LeafSubjectName passes
// over.
QString ReferenceData::SubjectName(int book, const QString& code)
{
    const QVariant v = m_db.Scalar("SELECT vc_name FROM subjects WHERE l_ztbh = ? AND vc_ywlb = ? AND vc_code = ?",
                                   {book, QString::fromLatin1(kInterestBusiness), code});
    return v.isValid() ? v.toString() : QString();
}

AnswerTable ReferenceData::BookList(int operatorId, const ParamText& p)
{
    AnswerTable t({{"l_id", AnswerTable::Integer}, {"vc_name", AnswerTable::Text}});
    const QString fund = p.Optional("FundID").trimmed();
    bool numeric = false;
    // An empty FundID leaves 0 here, which is not used because the loop tests for the empty text
    // first.
    const int only = fund.toInt(&numeric);
    if (!fund.isEmpty() && !numeric)
        throw BusinessError(QString("账套编号“%1”无效").arg(fund));
    // A number the operator may not see, or that no book has, gives an empty table and no error,
    // unlike BookName.
    for (const HostBook& b : m_operators.Books(operatorId))
        if (fund.isEmpty() || b.number == only)
            t.AddRow({Variant(b.number), Variant(b.name)});
    return t;
}

AnswerTable ReferenceData::Distributors()
{
    AnswerTable t({{"vc_jgdm", AnswerTable::Text}, {"vc_jgmc", AnswerTable::Text}});
    QSqlQuery q = m_db.Run("SELECT vc_jgdm, vc_jgmc FROM distributors ORDER BY vc_jgdm");
    while (q.next())
        t.AddRow({Variant(q.value(0).toString()), Variant(q.value(1).toString())});
    return t;
}

AnswerTable ReferenceData::BookName(int operatorId, const ParamText& p)
{
    const int book = bookNumber(p, "ZTBH");
    AnswerTable t({{"l_id", AnswerTable::Integer}, {"vc_name", AnswerTable::Text}});
    requireVisible(operatorId, book);
    const QVariant name = m_db.Scalar("SELECT vc_name FROM books WHERE l_id = ?", {book});
    t.AddRow({Variant(book), Variant(name.toString())});
    return t;
}

AnswerTable ReferenceData::LeafSubjects(int operatorId, const ParamText& p)
{
    const int book = bookNumber(p, "FundID");
    // Measured before the trimming below, so outer blanks count towards the 30.
    p.RequireLength("YWLB", 30, "业务类别");
    // The default applies when YWLB is absent; one that is present but empty is searched as it
    // stands.
    const QString business = p.Optional("YWLB", QString::fromLatin1(kInterestBusiness)).trimmed();
    requireVisible(operatorId, book);
    AnswerTable t({{"l_jdfx", AnswerTable::Integer},
                   {"vc_name", AnswerTable::Text},
                   {"vc_code", AnswerTable::Text}});
    QSqlQuery q = m_db.Run(
        "SELECT l_jdfx, vc_name, vc_code FROM subjects WHERE l_ztbh = ? AND vc_ywlb = ? "
        "AND l_leaf = 1 ORDER BY vc_code",
        {book, business});
    while (q.next())
        t.AddRow({Variant(q.value(0).toInt()), Variant(q.value(1).toString()),
                  Variant(q.value(2).toString())});
    return t;
}

// The fallback is for a missing row; a stored empty value is returned as empty. The name is put in
// upper case, as in SysParam, so both find the same rows.
QString ReferenceData::ParamValue(int fundId, const QString& name, const QString& fallback)
{
    const QVariant v = m_db.Scalar(
        "SELECT vc_value FROM sys_params WHERE l_fundid = ? AND vc_param = ?",
        {fundId, name.toUpper()});
    return v.isValid() ? v.toString() : fallback;
}

AnswerTable ReferenceData::SysParam(int operatorId, const ParamText& p)
{
    const int fund = p.Integer("FundID");
    // FundID 0 holds the parameters of the whole system; a book's own are read only by those
    // who may see the book, or a row or none would tell which books exist.
    if (fund != 0)
        requireVisible(operatorId, fund);
    p.RequireLength("Param", 100, "参数名称");
    const QString name = p.Text("Param").trimmed().toUpper();
    // Text lets an empty attribute pass, and trimming can empty one made of blanks, so the test
    // comes after both.
    if (name.isEmpty())
        throw BusinessError("参数名称为空");
    AnswerTable t({{"vc_value", AnswerTable::Text}});
    const QVariant v = m_db.Scalar(
        "SELECT vc_value FROM sys_params WHERE l_fundid = ? AND vc_param = ?", {fund, name});
    // No row: the caller keeps its default.
    if (v.isValid())
        t.AddRow({Variant(v.toString())});
    return t;
}

// The name picks the source: the operator list, the books with a rights entry for this operator,
// or else dictionary_items. It is compared exactly, without trimming.
AnswerTable ReferenceData::Dictionary(int operatorId, const ParamText& p)
{
    p.RequireLength("Name", 100, "字典名称");
    const QString name = p.Text("Name");
    AnswerTable t({{"vc_code", AnswerTable::Text}, {"vc_name", AnswerTable::Text}});
    if (name == "用户列表") {
        // Lists active operators alone. The numbers become text because vc_code is a text column
        // shared by all dictionaries.
        for (const OperatorInfo& o : m_operators.Operators())
            t.AddRow({Variant(QString::number(o.id)), Variant(o.name)});
        return t;
    }
    if (name == "用户账套" || name == "基金账套" || name == "管理账套") {
        // 用户账套: the books the operator may see; the others: those of them of that kind. A
        // book without a rights entry is invisible in every list.
        QSqlQuery q = name == "用户账套"
            ? m_db.Run("SELECT b.l_id, b.vc_name FROM books b JOIN book_rights r "
                       "ON r.l_ztbh = b.l_id AND r.l_operator = ? ORDER BY b.l_id",
                       {operatorId})
            : m_db.Run("SELECT b.l_id, b.vc_name FROM books b JOIN book_rights r "
                       "ON r.l_ztbh = b.l_id AND r.l_operator = ? WHERE b.vc_type = ? ORDER BY b.l_id",
                       {operatorId, name});
        // Returns even without rows: an operator without books gets an empty list, not the refusal
        // at the end.
        while (q.next())
            t.AddRow({Variant(q.value(0).toString()), Variant(q.value(1).toString())});
        return t;
    }
    // vc_code settles the order among entries with the same l_order.
    QSqlQuery q = m_db.Run(
        "SELECT vc_code, vc_name FROM dictionary_items WHERE vc_dict = ? ORDER BY l_order, vc_code",
        {name});
    while (q.next())
        t.AddRow({Variant(q.value(0).toString()), Variant(q.value(1).toString())});
    // A dictionary without entries and an unknown name look alike here, and both are refused.
    if (t.RowCount() == 0)
        throw BusinessError(QString("字典“%1”不存在").arg(name));
    return t;
}

// Gives one row with the local time of the machine this code runs on; no query is sent to the
// database.
AnswerTable ReferenceData::DatabaseDate()
{
    AnswerTable t({{"d_date", AnswerTable::DateTime}});
    t.AddRow({Variant::FromDate(AnswerTable::ToDateTime(QDateTime::currentDateTime()))});
    return t;
}

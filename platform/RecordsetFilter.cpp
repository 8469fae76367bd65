/*
 * Turns ADO-style filter and sort texts into compact forms that can be applied to a record set's
 * rows. A filter text goes through a recursive-descent parser that resolves field names to column
 * numbers and literals to the column's cell kind, leaving a flat list of nodes linked by index and
 * a separate list of LIKE patterns. Matching a row then walks that tree from the root and reads
 * cells straight from the store by row id, with no text left to interpret. A sort text becomes a
 * list of column and direction pairs, which the row sorter applies to extracted copies of the key
 * values. Errors in either text are thrown as EDatabaseError while parsing, before a row is looked
 * at.
 */
#include "RecordsetFilter.h"

#include "DateUtils.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Folds one UTF-16 unit on its own. The result lies in 0..0xFFFF, so it can never equal the -1
// that stands for a star in a compiled pattern.
inline int foldUnit(char16_t u)
{
    return int(QChar::toCaseFolded(char32_t(u)) & 0xFFFF);
}

// Matches the whole text against a compiled pattern whose units are already folded; only the text
// is folded here. For "%ab" on "aab", the star first takes nothing, "a" matches, then "b" fails on
// the second "a"; the star is widened by one unit and "ab" matches the rest.
bool likeMatch(const char16_t* t, qsizetype n, const std::vector<int>& p)
{
    // Greedy match with one remembered star: at most O(n * m) steps, never exponential.
    const qsizetype m = qsizetype(p.size());
    // star is the pattern index of the latest star, mark the text index where the part after it
    // was last tried. An earlier star never has to be revisited, since the latest one can absorb
    // whatever the earlier one would have.
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < n) {
        if (j < m && p[size_t(j)] == -1) {
            star = j++;
            mark = i;
        } else if (j < m && p[size_t(j)] == foldUnit(t[i])) {
            ++i;
            ++j;
        } else if (star >= 0) {
            // Mismatch after a star: let it swallow one more unit and retry what follows it. This
            // also runs when the pattern is used up but text remains, so a trailing star eats the
            // text to its end.
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up; a remaining star may still match nothing. An empty pattern therefore
    // matches only an empty text.
    while (j < m && p[size_t(j)] == -1)
        ++j;
    return j == m;
}

// Like patterns: % and * are any run; [x] is x literally.
bool compilePattern(const QString& text, std::vector<int>& out, QString* why)
{
    // Each output entry is a folded unit or -1 for a run, so "50[%]*" becomes 5, 0, a literal %
    // and -1. On failure out may be partly filled and only *why is meaningful.
    out.clear();
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = text[k].unicode();
        if (c == u'%' || c == u'*') {
            // Adjacent stars mean the same as one, so they are merged.
            if (out.empty() || out.back() != -1)
                out.push_back(-1);
        } else if (c == u'[') {
            // Exactly one unit must stand between the brackets, and it may itself be a bracket:
            // "[[]" and "[]]" are literal brackets. A "]" without an opening "[" is taken
            // literally below.
            if (k + 2 < n && text[k + 2] == u']') {
                out.push_back(foldUnit(text[k + 1].unicode()));
                k += 2;
            } else {
                *why = QStringLiteral("LIKE 模式中的“[”须写成 [x] 的形式");
                return false;
            }
        } else {
            out.push_back(foldUnit(c));
        }
    }
    return true;
}

} // namespace

// Works through the text with a single cursor, m_pos, which each parse method leaves just behind
// what it consumed. OR chains are built from AND chains, and those from comparisons or
// parenthesised groups. It keeps references to the text, the schema and the output, so all three
// must outlive it.
class CriteriaParser {
public:
    CriteriaParser(const QString& text, const _Recordset& rs, RecordsetCriteria& out)
        : m_text(text), m_rs(rs), m_out(out) {}

    void run()
    {
        skipWs();
        if (atEnd())
            fail(QStringLiteral("条件为空"), QStringLiteral("the text is empty"));
        // The chains stop at the first word that is neither AND nor OR. Anything still left is an
        // error, so "A = 1 B = 2" is rejected at B instead of silently losing its second half.
        m_out.m_root = parseOr();
        skipWs();
        if (!atEnd())
            fail(QStringLiteral("多余的内容"), QStringLiteral("unexpected text"));
    }

private:
    enum class Lit { Str, Num, Date, Null, Bool };

    bool atEnd() const { return m_pos >= m_text.size(); }
    // A null character at the end matches none of the syntax characters, so callers can test cur()
    // without checking atEnd() first.
    QChar cur() const { return atEnd() ? QChar() : m_text[m_pos]; }
    void skipWs()
    {
        while (!atEnd() && cur().isSpace())
            ++m_pos;
    }

    [[noreturn]] void fail(const QString& zh, const QString& en) const
    {
        // Reported positions are 1-based. A caller that wants an earlier spot blamed moves m_pos
        // back before calling.
        const qsizetype at = std::min(m_pos, m_text.size()) + 1;
        // One substitution for all three: the filter text may itself hold "%1".
        const QString position = QString::number(at);
        throw EDatabaseError(
            QStringLiteral("筛选条件『%1』有误：%2（第 %3 个字符）").arg(m_text, zh, position),
            QStringLiteral("Filter '%1' is not valid: %2 (at character %3)").arg(m_text, en, position));
    }

    // Signs, points and commas count as word characters, so "-1.5e3" is one word. Operators,
    // quotes, brackets and "#" end a word, so "Qty>=5" splits without any spaces.
    static bool isWordChar(QChar c)
    {
        if (c.isSpace())
            return false;
        switch (c.unicode()) {
        case u'(': case u')': case u'=': case u'<': case u'>': case u'\'': case u'#':
        case u'[': case u']': case u'"':
            return false;
        default:
            return true;
        }
    }

    // The next word (letters, digits, ...) without consuming it.
    QStringView peekWord() const
    {
        qsizetype e = m_pos;
        while (e < m_text.size() && isWordChar(m_text[e]))
            ++e;
        return QStringView(m_text).mid(m_pos, e - m_pos);
    }

    // Compares the whole next word, so a word such as "order" is not taken for "or". Leading white
    // space is consumed even when the keyword is absent.
    bool acceptKeyword(QLatin1StringView kw)
    {
        skipWs();
        const QStringView w = peekWord();
        if (w.compare(kw, Qt::CaseInsensitive) == 0) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

    // Nodes refer to each other by index because the vector may reallocate while it grows, which
    // would break pointers.
    int addNode(RecordsetCriteria::Node n)
    {
        m_out.m_nodes.push_back(std::move(n));
        return int(m_out.m_nodes.size()) - 1;
    }

    // Reads operands of one level for as long as its keyword follows. The OR level takes its
    // operands from the AND level, so "A = 1 or B = 2 and C = 3" groups as A or (B and C).
    int parseChain(bool isOr)
    {
        int first = isOr ? parseChain(false) : parseFactor();
        std::vector<int> parts{first};
        while (acceptKeyword(isOr ? QLatin1StringView("or") : QLatin1StringView("and")))
            parts.push_back(isOr ? parseChain(false) : parseFactor());
        if (parts.size() == 1)
            return first;
        // Binary nodes over a balanced split keep the evaluation depth logarithmic.
        return combine(parts, 0, int(parts.size()), isOr);
    }

    // Joins the half-open range [from, to), which must not be empty, keeping the operands in text
    // order. Five operands split into 2 and 3; a thousand give about ten levels, where a
    // left-leaning chain would recurse 999 deep in eval.
    int combine(const std::vector<int>& parts, int from, int to, bool isOr)
    {
        if (to - from == 1)
            return parts[size_t(from)];
        const int mid = from + (to - from) / 2;
        RecordsetCriteria::Node n;
        n.kind = isOr ? RecordsetCriteria::Node::Or : RecordsetCriteria::Node::And;
        n.left = combine(parts, from, mid, isOr);
        n.right = combine(parts, mid, to, isOr);
        return addNode(std::move(n));
    }

    int parseOr() { return parseChain(true); }

    int parseFactor()
    {
        skipWs();
        // m_depth counts the parentheses open at this moment, so groups side by side do not add
        // up. The limit bounds the recursion here and in the later evaluation.
        if (cur() == u'(') {
            if (++m_depth > 100)
                fail(QStringLiteral("括号嵌套过深"), QStringLiteral("parentheses nested too deeply"));
            ++m_pos;
            const int inner = parseOr();
            skipWs();
            if (cur() != u')')
                fail(QStringLiteral("缺少“)”"), QStringLiteral("')' expected"));
            ++m_pos;
            --m_depth;
            return inner;
        }
        return parseComparison();
    }

    QString parseFieldName()
    {
        skipWs();
        // Brackets allow names with spaces or operator characters. The first "]" ends the name, as
        // there is no escape for it.
        if (cur() == u'[') {
            const qsizetype close = m_text.indexOf(u']', m_pos + 1);
            if (close < 0)
                fail(QStringLiteral("字段名缺少“]”"), QStringLiteral("']' expected after the field name"));
            QString name = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
            if (name.isEmpty())
                fail(QStringLiteral("字段名为空"), QStringLiteral("empty field name"));
            m_pos = close + 1;
            return name;
        }
        const QStringView w = peekWord();
        if (w.isEmpty())
            fail(QStringLiteral("此处应为字段名"), QStringLiteral("field name expected"));
        m_pos += w.size();
        return w.toString();
    }

    // Reads one operator. For LIKE the returned Eq is only a placeholder: the caller goes by the
    // like flag and ignores the operator.
    RecordsetCriteria::Node::Op parseOp(bool& like)
    {
        skipWs();
        like = false;
        const QChar c = cur();
        const QChar d = m_pos + 1 < m_text.size() ? m_text[m_pos + 1] : QChar();
        using N = RecordsetCriteria::Node;
        if (c == u'=') { ++m_pos; return N::Eq; }
        if (c == u'<') {
            // The two-character operators must be tried before plain "<"; otherwise the second
            // character would be read as the start of the value.
            if (d == u'>') { m_pos += 2; return N::Ne; }
            if (d == u'=') { m_pos += 2; return N::Le; }
            ++m_pos;
            return N::Lt;
        }
        if (c == u'>') {
            if (d == u'=') { m_pos += 2; return N::Ge; }
            ++m_pos;
            return N::Gt;
        }
        if (acceptKeyword(QLatin1StringView("like"))) {
            like = true;
            return N::Eq;
        }
        fail(QStringLiteral("此处应为比较运算符（=、<>、<、>、<=、>=、LIKE）"),
             QStringLiteral("comparison operator expected"));
    }

    // What is filled depends on the result: Str sets text, Date, Num and Bool set both text and
    // num, and Null sets neither. Numbers keep their spelling, so an unquoted 007 still compares
    // as "007" with a text column.
    Lit parseValue(QString& text, double& num)
    {
        skipWs();
        const QChar c = cur();
        if (c == u'\'' || c == u'#') {
            const QChar close = c;
            ++m_pos;
            text.clear();
            for (;;) {
                if (atEnd())
                    fail(c == u'#' ? QStringLiteral("日期缺少结尾的“#”") : QStringLiteral("文本缺少结尾的引号"),
                         c == u'#' ? QStringLiteral("unterminated date") : QStringLiteral("unterminated text"));
                const QChar ch = m_text[m_pos++];
                if (ch == close) {
                    // The cursor already stands behind the quote, so cur() is the next character.
                    // Two quotes in a row give one: 'O''Brien' reads as O'Brien. Dates between "#"
                    // have no such escape.
                    if (close == u'\'' && cur() == u'\'') {
                        text += ch;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                text += ch;
            }
            if (close == u'#') {
                TDateTime dt;
                if (!TryStrToDateTime(text.trimmed(), dt))
                    fail(QStringLiteral("日期『%1』无法识别").arg(text), QStringLiteral("unreadable date '%1'").arg(text));
                num = dt;
                return Lit::Date;
            }
            return Lit::Str;
        }
        const QStringView w = peekWord();
        if (w.isEmpty())
            fail(QStringLiteral("此处应为比较的值"), QStringLiteral("value expected"));
        if (w.compare(QLatin1StringView("null"), Qt::CaseInsensitive) == 0) {
            m_pos += w.size();
            return Lit::Null;
        }
        if (w.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0
            || w.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0) {
            // Only "true" and "false" get here, so the length tells them apart.
            num = w.size() == 4 ? 1 : 0;
            text = w.toString();
            m_pos += w.size();
            return Lit::Bool;
        }
        bool ok = false;
        const double v = w.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            fail(QStringLiteral("值『%1』不是数字，文本须加单引号").arg(w.toString()),
                 QStringLiteral("'%1' is not a number; quote texts").arg(w.toString()));
        text = w.toString();
        num = v;
        m_pos += w.size();
        return Lit::Num;
    }

    // Callers first set m_pos back to the start of the value; otherwise the message would point
    // behind it.
    [[noreturn]] void badValue(const QString& field, const QString& value, const char* kind)
    {
        fail(QStringLiteral("字段『%1』的值『%2』不是%3").arg(field, value, QString::fromUtf8(kind)),
             QStringLiteral("value '%2' does not fit field '%1'").arg(field, value));
    }

    // Builds one leaf node. The literal is converted to the column's kind here, once, so
    // evaluation compares like with like and an unsuitable value fails even when there are no
    // rows.
    int parseComparison()
    {
        const qsizetype fieldAt = m_pos;
        const QString field = parseFieldName();
        const int col = m_rs.FieldIndex(field);
        if (col < 0) {
            m_pos = fieldAt;
            EDatabaseError nf = EDatabaseError::FieldNotFound(field);
            fail(nf.Message(), nf.English());
        }
        bool like = false;
        const auto op = parseOp(like);
        QString text;
        double num = 0;
        // Taken before parseValue skips white space, so an error in the value is reported at the
        // character right after the operator.
        const qsizetype valueAt = m_pos;
        const Lit lit = parseValue(text, num);

        using N = RecordsetCriteria::Node;
        N n;
        n.col = col;
        n.op = op;
        n.cellKind = m_rs.Column(col).Kind;
        // Null is only meaningful with "=" and "<>", which become null tests. Ordering against
        // Null or LIKE Null is accepted but matches no row.
        if (lit == Lit::Null) {
            n.kind = like ? N::False : op == N::Eq ? N::IsNull : op == N::Ne ? N::NotNull : N::False;
            return addNode(std::move(n));
        }
        // LIKE is allowed on every column kind. The pattern uses the literal as written, so an
        // unquoted 12 works as the pattern "12".
        if (like) {
            n.kind = N::Like;
            std::vector<int> pat;
            QString why;
            if (!compilePattern(text, pat, &why)) {
                m_pos = valueAt;
                fail(why, QStringLiteral("'[' in a LIKE pattern must read [x]"));
            }
            m_out.m_patterns.push_back(std::move(pat));
            n.pattern = int(m_out.m_patterns.size()) - 1;
            return addNode(std::move(n));
        }
        n.kind = N::Compare;
        switch (n.cellKind) {
        case CellKind::Text:
            n.s = lit == Lit::Bool ? (num != 0 ? QStringLiteral("True") : QStringLiteral("False")) : text;
            break;
        case CellKind::Integer:
        case CellKind::Currency:
        case CellKind::Double:
        case CellKind::Decimal: {
            double v = num;
            // A quoted number is accepted for a numeric column, so Qty = '12' equals Qty = 12. An
            // empty text is not a number and is refused.
            if (lit == Lit::Str) {
                bool ok = false;
                v = text.trimmed().toDouble(&ok);
                if (!ok || !std::isfinite(v)) {
                    m_pos = valueAt;
                    badValue(field, text, "数字");
                }
            } else if (lit == Lit::Date) {
                m_pos = valueAt;
                badValue(field, text, "数字");
            }
            n.d = v;
            // Below 9.0e15, just under 2^53, a double holds every whole number exactly, so such a
            // literal can be compared as a 64-bit integer without rounding large cells. A literal
            // like 2.5 stays a double, and Qty > 2.5 accepts 3.
            if (n.cellKind == CellKind::Integer && v == std::floor(v) && std::fabs(v) < 9.0e15) {
                n.integral = true;
                n.i = qint64(v);
            }
            break;
        }
        case CellKind::Boolean:
            // Quoted values must be true, false, 1, 0 or -1. Unquoted numbers are looser: any
            // non-zero one counts as true.
            if (lit == Lit::Str) {
                const QString t = text.trimmed();
                if (t.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 || t == u"1" || t == u"-1")
                    n.i = 1;
                else if (t.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0 || t == u"0")
                    n.i = 0;
                else {
                    m_pos = valueAt;
                    badValue(field, text, "逻辑值");
                }
            } else if (lit == Lit::Date) {
                m_pos = valueAt;
                badValue(field, text, "逻辑值");
            } else {
                n.i = num != 0 ? 1 : 0;
            }
            break;
        case CellKind::Date:
            if (lit == Lit::Str) {
                TDateTime dt;
                if (!TryStrToDateTime(text.trimmed(), dt)) {
                    m_pos = valueAt;
                    badValue(field, text, "日期");
                }
                n.d = dt;
            } else if (lit == Lit::Bool) {
                m_pos = valueAt;
                badValue(field, text, "日期");
            } else {
                // Covers both a "#" date and a plain number; the number is taken directly as the
                // date's double value.
                n.d = num;
            }
            break;
        }
        return addNode(std::move(n));
    }

    const QString& m_text;
    const _Recordset& m_rs;
    RecordsetCriteria& m_out;
    qsizetype m_pos = 0;
    int m_depth = 0;
};

// Parse errors leave by exception, so a caller never receives a half-built filter. The result
// holds column numbers, not names, and must be applied to a record set with the same column order
// as schema.
std::shared_ptr<const RecordsetCriteria> RecordsetCriteria::Parse(const QString& text, const _Recordset& schema)
{
    auto c = std::make_shared<RecordsetCriteria>();
    CriteriaParser(text, schema, *c).run();
    return c;
}

// Applies the filter's LIKE rules to a single pair of strings. The pattern is compiled on each
// call, and a malformed bracket throws.
bool RecordsetCriteria::LikeMatch(const QString& text, const QString& pattern)
{
    std::vector<int> p;
    QString why;
    if (!compilePattern(pattern, p, &why))
        throw EDatabaseError(why, QStringLiteral("'[' in a LIKE pattern must read [x]"));
    return likeMatch(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), p);
}

// A negative root means there is no condition tree, and then no row matches.
bool RecordsetCriteria::Matches(const _Recordset& rs, int rowId) const
{
    return m_root >= 0 && eval(rs, rowId, m_root);
}

namespace {
template <typename T>
inline int cmp3(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }
}

// Evaluates one node, recursing through And and Or with short-circuiting. A Null cell fails every
// comparison, "<>" included: Qty <> 5 leaves out rows whose Qty is Null, and they must be asked
// for with Qty = Null.
bool RecordsetCriteria::eval(const _Recordset& rs, int rowId, int node) const
{
    const Node& n = m_nodes[size_t(node)];
    switch (n.kind) {
    case Node::And: return eval(rs, rowId, n.left) && eval(rs, rowId, n.right);
    case Node::Or: return eval(rs, rowId, n.left) || eval(rs, rowId, n.right);
    case Node::False: return false;
    case Node::IsNull: return rs.CellIsNull(rowId, n.col);
    case Node::NotNull: return !rs.CellIsNull(rowId, n.col);
    case Node::Like: {
        if (rs.CellIsNull(rowId, n.col))
            return false;
        const std::vector<int>& p = m_patterns[size_t(n.pattern)];
        if (n.cellKind == CellKind::Text) {
            const QStringView t = rs.CellText(rowId, n.col);
            return likeMatch(t.utf16(), t.size(), p);
        }
        // Non-text cells are matched by their string form. The member keeps that string alive
        // while likeMatch reads its buffer; since this const method writes to it, one criteria
        // object must not be evaluated from two threads at once.
        m_scratch = rs.CellValue(rowId, n.col).ToString();
        return likeMatch(reinterpret_cast<const char16_t*>(m_scratch.utf16()), m_scratch.size(), p);
    }
    case Node::Compare: break;
    }
    if (rs.CellIsNull(rowId, n.col))
        return false;
    int c = 0;
    switch (n.cellKind) {
    case CellKind::Text:
        c = rs.CellText(rowId, n.col).compare(n.s, Qt::CaseInsensitive);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        break;
    case CellKind::Integer:
        c = n.integral ? cmp3(rs.CellInt(rowId, n.col), n.i) : cmp3(double(rs.CellInt(rowId, n.col)), n.d);
        break;
    case CellKind::Boolean:
        // Any non-zero cell counts as 1, the same form the parser gives the literal, so a stored
        // -1 still equals True.
        c = cmp3(rs.CellInt(rowId, n.col) != 0 ? qint64(1) : qint64(0), n.i);
        break;
    case CellKind::Currency:
        // Currency cells are ten-thousandths: 125000 / 10000.0 is 12.5. Dividing gives the double
        // nearest to the decimal value, as parsing the literal does, so equality works for cells
        // up to 2^53 units.
        c = cmp3(double(rs.CellInt(rowId, n.col)) / 10000.0, n.d);
        break;
    case CellKind::Double:
    case CellKind::Decimal:
    case CellKind::Date:
        c = cmp3(rs.CellDouble(rowId, n.col), n.d);
        break;
    }
    switch (n.op) {
    case Node::Eq: return c == 0;
    case Node::Ne: return c != 0;
    case Node::Lt: return c < 0;
    case Node::Gt: return c > 0;
    case Node::Le: return c <= 0;
    case Node::Ge: return c >= 0;
    }
    return false;
}

// --- sort ---

std::vector<std::pair<int, bool>> ParseSortText(const QString& text, const _Recordset& schema)
{
    // Keys are returned in order of priority: "Name, [Unit Price] desc" gives Name ascending, then
    // Unit Price descending. A blank text gives no keys, while a trailing comma is an error
    // because another name must follow it.
    std::vector<std::pair<int, bool>> keys;
    const qsizetype n = text.size();
    qsizetype p = 0;
    // Throws on every call, so the code after a failed check runs only when the check passed.
    auto fail = [&](const QString& zh, const QString& en) {
        throw EDatabaseError(QStringLiteral("排序『%1』有误：%2").arg(text, zh),
                             QStringLiteral("Sort '%1' is not valid: %2").arg(text, en));
    };
    auto skipWs = [&] { while (p < n && text[p].isSpace()) ++p; };
    skipWs();
    if (p == n)
        return keys;
    for (;;) {
        skipWs();
        QString name;
        if (p < n && text[p] == u'[') {
            const qsizetype close = text.indexOf(u']', p + 1);
            if (close < 0)
                fail(QStringLiteral("字段名缺少“]”"), QStringLiteral("']' expected"));
            name = text.mid(p + 1, close - p - 1).trimmed();
            p = close + 1;
        } else {
            // Without brackets a name ends at white space or a comma, so a name containing either
            // needs brackets.
            const qsizetype s = p;
            while (p < n && !text[p].isSpace() && text[p] != u',')
                ++p;
            name = text.mid(s, p - s);
        }
        if (name.isEmpty())
            fail(QStringLiteral("缺少字段名"), QStringLiteral("field name expected"));
        const int col = schema.FieldIndex(name);
        if (col < 0) {
            const EDatabaseError nf = EDatabaseError::FieldNotFound(name);
            fail(nf.Message(), nf.English());
        }
        skipWs();
        bool desc = false;
        const qsizetype s = p;
        while (p < n && !text[p].isSpace() && text[p] != u',')
            ++p;
        // The word is empty when a comma or the end follows the name, which means ascending. Any
        // word other than ASC or DESC is refused, so "A B" fails here and "A desc B" at the comma
        // check below.
        const QStringView dir = QStringView(text).mid(s, p - s);
        if (dir.compare(QLatin1StringView("desc"), Qt::CaseInsensitive) == 0)
            desc = true;
        else if (!dir.isEmpty() && dir.compare(QLatin1StringView("asc"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("此处应为 ASC 或 DESC"), QStringLiteral("ASC or DESC expected"));
        keys.emplace_back(col, desc);
        skipWs();
        if (p == n)
            break;
        if (text[p] != u',')
            fail(QStringLiteral("此处应为“,”"), QStringLiteral("',' expected"));
        ++p;
    }
    return keys;
}

namespace {

// The values of one sort key, copied out of the store. Index k is the position in the incoming row
// id list, not a row id, and only the vector that suits kind is filled.
struct SortColumn {
    CellKind kind;
    bool desc;
    std::vector<quint8> nulls;
    std::vector<qint64> ints;
    std::vector<double> dbls;
    // Offset and length rather than views, because the pool moves in memory as it grows. Both are
    // 32-bit, so the folded texts of one key must stay below 2^32 units in total.
    std::vector<std::pair<quint32, quint32>> texts; // case-folded once, into pool
    std::vector<char16_t> pool;
    QStringView text(size_t k) const { return QStringView(pool.data() + texts[k].first, qsizetype(texts[k].second)); }
};

} // namespace

// Copies each key column out once, sorts positions instead of row ids, and writes the ids back at
// the end. rowIds keeps its old order until the final swap, so an exception on the way leaves it
// unchanged.
void SortRowIds(const _Recordset& rs, std::vector<int>& rowIds, const std::vector<std::pair<int, bool>>& keys)
{
    if (keys.empty() || rowIds.size() < 2)
        return;
    const size_t n = rowIds.size();
    std::vector<SortColumn> cols;
    cols.reserve(keys.size());
    for (const auto& [col, desc] : keys) {
        SortColumn sc{rs.Column(col).Kind, desc, {}, {}, {}, {}, {}};
        sc.nulls.resize(n);
        switch (sc.kind) {
        case CellKind::Text: sc.texts.resize(n); break;
        case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: sc.ints.resize(n); break;
        default: sc.dbls.resize(n); break;
        }
        for (size_t k = 0; k < n; ++k) {
            const int r = rowIds[k];
            if (rs.CellIsNull(r, col)) {
                // The value slot keeps its zero or empty default; the comparison checks the null
                // flags first and never reads it.
                sc.nulls[k] = 1;
                continue;
            }
            switch (sc.kind) {
            case CellKind::Text: {
                const QStringView t = rs.CellText(r, col);
                const size_t start = sc.pool.size();
                // Folded by code point, as the case-insensitive comparison folds: a letter
                // beyond U+FFFF folds as its surrogate pair.
                for (qsizetype i = 0; i < t.size(); ++i) {
                    char32_t u = t[i].unicode();
                    // The low half is consumed together with the high one by the ++i. A surrogate
                    // without its partner is folded alone.
                    if (QChar::isHighSurrogate(u) && i + 1 < t.size() && t[i + 1].isLowSurrogate())
                        u = QChar::surrogateToUcs4(char16_t(u), t[++i].unicode());
                    u = QChar::toCaseFolded(u);
                    if (QChar::requiresSurrogates(u)) {
                        sc.pool.push_back(QChar::highSurrogate(u));
                        sc.pool.push_back(QChar::lowSurrogate(u));
                    } else {
                        sc.pool.push_back(char16_t(u));
                    }
                }
                sc.texts[k] = {quint32(start), quint32(sc.pool.size() - start)};
                break;
            }
            case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency: sc.ints[k] = rs.CellInt(r, col); break;
            default: sc.dbls[k] = rs.CellDouble(r, col); break;
            }
        }
        cols.push_back(std::move(sc));
    }
    std::vector<int> perm(n);
    std::iota(perm.begin(), perm.end(), 0);
    // The first key that differs decides. Null is below every value and equal to another Null, and
    // DESC reverses that too: Null, 5, 2 sorts descending as 5, 2, Null. Full ties must return
    // false, as the sort requires a strict ordering.
    auto less = [&cols](int a, int b) {
        for (const SortColumn& sc : cols) {
            int c;
            const bool na = sc.nulls[size_t(a)], nb = sc.nulls[size_t(b)];
            if (na || nb) {
                c = na == nb ? 0 : (na ? -1 : 1);
            } else {
                switch (sc.kind) {
                // Both sides are already folded, so a case-sensitive comparison gives the
                // case-insensitive order without folding again at every step of the sort.
                case CellKind::Text: c = QtPrivate::compareStrings(sc.text(size_t(a)), sc.text(size_t(b)), Qt::CaseSensitive); break;
                case CellKind::Integer: case CellKind::Boolean: case CellKind::Currency:
                    c = cmp3(sc.ints[size_t(a)], sc.ints[size_t(b)]); break;
                default: c = cmp3(sc.dbls[size_t(a)], sc.dbls[size_t(b)]); break;
                }
            }
            if (c != 0)
                return sc.desc ? c > 0 : c < 0;
        }
        return false;
    };
    // Stable, so rows with equal keys keep their incoming order. The key columns stay aligned with
    // the original rowIds: ids 7, 3, 9 with values 30, 10, 20 give perm 1, 2, 0 and so the ids 3,
    // 9, 7.
    std::stable_sort(perm.begin(), perm.end(), less);
    std::vector<int> sorted(n);
    for (size_t k = 0; k < n; ++k)
        sorted[k] = rowIds[size_t(perm[k])];
    rowIds.swap(sorted);
}

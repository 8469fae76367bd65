/*
 * Answers who an operator is, whether his password is right and what he may do, from the
 * operators, book_rights and form_rights tables. LogIn reads the account in a short transaction,
 * does the slow hash work with none open, then stores the result and an attempt row in a write
 * transaction. Failures in a row are counted in the operator's row and lead to a growing wait,
 * which the next LogIn reads back. Rights are looked up in the database at each call, so a changed
 * grant takes effect at the next check.
 */
#include "OperatorDirectory.h"

#include <QSqlQuery>
#include <algorithm>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "PasswordHash.h"
#include "ReferenceData.h"

namespace {

const int kFreeFailures = 5;
// The wait after the fifth failure in a row; RetryDelaySeconds doubles it with each further one up
// to the maximum.
const int kFirstDelaySeconds = 30;
const int kMaxDelaySeconds = 3600;
const int kMinPasswordLength = 8;
const int kMaxPasswordLength = 128;

// LogIn parses d_retry_after with the same Qt::ISODateWithMs format, so a change here has to be
// made there too, or the stored wait would no longer be read.
QString isoTime(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Reads columns by position: both callers must select id, name, active, administrator and failures
// in this order.
QList<OperatorInfo> readOperators(QSqlQuery q)
{
    QList<OperatorInfo> list;
    while (q.next()) {
        OperatorInfo o;
        o.id = q.value(0).toInt();
        o.name = q.value(1).toString();
        o.active = q.value(2).toInt() == 1;
        o.administrator = q.value(3).toInt() == 1;
        o.failures = q.value(4).toInt();
        list.append(o);
    }
    return list;
}

} // namespace

// The clock is held as a function, so the time source can be replaced without touching the log-in
// code.
OperatorDirectory::OperatorDirectory(HostDatabase& db)
    : m_db(db), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

QList<OperatorInfo> OperatorDirectory::Operators()
{
    return readOperators(m_db.Run("SELECT l_id, vc_name, l_active, l_admin, l_failures FROM operators "
                                  "WHERE l_active = 1 ORDER BY l_id"));
}

QList<OperatorInfo> OperatorDirectory::AllOperators()
{
    return readOperators(m_db.Run("SELECT l_id, vc_name, l_active, l_admin, l_failures FROM operators ORDER BY l_id"));
}

bool OperatorDirectory::Exists(int operatorId)
{
    return m_db.Scalar("SELECT 1 FROM operators WHERE l_id = ? AND l_active = 1", {operatorId}).isValid();
}

// The flag alone is not enough: a disabled operator who still has l_admin = 1 gets false.
bool OperatorDirectory::IsAdministrator(int operatorId)
{
    return m_db.Scalar("SELECT 1 FROM operators WHERE l_id = ? AND l_active = 1 AND l_admin = 1", {operatorId})
        .isValid();
}

// Failures 1 to 4 cost nothing, the 5th gives 30 seconds, the 6th 60, the 7th 120 and the 11th
// 1920; the 12th would give 3840 and is held at 3600.
int OperatorDirectory::RetryDelaySeconds(int failures)
{
    if (failures < kFreeFailures)
        return 0;
    // The shift is capped because the counter has no upper limit: 30 << 16 is 1966080 and fits an
    // int, while a much larger shift would overflow.
    const int doublings = std::min(failures - kFreeFailures, 16);
    return std::min(kMaxDelaySeconds, kFirstDelaySeconds << doublings);
}

// Returns the first rule broken as a text for the user, or a null string when the password is
// acceptable, so callers test isEmpty().
QString OperatorDirectory::PasswordProblem(const QString& password, int operatorId, const QString& name)
{
    if (password.size() < kMinPasswordLength)
        return QString("密码至少需要 %1 个字符").arg(kMinPasswordLength);
    if (password.size() > kMaxPasswordLength)
        return QString("密码不能超过 %1 个字符").arg(kMaxPasswordLength);
    // Short numbers are exempt since they turn up in passwords by chance: operator 12 may use
    // "ab1234cd", operator 1234 may not.
    if (password.contains(QString::number(operatorId)) && operatorId >= 1000)
        return "密码不能含有操作员编号";
    if (!name.isEmpty() && password.contains(name))
        return "密码不能含有操作员名称";
    for (QChar c : password)
        if (c.category() == QChar::Other_Control)
            return "密码不能含有控制字符";
    return QString();
}

// Unknown operator numbers are recorded as well, with the number as it was typed.
void OperatorDirectory::recordAttempt(int operatorId, bool success, const QString& how)
{
    m_db.Run("INSERT INTO login_attempts (d_time, l_operator, l_success, vc_how) VALUES (?, ?, ?, ?)",
             {isoTime(Now()), operatorId, success ? 1 : 0, how});
}

LogInOutcome OperatorDirectory::LogIn(int operatorId, const QString& password, const QString& how)
{
    // One text for an unknown, a disabled operator and a wrong password.
    const QString refused = "操作员不存在、已停用或密码不正确";
    QString salt, stored;
    int failures = 0;
    QDateTime retryAfter;
    // Stays false for a disabled operator too, because the query asks for l_active = 1; from here
    // on he is treated like an unknown one.
    bool known = false;
    bool mustChange = false;
    {
        Transaction tx(m_db, Transaction::Read);
        QSqlQuery q = m_db.Run("SELECT vc_salt, vc_hash, l_failures, d_retry_after, l_must_change FROM operators "
                               "WHERE l_id = ? AND l_active = 1",
                               {operatorId});
        if (q.next()) {
            known = true;
            salt = q.value(0).toString();
            stored = q.value(1).toString();
            failures = q.value(2).toInt();
            if (!q.value(3).isNull())
                retryAfter = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
            mustChange = q.value(4).toInt() == 1;
        }
        q.finish();
        tx.Commit();
    }
    // Taken once, so that the test of the wait and the end of a new wait start from the same
    // moment.
    const QDateTime now = Now();
    // An attempt during the wait is recorded but neither raises the counter nor extends the wait.
    // The remaining time is rounded up to whole seconds: 29001 ms is shown as 30, and 1 ms as 1,
    // not 0.
    if (known && retryAfter.isValid() && now < retryAfter) {
        // Not even checked: guessing gets no faster by trying during the wait.
        const int wait = int((now.msecsTo(retryAfter) + 999) / 1000);
        Transaction tx(m_db, Transaction::Write);
        recordAttempt(operatorId, false, how + "（等待期内，未核对密码）");
        tx.Commit();
        return {false, QString("连续 %1 次登录失败，请在 %2 秒后再试").arg(failures).arg(wait), wait};
    }

    // Verify sets this when a correct password should be stored under a new hash. That can only be
    // done now, while the plain password is at hand.
    bool upgrade = false;
    bool ok = false;
    if (known)
        ok = PasswordHash::Verify(stored, salt, password, &upgrade);
    else
        PasswordHash::Dummy(password);
    // The slow hash is computed before the write lock is taken.
    const QString upgraded = ok && upgrade ? PasswordHash::Hash(password) : QString();

    Transaction tx(m_db, Transaction::Write);
    LogInOutcome outcome;
    if (ok) {
        // The salt column is emptied together with the new hash, because the two are passed to
        // Verify as a pair and the old salt does not belong to the new hash.
        if (!upgraded.isEmpty())
            m_db.Run("UPDATE operators SET vc_hash = ?, vc_salt = NULL, l_failures = 0, d_retry_after = NULL "
                     "WHERE l_id = ?",
                     {upgraded, operatorId});
        else
            m_db.Run("UPDATE operators SET l_failures = 0, d_retry_after = NULL WHERE l_id = ?", {operatorId});
        outcome.ok = true;
        outcome.mustChange = mustChange;
    } else {
        outcome.message = refused;
        if (known) {
            // The counter is raised in SQL and read back within the write transaction. Adding 1 to
            // the value read earlier would lose a failure when two log-ins overlap.
            m_db.Run("UPDATE operators SET l_failures = l_failures + 1 WHERE l_id = ?", {operatorId});
            const int inARow = m_db.Scalar("SELECT l_failures FROM operators WHERE l_id = ?", {operatorId}).toInt();
            const int wait = RetryDelaySeconds(inARow);
            if (wait > 0) {
                m_db.Run("UPDATE operators SET d_retry_after = ? WHERE l_id = ?", {isoTime(now.addSecs(wait)), operatorId});
                outcome.waitSeconds = wait;
                outcome.message += QString("；已连续 %1 次失败，请在 %2 秒后再试").arg(inARow).arg(wait);
            }
        }
    }
    recordAttempt(operatorId, ok, how);
    tx.Commit();
    return outcome;
}

// Replaces the hash and ends a running wait, but leaves l_must_change as it is and does not run
// PasswordProblem.
void OperatorDirectory::SetPassword(int operatorId, const QString& password)
{
    m_db.Run("UPDATE operators SET vc_salt = NULL, vc_hash = ?, l_failures = 0, d_retry_after = NULL WHERE l_id = ?",
             {PasswordHash::Hash(password), operatorId});
}

// -1 means no entry or a disabled operator, while 0 is an entry without bits. Callers must test
// for a negative value before masking, since -1 has every bit set.
int OperatorDirectory::BookGrant(int operatorId, int book)
{
    const QVariant v = m_db.Scalar(
        "SELECT r.l_grant FROM book_rights r JOIN operators o ON o.l_id = r.l_operator "
        "WHERE r.l_operator = ? AND r.l_ztbh = ? AND o.l_active = 1",
        {operatorId, book});
    return v.isValid() ? v.toInt() : -1;
}

// Unlike BookGrant, a missing entry gives 0, so no right and no entry look the same to the caller.
int OperatorDirectory::FormGrant(int operatorId, const QString& formName)
{
    const QVariant v = m_db.Scalar(
        "SELECT l_grant FROM form_rights WHERE l_operator = ? AND vc_form = ?",
        {operatorId, formName});
    return v.isValid() ? v.toInt() : 0;
}

QList<HostBook> OperatorDirectory::Books(int operatorId)
{
    QList<HostBook> books;
    QSqlQuery q = m_db.Run(
        "SELECT b.l_id, b.vc_name, r.l_grant FROM books b "
        "JOIN book_rights r ON r.l_ztbh = b.l_id AND r.l_operator = ? ORDER BY b.l_id",
        {operatorId});
    while (q.next()) {
        HostBook b;
        b.number = q.value(0).toInt();
        b.name = q.value(1).toString();
        b.grant = q.value(2).toInt();
        books.append(b);
    }
    return books;
}

// Falls back to the number when the book is missing or has an empty name, so a message still says
// which book is meant.
QString BookLabel(HostDatabase& db, int book)
{
    const QVariant name = db.Scalar("SELECT vc_name FROM books WHERE l_id = ?", {book});
    return name.isValid() && !name.toString().isEmpty() ? QString("账套“%1”").arg(name.toString())
                                                        : QString("账套 %1").arg(book);
}

// An operator without an entry gets the text for a book that is not found, not one about a missing
// right. With an entry the single bit is tested: grant 5 passes for maintain (1) and verify (4),
// and 5 & 2 = 0 refuses delete.
void OperatorDirectory::Require(int operatorId, int book, GrantBit bit)
{
    const int grant = BookGrant(operatorId, book);
    if (grant < 0)
        throw BusinessError(ReferenceData::BookNotFoundText(book));
    if ((grant & bit) == 0) {
        const char* what = bit == GrantMaintain ? "维护" : bit == GrantDelete ? "删除" : "复核";
        throw BusinessError(QString("您没有%1的%2权限").arg(BookLabel(m_db, book), QString::fromUtf8(what)));
    }
}

/*
 * Changes operator accounts, rights per book and the verification mode, and writes a history row
 * in the same transaction as each change, so neither is stored without the other. The
 * administrator actions check the caller's flag inside that transaction, read the old state,
 * refuse or skip a change that changes nothing, then write, record and commit. Password hashing is
 * done before the write transaction opens, because it is slow. The password rules and the log-in
 * check come from OperatorDirectory, which works on the same operators table.
 */
#include "OperatorAdministration.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "OperatorDirectory.h"
#include "PasswordHash.h"
#include "ReferenceData.h"

namespace {

// Compared with QString::size(), which counts UTF-16 units; a character outside the basic plane
// counts as two.
const int kMaxName = 100;
const int kMaxOperatorId = 999999;
// The row of fund 0 under this name in sys_params is the one the interest settings read their
// verification mode from, so both sides must keep the same spelling.
const char* const kModeParam = "JCSZ_SUBINTSZSFFH";

// Gives one line of JSON for the vc_before and vc_after columns. QJsonObject keeps its keys
// sorted, so the order in the text is not the order written in the calls.
QString json(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Returns the trimmed name, and callers must store that result and not their argument. Trimming
// comes first, so a name of blanks is refused as empty, and a tab or line break is refused only
// when it stands inside the name.
QString cleanName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        throw BusinessError("请输入操作员名称");
    if (n.size() > kMaxName)
        throw BusinessError(QString("操作员名称不能超过 %1 个字符").arg(kMaxName));
    for (QChar c : n)
        if (c.category() == QChar::Other_Control)
            throw BusinessError("操作员名称不能含有控制字符");
    return n;
}

} // namespace

// Callers run this inside the transaction that makes the change, so the flag is checked against
// the same state that is then altered. A disabled administrator fails too, since IsAdministrator
// also asks for l_active = 1.
void OperatorAdministration::requireAdministrator(int admin)
{
    if (!m_operators.IsAdministrator(admin))
        throw BusinessError("只有系统管理员才能管理操作员、权限和复核方式");
}

// Serves as the existence check as well as the lookup. Disabled operators are found too; otherwise
// SetActive could not enable one again.
QString OperatorAdministration::operatorName(int id)
{
    const QVariant v = m_db.Scalar("SELECT vc_name FROM operators WHERE l_id = ?", {id});
    if (!v.isValid())
        throw BusinessError(QString("操作员 %1 不存在").arg(id));
    return v.toString();
}

// Looks for an active administrator other than id, so it has to run before the update and gives
// the same answer whatever id's own flags are.
void OperatorAdministration::requireAnotherActiveAdministrator(int id)
{
    if (!m_db.Scalar("SELECT 1 FROM operators WHERE l_admin = 1 AND l_active = 1 AND l_id <> ?", {id}).isValid())
        throw BusinessError("这是最后一位在用的系统管理员，不能停用或取消其管理员身份");
}

// Opens no transaction: it must be called between the change and the commit. A book of 0 or less
// is stored as NULL, and so is a null before or after text, which is how a creation shows that
// there was no earlier state.
void OperatorAdministration::record(int admin, const QString& action, int book, const QString& before,
                                    const QString& after)
{
    m_db.Run("INSERT INTO history (d_time, l_operator, vc_method, l_id, l_ztbh, vc_before, vc_after) "
             "VALUES (?, ?, ?, NULL, ?, ?, ?)",
             {QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), admin, action,
              book > 0 ? QVariant(book) : QVariant(), before.isNull() ? QVariant() : QVariant(before),
              after.isNull() ? QVariant() : QVariant(after)});
}

int OperatorAdministration::AddOperator(int admin, int id, const QString& name, const QString& password,
                                        bool administrator)
{
    const QString n = cleanName(name);
    // 0 passes because it asks for the next free number; the real number is filled in once the
    // write transaction is open.
    if (id < 0 || id > kMaxOperatorId)
        throw BusinessError(QString("操作员编号应为 1 至 %1 之间的整数").arg(kMaxOperatorId));
    const QString hash = [&] {
        // Checked against the number the operator will have; 0 is replaced below.
        const QString problem = OperatorDirectory::PasswordProblem(password, id, n);
        if (!problem.isEmpty())
            throw BusinessError(problem);
        return PasswordHash::Hash(password);
    }();
    // From here the choice of the number, the test that it is free and the insert belong to one
    // write transaction, so two administrators adding at once cannot both get the same number.
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    // The next number follows the highest one and gaps stay unused: with 1, 2 and 7 taken, the new
    // operator becomes 8.
    if (id == 0)
        id = m_db.Scalar("SELECT COALESCE(MAX(l_id), 0) + 1 FROM operators").toInt();
    if (m_db.Scalar("SELECT 1 FROM operators WHERE l_id = ?", {id}).isValid())
        throw BusinessError(QString("操作员编号 %1 已被使用").arg(id));
    // The check is repeated because the number may only now be known. If 0 became 1234, a password
    // containing 1234 passed the first check and is refused here.
    const QString problem = OperatorDirectory::PasswordProblem(password, id, n);
    if (!problem.isEmpty())
        throw BusinessError(problem);
    m_db.Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_active, l_admin) VALUES (?, ?, ?, 1, ?)",
             {id, n, hash, administrator ? 1 : 0});
    record(admin, "Admin_AddOperator", 0, QString(),
           json({{"operator", id}, {"name", n}, {"administrator", administrator}, {"active", true}}));
    tx.Commit();
    return id;
}

// There is no administrator to ask for permission, so the empty operators table is the permission.
// The count is taken inside the write transaction, so a second call finds the first one's row and
// is refused. The history row names the new operator as its own creator.
void OperatorAdministration::CreateFirstAdministrator(int id, const QString& name, const QString& password)
{
    const QString n = cleanName(name);
    const QString problem = OperatorDirectory::PasswordProblem(password, id, n);
    if (!problem.isEmpty())
        throw BusinessError(problem);
    const QString hash = PasswordHash::Hash(password);
    Transaction tx(m_db, Transaction::Write);
    if (m_db.Scalar("SELECT COUNT(*) FROM operators").toInt() != 0)
        throw BusinessError("数据库中已有操作员，不能再创建首位管理员");
    m_db.Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_active, l_admin) VALUES (?, ?, ?, 1, 1)", {id, n, hash});
    record(id, "Admin_CreateDatabase", 0, QString(),
           json({{"operator", id}, {"name", n}, {"administrator", true}, {"active", true}}));
    tx.Commit();
}

void OperatorAdministration::SetActive(int admin, int id, bool active)
{
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    const QString name = operatorName(id);
    // The caller has passed requireAdministrator and may not choose himself, so a disable leaves
    // at least him active.
    if (id == admin)
        throw BusinessError("不能停用或启用自己");
    const bool was = m_db.Scalar("SELECT l_active FROM operators WHERE l_id = ?", {id}).toInt() == 1;
    // Refusing a repeated request keeps history rows to real changes; the message says which state
    // the operator is already in.
    if (was == active)
        throw BusinessError(QString("操作员 %1 %2 已经%3").arg(id).arg(name).arg(active ? "在用" : "停用"));
    if (!active && m_db.Scalar("SELECT l_admin FROM operators WHERE l_id = ?", {id}).toInt() == 1)
        requireAnotherActiveAdministrator(id);
    m_db.Run("UPDATE operators SET l_active = ? WHERE l_id = ?", {active ? 1 : 0, id});
    record(admin, active ? "Admin_EnableOperator" : "Admin_DisableOperator", 0,
           json({{"operator", id}, {"name", name}, {"active", was}}),
           json({{"operator", id}, {"name", name}, {"active", active}}));
    tx.Commit();
}

void OperatorAdministration::ResetPassword(int admin, int id, const QString& password)
{
    // His own password an administrator changes as everyone does, knowing the old one: a reset
    // would let whoever finds his session unattended take it over.
    if (id == admin)
        throw BusinessError("不能重置自己的密码，请用“修改密码”（需要输入原密码）");
    // The name is needed for the password rules. It is read in a short transaction of its own so
    // that the checks and the slow hash run with no transaction open.
    QString name;
    {
        Transaction tx(m_db, Transaction::Read);
        name = operatorName(id);
        tx.Commit();
    }
    const QString problem = OperatorDirectory::PasswordProblem(password, id, name);
    if (!problem.isEmpty())
        throw BusinessError(problem);
    const QString hash = PasswordHash::Hash(password);
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    // Called for its exception only: the operator has to exist still when the update runs, since
    // the first lookup was in an earlier transaction.
    operatorName(id);
    // A new password also ends a wait after failed log-ins. The administrator knows it, so it
    // lets the operator in only to choose his own.
    m_db.Run("UPDATE operators SET vc_hash = ?, vc_salt = NULL, l_failures = 0, d_retry_after = NULL, "
             "l_must_change = 1 WHERE l_id = ?",
             {hash, id});
    record(admin, "Admin_ResetPassword", 0, QString(),
           json({{"operator", id}, {"name", name}, {"password", "已重置，下次登录时须修改"}}));
    tx.Commit();
}

void OperatorAdministration::SetAdministrator(int admin, int id, bool administrator)
{
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    const QString name = operatorName(id);
    if (id == admin)
        throw BusinessError("不能更改自己的管理员身份");
    // The old flag is kept for the refusal of a change that changes nothing and for the history
    // row's before text.
    const bool was = m_db.Scalar("SELECT l_admin FROM operators WHERE l_id = ?", {id}).toInt() == 1;
    if (was == administrator)
        throw BusinessError(QString("操作员 %1 %2").arg(id).arg(administrator ? "已经是系统管理员" : "不是系统管理员"));
    m_db.Run("UPDATE operators SET l_admin = ? WHERE l_id = ?", {administrator ? 1 : 0, id});
    record(admin, "Admin_SetAdministrator", 0, json({{"operator", id}, {"name", name}, {"administrator", was}}),
           json({{"operator", id}, {"name", name}, {"administrator", administrator}}));
    tx.Commit();
}

// The grant is a sum of bits: 5 means maintain (1) plus verify (4). 0 and -1 differ: 0 keeps an
// entry, so the book stays visible without any right, while -1 deletes the entry and hides the
// book.
void OperatorAdministration::SetBookGrant(int admin, int id, int book, int grant)
{
    if (grant < -1 || grant > (GrantMaintain | GrantDelete | GrantVerify))
        throw BusinessError(QString("权限值 %1 无效，应为 0 至 7（1 维护、2 删除、4 复核之和），或 -1 表示不可见").arg(grant));
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    const QString name = operatorName(id);
    // Whoever administers rights does not give them to himself.
    if (id == admin)
        throw BusinessError("不能修改自己的账套权限，请由另一位系统管理员修改");
    if (!m_reference.BookExists(book))
        throw BusinessError(QString("账套 %1 不存在").arg(book));
    const QVariant old = m_db.Scalar("SELECT l_grant FROM book_rights WHERE l_operator = ? AND l_ztbh = ?", {id, book});
    // A missing entry is read as -1, the same value that asks for removal, so removing an entry
    // that is not there ends at the comparison below without a history row.
    const int was = old.isValid() ? old.toInt() : -1;
    if (was == grant)
        return;
    // Whether a row exists, not its value, decides between update and insert: a stored 0 must be
    // updated, because an insert would add a second row for the same operator and book.
    if (grant < 0)
        m_db.Run("DELETE FROM book_rights WHERE l_operator = ? AND l_ztbh = ?", {id, book});
    else if (old.isValid())
        m_db.Run("UPDATE book_rights SET l_grant = ? WHERE l_operator = ? AND l_ztbh = ?", {grant, id, book});
    else
        m_db.Run("INSERT INTO book_rights (l_operator, l_ztbh, l_grant) VALUES (?, ?, ?)", {id, book, grant});
    record(admin, "Admin_SetBookGrant", book, json({{"operator", id}, {"name", name}, {"grant", was}}),
           json({{"operator", id}, {"name", name}, {"grant", grant}}));
    tx.Commit();
}

void OperatorAdministration::SetVerifyMode(int admin, int mode)
{
    if (mode < 1 || mode > 3)
        throw BusinessError(QString("复核方式 %1 无效，应为 1（复核人不受限）、2（修改人不能复核）或 3（不复核）").arg(mode));
    Transaction tx(m_db, Transaction::Write);
    requireAdministrator(admin);
    const QVariant old = m_db.Scalar("SELECT vc_value FROM sys_params WHERE l_fundid = 0 AND vc_param = ?",
                                     {QString::fromLatin1(kModeParam)});
    // The parameter is stored and compared as text, so a stored "02" counts as different from mode
    // 2 and is rewritten as "2".
    const QString value = QString::number(mode);
    // A missing parameter does not count as equal to 3, although it is read as 3 elsewhere;
    // setting 3 then inserts the row and makes the mode explicit.
    if (old.isValid() && old.toString() == value)
        return;
    if (old.isValid())
        m_db.Run("UPDATE sys_params SET vc_value = ? WHERE l_fundid = 0 AND vc_param = ?", {value, QString::fromLatin1(kModeParam)});
    else
        m_db.Run("INSERT INTO sys_params (l_fundid, vc_param, vc_value, vc_desc) VALUES (0, ?, ?, ?)",
                 {QString::fromLatin1(kModeParam), value, QStringLiteral("TA申购款计息设置复核方式")});
    record(admin, "Admin_SetVerifyMode", 0,
           old.isValid() ? json({{"param", kModeParam}, {"value", old.toString()}}) : QString(),
           json({{"param", kModeParam}, {"value", value}}));
    tx.Commit();
}

QList<BookRights> OperatorAdministration::Rights(int admin, int id)
{
    Transaction tx(m_db, Transaction::Read);
    requireAdministrator(admin);
    operatorName(id);
    QList<BookRights> list;
    // The operator condition belongs in the ON clause. In a WHERE clause it would drop the books
    // without an entry, which are to be listed with -1.
    QSqlQuery q = m_db.Run("SELECT b.l_id, b.vc_name, r.l_grant FROM books b LEFT JOIN book_rights r "
                           "ON r.l_ztbh = b.l_id AND r.l_operator = ? ORDER BY b.l_id",
                           {id});
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).isNull() ? -1 : q.value(2).toInt()});
    // Ends the select before the commit, so that no open cursor outlasts the transaction.
    q.finish();
    tx.Commit();
    return list;
}

// Works in three steps: read the name, prove the old password through LogIn, then store the new
// hash. LogIn opens transactions of its own, so it is called between the two here and not inside
// either.
void OperatorAdministration::ChangeOwnPassword(int id, const QString& oldPassword, const QString& newPassword)
{
    QString name;
    {
        Transaction tx(m_db, Transaction::Read);
        name = operatorName(id);
        tx.Commit();
    }
    const QString problem = OperatorDirectory::PasswordProblem(newPassword, id, name);
    if (!problem.isEmpty())
        throw BusinessError(problem);
    // This comparison comes before the log-in check, so a refusal here costs no attempt and adds
    // no failure.
    if (newPassword == oldPassword)
        throw BusinessError("新密码不能与原密码相同");
    const LogInOutcome check = m_operators.LogIn(id, oldPassword, "修改密码");
    // The message is copied because replace() changes its string in place and check is const. Only
    // the wrong-password text contains the replaced words; the text for a running wait passes
    // through unchanged.
    if (!check.ok)
        throw BusinessError(QString(check.message).replace("密码不正确", "原密码不正确"));
    const QString hash = PasswordHash::Hash(newPassword);
    Transaction tx(m_db, Transaction::Write);
    // Clears the flag that ResetPassword sets. The failure counter needs no reset here, since the
    // successful LogIn has just cleared it.
    m_db.Run("UPDATE operators SET vc_hash = ?, vc_salt = NULL, l_must_change = 0 WHERE l_id = ?", {hash, id});
    record(id, "Admin_ChangeOwnPassword", 0, QString(), json({{"operator", id}, {"name", name}, {"password", "已修改"}}));
    tx.Commit();
}

#include "OperatorDirectory.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "ReferenceData.h"

QList<OperatorInfo> OperatorDirectory::Operators()
{
    QList<OperatorInfo> list;
    QSqlQuery q = m_db.Run("SELECT l_id, vc_name FROM operators WHERE l_active = 1 ORDER BY l_id");
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

bool OperatorDirectory::Exists(int operatorId)
{
    return m_db.Scalar("SELECT 1 FROM operators WHERE l_id = ? AND l_active = 1", {operatorId})
        .isValid();
}

QString OperatorDirectory::HashPassword(const QString& password, const QString& salt)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(salt.toUtf8());
    h.addData(password.toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

QString OperatorDirectory::NewSalt()
{
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}

bool OperatorDirectory::CheckPassword(int operatorId, const QString& password)
{
    QSqlQuery q = m_db.Run(
        "SELECT vc_salt, vc_hash FROM operators WHERE l_id = ? AND l_active = 1", {operatorId});
    if (!q.next() || q.value(1).toString().isEmpty())
        return false;
    const QByteArray expected = q.value(1).toString().toLatin1();
    const QByteArray given = HashPassword(password, q.value(0).toString()).toLatin1();
    // Compare every byte, so the time taken does not tell how much of the hash matched.
    if (expected.size() != given.size())
        return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        diff |= unsigned(expected[i] ^ given[i]);
    return diff == 0;
}

void OperatorDirectory::SetPassword(int operatorId, const QString& password)
{
    const QString salt = NewSalt();
    m_db.Run("UPDATE operators SET vc_salt = ?, vc_hash = ? WHERE l_id = ?",
             {salt, HashPassword(password, salt), operatorId});
}

int OperatorDirectory::BookGrant(int operatorId, int book)
{
    const QVariant v = m_db.Scalar(
        "SELECT r.l_grant FROM book_rights r JOIN operators o ON o.l_id = r.l_operator "
        "WHERE r.l_operator = ? AND r.l_ztbh = ? AND o.l_active = 1",
        {operatorId, book});
    return v.isValid() ? v.toInt() : -1;
}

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

QString BookLabel(HostDatabase& db, int book)
{
    const QVariant name = db.Scalar("SELECT vc_name FROM books WHERE l_id = ?", {book});
    return name.isValid() && !name.toString().isEmpty() ? QString("账套“%1”").arg(name.toString())
                                                        : QString("账套 %1").arg(book);
}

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

#pragma once
// Operators, their log-in check and their rights: bits per book (1 maintain, 2 delete,
// 4 verify) and per window.

#include <QList>
#include <QString>

#include "HostServices.h"

class HostDatabase;

// How refusals name a book: 账套“基金五号”, or 账套 5 for a book without a name.
QString BookLabel(HostDatabase& db, int book);

enum GrantBit { GrantMaintain = 1, GrantDelete = 2, GrantVerify = 4 };

struct OperatorInfo {
    int id = 0;
    QString name;
};

class OperatorDirectory {
public:
    explicit OperatorDirectory(HostDatabase& db) : m_db(db) {}

    QList<OperatorInfo> Operators();        // active operators in id order
    bool Exists(int operatorId);
    // True when the operator is active and the password matches his stored salted hash.
    bool CheckPassword(int operatorId, const QString& password);
    void SetPassword(int operatorId, const QString& password);

    // Rights bits on one book; -1 when the operator may not see the book at all.
    int BookGrant(int operatorId, int book);
    int FormGrant(int operatorId, const QString& formName);
    QList<HostBook> Books(int operatorId);  // the books he may see, by number

    // Throws BusinessError unless the operator holds the bit on the book.
    void Require(int operatorId, int book, GrantBit bit);

    static QString HashPassword(const QString& password, const QString& salt);
    static QString NewSalt();

private:
    HostDatabase& m_db;
};

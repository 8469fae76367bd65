#pragma once
// Operators, their log-in and their rights: bits per book (1 maintain, 2 delete, 4 verify)
// and per window, and the administrator flag. Log-in checks the operator's own Argon2id
// password, records every attempt, upgrades first-release hashes once the password is known,
// and after five failures in a row makes the next try wait, longer after each further one.

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

#include "HostServices.h"

class HostDatabase;

// How refusals name a book: 账套“基金五号”, or 账套 5 for a book without a name.
QString BookLabel(HostDatabase& db, int book);

enum GrantBit { GrantMaintain = 1, GrantDelete = 2, GrantVerify = 4 };

struct OperatorInfo {
    int id = 0;
    QString name;
    bool active = true;
    bool administrator = false;
    int failures = 0; // failed log-ins in a row
};

struct LogInOutcome {
    bool ok = false;
    QString message;     // why not, in Chinese; empty on success
    int waitSeconds = 0; // > 0: too many failures, the next try waits this long
    bool mustChange = false; // the password is right but was set by an administrator
};

class OperatorDirectory {
public:
    explicit OperatorDirectory(HostDatabase& db);

    QList<OperatorInfo> Operators();        // active operators in id order
    QList<OperatorInfo> AllOperators();     // disabled ones too, for administration
    bool Exists(int operatorId);            // exists and is active
    bool IsAdministrator(int operatorId);   // active and holds the administrator flag

    // One log-in attempt; how says where it came from ("窗口", "命令行") for the record.
    // Runs its own transactions; call it outside a business message.
    LogInOutcome LogIn(int operatorId, const QString& password, const QString& how);
    // Stores a new Argon2id hash (no rules on the password: see PasswordProblem) and clears
    // the failures. Runs inside the caller's transaction.
    void SetPassword(int operatorId, const QString& password);
    // What is wrong with a new password, or an empty text.
    static QString PasswordProblem(const QString& password, int operatorId, const QString& name);
    // The wait after failures failed log-ins in a row: none before five, then 30 s doubling
    // with each further failure, at most an hour.
    static int RetryDelaySeconds(int failures);

    // Rights bits on one book; -1 when the operator may not see the book at all.
    int BookGrant(int operatorId, int book);
    int FormGrant(int operatorId, const QString& formName);
    QList<HostBook> Books(int operatorId);  // the books he may see, by number

    // Throws BusinessError unless the operator holds the bit on the book.
    void Require(int operatorId, int book, GrantBit bit);

    // The clock of log-in delays (tests set their own).
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime Now() const { return m_clock(); }

private:
    void recordAttempt(int operatorId, bool success, const QString& how);

    HostDatabase& m_db;
    std::function<QDateTime()> m_clock;
};

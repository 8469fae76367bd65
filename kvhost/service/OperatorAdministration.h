#pragma once
// What an administrator does: add operators, disable and enable them, reset a password, give
// and take the administrator flag, set the rights bits per book and the verification mode.
// And what every operator does for himself: change his password. Each is one transaction
// that writes a history row (never a password or its hash); each checks here, whatever the
// window did, that the caller may do it. Refusals throw BusinessError with a Chinese text.

#include <QList>
#include <QString>

class HostDatabase;
class OperatorDirectory;
class ReferenceData;

struct BookRights {
    int book = 0;
    QString name;
    int grant = -1; // -1: no rights entry, the book is invisible to the operator
};

class OperatorAdministration {
public:
    OperatorAdministration(HostDatabase& db, OperatorDirectory& operators, ReferenceData& reference)
        : m_db(db), m_operators(operators), m_reference(reference) {}

    // id 0 takes the next free number; answers the new operator's id.
    int AddOperator(int admin, int id, const QString& name, const QString& password, bool administrator);
    void SetActive(int admin, int id, bool active);
    void ResetPassword(int admin, int id, const QString& password);
    void SetAdministrator(int admin, int id, bool administrator);
    // grant 0..7, or -1 to remove the entry (the book becomes invisible to him).
    void SetBookGrant(int admin, int id, int book, int grant);
    void SetVerifyMode(int admin, int mode);
    // Every book with the operator's bits on it.
    QList<BookRights> Rights(int admin, int id);
    // The old password is checked like a log-in (a failure counts towards the wait).
    void ChangeOwnPassword(int id, const QString& oldPassword, const QString& newPassword);

    // Creates the first administrator of a new database (no caller to check).
    void CreateFirstAdministrator(int id, const QString& name, const QString& password);

private:
    void requireAdministrator(int admin);
    QString operatorName(int id); // throws when there is no such operator
    void requireAnotherActiveAdministrator(int id);
    void record(int admin, const QString& action, int book, const QString& before, const QString& after);

    HostDatabase& m_db;
    OperatorDirectory& m_operators;
    ReferenceData& m_reference;
};

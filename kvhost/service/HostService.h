#pragma once
// The host's business service: every business method the plug-in and the host libraries send,
// answered from the host's own database, one transaction per message, with the logged-in
// operator's rights and the maker-checker rules enforced here whatever the client did.

#include <QString>
#include <functional>
#include <memory>

#include "HostServices.h"

#include "HostDatabase.h"

class OperatorAdministration;
class OperatorDirectory;
class ReferenceData;
class InterestSettings;

class HostService : public IHostServices {
public:
    // Opens the database (see OpenMode); throws DatabaseError when it cannot.
    HostService(const QString& location, OpenMode mode);
    explicit HostService(const QString& databasePath, bool seedDemo = true)
        : HostService(databasePath, seedDemo ? OpenMode::CreateDemo : OpenMode::Create) {}
    ~HostService() override;
    HostService(const HostService&) = delete;
    HostService& operator=(const HostService&) = delete;

    // Log-in with the operator's password; on success he becomes the current operator. why
    // receives the refusal (a wait after repeated failures included); how is recorded with
    // the attempt.
    bool LogIn(int operatorId, const QString& password, QString* why = nullptr, const QString& how = "窗口");
    // The operator without a password check, for callers that vouch for him themselves (tests);
    // kvhost itself always logs in. Throws BusinessError for an unknown or inactive operator.
    void SetCurrentUser(int operatorId);

    int BusinessMethod(const QString& method, const QString& params, QString& result,
                       QString& error, bool wide) override;
    // Why the last business method failed: the rules refused it, or the database failed.
    // PasswordChange: the password was right, but an administrator set it; the operator is not
    // logged in until he has chosen his own (OperatorAdministration::ChangeOwnPassword).
    enum class Failure { None, Refused, Database, PasswordChange };
    static QString PasswordChangeText();
    Failure LastFailure() const { return m_lastFailure; }
    int CurrentUserID() const override { return m_user; }
    int FormGrant(const QWidget* window) const override;
    QList<HostBook> Books(int bookType) const override;

    HostDatabase& Database() { return *m_db; }
    OperatorDirectory& Operators() { return *m_operators; }
    OperatorAdministration& Administration() { return *m_administration; }
    ReferenceData& Reference() { return *m_reference; }
    InterestSettings& Settings() { return *m_settings; }

    static QStringList MethodNames();

private:
    std::unique_ptr<HostDatabase> m_db;
    std::unique_ptr<OperatorDirectory> m_operators;
    std::unique_ptr<ReferenceData> m_reference;
    std::unique_ptr<InterestSettings> m_settings;
    std::unique_ptr<OperatorAdministration> m_administration;
    int m_user = 0;
    Failure m_lastFailure = Failure::None;
};

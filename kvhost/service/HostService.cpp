/*
 * Routes a named business message to the object that answers it and turns every listed exception
 * into an error text with code -1. BusinessMethod looks the name up in a fixed table, parses the
 * parameter text, then runs the row's function inside a transaction on the shared database. LogIn
 * or SetCurrentUser has to come first: both set m_user, and without it BusinessMethod refuses
 * while FormGrant and Books answer with nothing. LogIn and BusinessMethod also leave their kind of
 * failure in m_lastFailure, which the next call overwrites.
 */
#include "HostService.h"

#include <QMetaObject>
#include <QWidget>

#include "BusinessError.h"
#include "HostDatabase.h"
#include "InterestSettings.h"
#include "OperatorAdministration.h"
#include "OperatorDirectory.h"
#include "ParamText.h"
#include "Recordset.h"
#include "ReferenceData.h"

namespace {

// One row per message, so that adding a message needs a row here and no new branch in
// BusinessMethod. The functions take the service as an argument because the table is shared by all
// HostService objects.
struct Method {
    const char* name;
    // Needed where run checks first and writes afterwards: Add and Edit look for overlapping
    // periods before they store theirs, and another writer must not get in between.
    bool writes;        // takes the write lock at the start of its transaction
    bool emptyParams;   // an empty parameter text is the normal call
    const char* root;   // the element its parameter text is written as
    // Answer text in result, result code returned.
    std::function<int(HostService&, const ParamText&, QString& result)> run;
};

// Table answers report 0. The writing rows return the service's own code instead, and for Add that
// is the id of the new setting, so a positive code is a success too.
int answer(QString& result, const AnswerTable& table)
{
    result = table.ToRowsetXml();
    return 0;
}

const QList<Method>& methods()
{
    // Built on the first call and never changed, so the row pointer BusinessMethod keeps stays
    // valid.
    static const QList<Method> table{
        {"Get_SUBINTR_List", false, false, "param",
         [](HostService& s, const ParamText& p, QString& r) {
             return answer(r, s.Settings().List(s.CurrentUserID(), p));
         }},
        {"View_SUBINTR_Item", false, false, "Params",
         [](HostService& s, const ParamText& p, QString& r) {
             return answer(r, s.Settings().View(s.CurrentUserID(), p));
         }},
        {"Add_SUBINTR_Item", true, false, "Param",
         [](HostService& s, const ParamText& p, QString&) { return s.Settings().Add(s.CurrentUserID(), p); }},
        {"Edit_SUBINTR_Item", true, false, "Param",
         [](HostService& s, const ParamText& p, QString&) { return s.Settings().Edit(s.CurrentUserID(), p); }},
        {"Verify_SUBINTR_Item", true, false, "Params",
         [](HostService& s, const ParamText& p, QString&) { return s.Settings().Verify(s.CurrentUserID(), p); }},
        {"Del_SUBINTR_Item", true, false, "Params",
         [](HostService& s, const ParamText& p, QString&) { return s.Settings().Delete(s.CurrentUserID(), p); }},
        {"Undo_SUBINTR_Item", true, false, "Params",
         [](HostService& s, const ParamText& p, QString&) { return s.Settings().Undo(s.CurrentUserID(), p); }},
        {"GetGLZT_MOM_List", false, true, "Param",
         [](HostService& s, const ParamText& p, QString& r) {
             return answer(r, s.Reference().BookList(s.CurrentUserID(), p));
         }},
        {"Get_TAXss_List", false, true, "Param",
         [](HostService& s, const ParamText&, QString& r) { return answer(r, s.Reference().Distributors()); }},
        {"GetZTMC_List_Trade", false, false, "param",
         [](HostService& s, const ParamText& p, QString& r) { return answer(r, s.Reference().BookName(s.CurrentUserID(), p)); }},
        {"Account_KMList_Leaf", false, false, "param",
         [](HostService& s, const ParamText& p, QString& r) { return answer(r, s.Reference().LeafSubjects(s.CurrentUserID(), p)); }},
        {"Get_Account_SysParam", false, false, "Param",
         [](HostService& s, const ParamText& p, QString& r) { return answer(r, s.Reference().SysParam(s.CurrentUserID(), p)); }},
        {"Get_Dictionary", false, false, "Param",
         [](HostService& s, const ParamText& p, QString& r) {
             return answer(r, s.Reference().Dictionary(s.CurrentUserID(), p));
         }},
        {"Get_DatabaseDate", false, true, "Param",
         [](HostService& s, const ParamText&, QString& r) { return answer(r, s.Reference().DatabaseDate()); }},
    };
    return table;
}

} // namespace

// Reads the table that BusinessMethod searches, so the list cannot differ from what is accepted.
QStringList HostService::MethodNames()
{
    QStringList names;
    for (const Method& m : methods())
        names << QString::fromLatin1(m.name);
    return names;
}

// Members are built in the order the class declares them, whatever the order here. Each one takes
// references to earlier ones, so m_db must stay declared first; destruction runs in reverse and
// keeps those references valid.
HostService::HostService(const QString& location, OpenMode mode)
    : m_db(std::make_unique<HostDatabase>(location, mode)),
      m_operators(std::make_unique<OperatorDirectory>(*m_db)),
      m_reference(std::make_unique<ReferenceData>(*m_db, *m_operators)),
      m_settings(std::make_unique<InterestSettings>(*m_db, *m_operators, *m_reference)),
      m_administration(std::make_unique<OperatorAdministration>(*m_db, *m_operators, *m_reference))
{
}

// Defined here because the header only forward-declares most of the owned classes, and unique_ptr
// needs the complete types to delete them.
HostService::~HostService() = default;

// A plain refusal leaves m_lastFailure at None, so the return value, not LastFailure, tells
// whether the log-in worked. Without success m_user keeps its earlier value.
bool HostService::LogIn(int operatorId, const QString& password, QString* why, const QString& how)
{
    LogInOutcome outcome;
    m_lastFailure = Failure::None;
    try {
        // Two hosts logging the same operator in at once: the later one runs again.
        outcome = SqlDialect::RetryOnConflict([&] { return m_operators->LogIn(operatorId, password, how); });
    } catch (const DatabaseError& e) {
        // Not the operator's mistake: he is told what failed, not that his password was wrong.
        outcome.message = e.Message();
        m_lastFailure = Failure::Database;
    } catch (const BusinessError& e) {
        outcome.message = e.Message();
    }
    // The password matched, yet false is returned below; LastFailure lets the caller tell this
    // case from a wrong password.
    if (outcome.ok && outcome.mustChange) {
        outcome.message = PasswordChangeText();
        m_lastFailure = Failure::PasswordChange;
    }
    if (why)
        *why = outcome.message;
    if (!outcome.ok || outcome.mustChange)
        return false;
    m_user = operatorId;
    return true;
}

QString HostService::PasswordChangeText()
{
    return QStringLiteral("您的密码已由系统管理员重置，须先设定自己的新密码才能登录");
}

void HostService::SetCurrentUser(int operatorId)
{
    if (!m_operators->Exists(operatorId))
        throw BusinessError(QString("操作员 %1 不存在或已停用").arg(operatorId));
    m_user = operatorId;
}

int HostService::BusinessMethod(const QString& method, const QString& params, QString& result,
                                QString& error, bool /*wide: both overloads carry the same text*/)
{
    result.clear();
    error.clear();
    // Assumed from the start, so the early returns and the BusinessError branch need not set it.
    m_lastFailure = Failure::Refused;
    const Method* found = nullptr;
    // The comparison is exact, case included: "get_dictionary" does not find "Get_Dictionary".
    for (const Method& m : methods())
        if (method == QLatin1String(m.name))
            found = &m;
    if (!found) {
        error = QString("未知的业务方法：%1").arg(method);
        return -1;
    }
    if (m_user <= 0) {
        error = "尚未登录操作员";
        return -1;
    }
    try {
        // Inside the try, so that unreadable parameters become an error text, but outside the
        // retry, so that they are parsed once and reused by each attempt.
        const ParamText p = ParamText::Parse(params, found->emptyParams, QString::fromLatin1(found->root));
        // When another host's message came first on the server, this one starts again and sees
        // its result, exactly as if it had waited for it.
        const int code = SqlDialect::RetryOnConflict([&] {
            // Created inside the lambda, so each attempt has its own transaction and repeats the
            // operator check.
            Transaction tx(*m_db, found->writes ? Transaction::Write : Transaction::Read);
            // An operator disabled while his window is open acts no further, not even to read.
            if (!m_operators->Exists(m_user))
                throw BusinessError(QString("操作员 %1 已被停用，不能再办理业务；请联系系统管理员").arg(m_user));
            QString answerText;
            const int answered = found->run(*this, p, answerText);
            tx.Commit();
            // Handed over only after the commit; an attempt that has to run again leaves no text
            // behind.
            result = answerText;
            return answered;
        });
        m_lastFailure = Failure::None;
        return code;
    } catch (const DatabaseError& e) {
        error = e.Message();
        m_lastFailure = Failure::Database;
    } catch (const BusinessError& e) {
        error = e.Message();
    } catch (const EDatabaseError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString("业务处理出错：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    result.clear();
    return -1;
}

int HostService::FormGrant(const QWidget* window) const
{
    if (!window || m_user <= 0)
        return 0;
    try {
        // The class name is tried first and the object name only when it yields 0: grants of 0 and
        // 2 give 2, while a class grant of 1 is returned without a second look-up.
        const int byClass = m_operators->FormGrant(m_user, QString::fromLatin1(window->metaObject()->className()));
        return byClass ? byClass : m_operators->FormGrant(m_user, window->objectName());
    } catch (const BusinessError&) {
        return 0;
    }
}

// An empty list can mean no operator, a refused look-up or no books; the caller cannot tell which.
QList<HostBook> HostService::Books(int /*bookType: every kind the operator may see*/) const
{
    if (m_user <= 0)
        return {};
    try {
        return m_operators->Books(m_user);
    } catch (const BusinessError&) {
        return {};
    }
}

#pragma once
// A scripted host: answers business methods by name and records every call.
//
//   ScriptedHost host;                                  // registers itself while it lives
//   host.Answer("Get_TAXss_List", MakeRowsetXml({"vc_jgdm:string", "vc_jgmc:string"},
//                                               {{"001", "直销"}}));
//   host.Fail("Del_SUBINTR_Item", "记录已被锁定");        // result -1, that error text
//   host.Handle("Add_SUBINTR_Item", [](const QString& params, QString& result, QString& error) {
//       return 42; });                                 // any logic; return value is the code
//   host.SetBooks({{5, "5_基金五号", 7}});                // books (any book type) and rights
//   ... code under test ...
//   QCOMPARE(host.CallsTo("Del_SUBINTR_Item").size(), 3);
//   QCOMPARE(host.Calls().last().params, QString("<Params .../>"));
//
// A method that was not scripted answers -1 with the error text "未编排的业务方法：<name>" and is
// recorded like any other call, so a test can see it was asked.

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>

#include "HostServices.h"

struct ScriptedCall {
    QString method;
    QString params;
    bool wide = true;
};

class ScriptedHost : public IHostServices {
public:
    using Handler = std::function<int(const QString& params, QString& result, QString& error)>;

    ScriptedHost();
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    ScriptedHost& Answer(const QString& method, const QString& result, int code = 0);
    ScriptedHost& Fail(const QString& method, const QString& error, int code = -1);
    ScriptedHost& Handle(const QString& method, Handler handler);
    void Forget(const QString& method);

    void SetUserID(int id) { m_userID = id; }
    void SetFormGrant(int grant) { m_formGrant = grant; }
    void SetBooks(int bookType, const QList<HostBook>& books) { m_books[bookType] = books; }
    // Books for every book type that has none of its own.
    void SetBooks(const QList<HostBook>& books) { m_books[0] = books; }

    const QList<ScriptedCall>& Calls() const { return m_calls; }
    QList<ScriptedCall> CallsTo(const QString& method) const;
    void ClearCalls() { m_calls.clear(); }

    // IHostServices
    int BusinessMethod(const QString& method, const QString& params, QString& result,
                       QString& error, bool wide) override;
    int CurrentUserID() const override { return m_userID; }
    int FormGrant(const QWidget*) const override { return m_formGrant; }
    QList<HostBook> Books(int bookType) const override
    {
        return m_books.contains(bookType) ? m_books.value(bookType) : m_books.value(0);
    }

private:
    IHostServices* m_previous = nullptr;
    QHash<QString, Handler> m_handlers;
    QList<ScriptedCall> m_calls;
    QMap<int, QList<HostBook>> m_books;
    int m_userID = 1;
    int m_formGrant = 7;
};

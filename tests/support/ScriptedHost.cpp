/*
 * Puts itself in place of the registered host services and answers calls from a table of handlers
 * keyed by method name. Answer and Fail are fixed-result handlers built on Handle, so all three
 * write to the same table and the last one for a method wins.
 */
#include "ScriptedHost.h"

ScriptedHost::ScriptedHost()
{
    m_previous = RegisteredHostServices();
    RegisterHostServices(this);
}

ScriptedHost::~ScriptedHost()
{
    // Restores the earlier host only while this one is still registered, so a host registered
    // later is not displaced.
    if (RegisteredHostServices() == this)
        RegisterHostServices(m_previous);
}

ScriptedHost& ScriptedHost::Answer(const QString& method, const QString& result, int code)
{
    // Captures by value, since the handler outlives the arguments.
    return Handle(method, [result, code](const QString&, QString& r, QString&) {
        r = result;
        return code;
    });
}

ScriptedHost& ScriptedHost::Fail(const QString& method, const QString& error, int code)
{
    return Handle(method, [error, code](const QString&, QString&, QString& e) {
        e = error;
        return code;
    });
}

ScriptedHost& ScriptedHost::Handle(const QString& method, Handler handler)
{
    m_handlers.insert(method, std::move(handler));
    return *this;
}

void ScriptedHost::Forget(const QString& method) { m_handlers.remove(method); }

QList<ScriptedCall> ScriptedHost::CallsTo(const QString& method) const
{
    QList<ScriptedCall> out;
    for (const ScriptedCall& c : m_calls)
        if (c.method == method)
            out.append(c);
    return out;
}

int ScriptedHost::BusinessMethod(const QString& method, const QString& params, QString& result,
                                 QString& error, bool wide)
{
    // Recorded before the lookup, so unscripted calls are listed too.
    m_calls.append({method, params, wide});
    const auto it = m_handlers.constFind(method);
    if (it == m_handlers.constEnd()) {
        error = QStringLiteral("未编排的业务方法：") + method;
        return -1;
    }
    // A copy: the handler may script its own method again while it runs.
    const Handler handler = *it;
    return handler(params, result, error);
}

/*
 * Forwards the plug-in's service calls unchanged to the wrapped HostService. The one addition is
 * in BusinessMethod, which calls OnChanged with the method's name once a changing method has
 * succeeded.
 */
#include "ServiceMonitor.h"

#include "HostService.h"

bool ServiceMonitor::IsChange(const QString& method)
{
    static const char* const changes[] = {"Add_SUBINTR_Item", "Edit_SUBINTR_Item", "Verify_SUBINTR_Item",
                                          "Del_SUBINTR_Item", "Undo_SUBINTR_Item"};
    for (const char* c : changes)
        if (method == QLatin1String(c))
            return true;
    return false;
}

int ServiceMonitor::BusinessMethod(const QString& method, const QString& params, QString& result,
                                   QString& error, bool wide)
{
    const int code = m_service.BusinessMethod(method, params, result, error, wide);
    // A negative code means the service refused, so nothing is announced. OnChanged may be empty:
    // main clears it before leaving the scope of the window it captures.
    if (code >= 0 && OnChanged && IsChange(method))
        OnChanged(method);
    return code;
}

int ServiceMonitor::CurrentUserID() const { return m_service.CurrentUserID(); }
int ServiceMonitor::FormGrant(const QWidget* window) const { return m_service.FormGrant(window); }
QList<HostBook> ServiceMonitor::Books(int bookType) const { return m_service.Books(bookType); }

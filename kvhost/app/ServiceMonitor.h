#pragma once
// The host service as the plug-in reaches it, with a note to the host after every change that
// the service accepted (a setting added, edited, verified, deleted or withdrawn), so that the
// host's own views (the checker's inbox) follow what the operator just did.

#include <functional>

#include "HostServices.h"

class HostService;

class ServiceMonitor : public IHostServices {
public:
    explicit ServiceMonitor(HostService& service) : m_service(service) {}

    // Called after each accepted change, with the method's name.
    std::function<void(const QString& method)> OnChanged;

    int BusinessMethod(const QString& method, const QString& params, QString& result,
                       QString& error, bool wide) override;
    int CurrentUserID() const override;
    int FormGrant(const QWidget* window) const override;
    QList<HostBook> Books(int bookType) const override;

    static bool IsChange(const QString& method);

private:
    HostService& m_service;
};

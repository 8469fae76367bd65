#pragma once
// The host's list of the changes waiting for the logged-in operator's verification. "复核"
// (or a double-click) opens the chosen one through the plug-in's dbsx; the list follows every
// change the operator makes.

#include <QWidget>

#include "VerificationInbox.h"

class HostService;
class PluginModule;
class QLabel;
class QPushButton;
class QTableWidget;

class VerifyInboxWindow : public QWidget {
    Q_OBJECT
    // Verification forced on, as dbsx opens it; read by the edit dialog like the settings window's.
    Q_PROPERTY(bool IsVerifyEnabled READ IsVerifyEnabled)
public:
    VerifyInboxWindow(HostService& service, PluginModule& plugin, QWidget* parent = nullptr);

    bool IsVerifyEnabled() const { return true; }
    QTableWidget* Table() const { return tblPending; }
    const QList<PendingChange>& Changes() const { return m_changes; }

    void Reload();
    // Verifies the chosen row through dbsx; true when it was verified.
    bool VerifyCurrent();

private:
    HostService& m_service;
    PluginModule& m_plugin;
    QList<PendingChange> m_changes;
    QTableWidget* tblPending;
    QLabel* lblSummary;
    QPushButton* btnVerify;
    QPushButton* btnRefresh;
};

#pragma once
// The settings list embedded in a host window: the host's own book and date choice on top, the
// plug-in's list (SHOW_SUBINTRSZ) below, asking this panel for its query. A change of book or
// date reloads the list. Buttons above it run the list's own commands (view, add, edit, delete,
// verify, withdraw, refresh, export), enabled by the settings window's rights and state rules.

#include <QHash>
#include <QWidget>

#include "kvSUBINTR.h"

class HostService;
class PluginModule;
class QComboBox;
class QDateEdit;
class QLabel;
class QToolButton;

class HostListPanel : public QWidget {
    Q_OBJECT
    // The edit dialog reads this from the host's active child window, as from the settings window.
    Q_PROPERTY(bool IsVerifyEnabled READ IsVerifyEnabled)
public:
    HostListPanel(HostService& service, QWidget* parent = nullptr);
    ~HostListPanel() override;

    // Creates the list through the plug-in; false (reason in Error) when the entry point is missing
    // or the plug-in refused.
    bool CreateList(PluginModule& plugin);
    QString Error() const { return m_error; }

    bool IsVerifyEnabled() const { return m_verifyMode != 3; }
    QWidget* ListFrame() const { return m_frame; }
    QWidget* ListHost() const { return m_listHost; }
    QComboBox* BookChoice() const { return cbBook; }
    QDateEdit* DateChoice() const { return dtpDate; }

    // The list's query for the chosen book and date; false when no book is chosen.
    bool QueryText(QString& params) const;
    void Reload();

private:
    static bool getParams(void* data, QString* params);
    void BindButtons();

    HostService& m_service;
    int m_verifyMode = 3;
    ShowSUBINTRSZFunc m_create = nullptr;
    QComboBox* cbBook;
    QDateEdit* dtpDate;
    QWidget* m_listHost;
    QWidget* m_frame = nullptr;
    QString m_error;
    QList<QToolButton*> m_buttons;
    QHash<QToolButton*, QList<QMetaObject::Connection>> m_bindings;
};

#pragma once
// The host's main window: a menu of modules and an MDI area in which module windows open.
// The plug-in finds its window as the active child of this window's MDI area.

#include <QMainWindow>

class HostService;
class PluginModule;
class QLabel;
class QMdiArea;

class HostMainWindow : public QMainWindow {
    Q_OBJECT
    // The module window the operator works in (the widget of the active MDI child), nullptr when
    // none: modules read their own window's published properties through it.
    Q_PROPERTY(QWidget* ActiveMDIChild READ ActiveMDIChild)
public:
    HostMainWindow(HostService& service, PluginModule& plugin, QWidget* parent = nullptr);

    QMdiArea* MdiArea() const { return mdiArea; }
    QWidget* ActiveMDIChild() const;
    // Opens the interest-settings window; false (and a message) when the module is missing.
    bool OpenSettingsWindow();
    QString LastError() const { return m_lastError; }

private:
    void updatePlaceholder();

    HostService& m_service;
    PluginModule& m_plugin;
    QMdiArea* mdiArea;
    QLabel* lblNoModule;
    QString m_lastError;
};

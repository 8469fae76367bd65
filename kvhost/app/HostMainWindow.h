#pragma once
// The host's main window: a menu of modules and an MDI area in which module windows open, and a
// status bar with the operator, the database and the checker's inbox (the changes waiting for
// his verification). The plug-in finds its window as the active child of this window's MDI area.

#include <QMainWindow>

class HostService;
class PluginModule;
class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolButton;

class HostMainWindow : public QMainWindow {
    Q_OBJECT
    // The module window the operator works in (the widget of the active MDI child), nullptr when
    // none: modules read their own window's published properties through it.
    Q_PROPERTY(QWidget* ActiveMDIChild READ ActiveMDIChild)
public:
    HostMainWindow(HostService& service, PluginModule& plugin, QWidget* parent = nullptr);
    ~HostMainWindow() override;

    QMdiArea* MdiArea() const { return mdiArea; }
    QWidget* ActiveMDIChild() const;

    // Opens the interest-settings window, or brings the open one back with its tree rebuilt;
    // false (and a message) when the module is missing or refuses.
    bool OpenSettingsWindow();
    // The settings list embedded in a host window with the host's own book and date choice.
    bool OpenEmbeddedList();
    // The changes waiting for this operator's verification, each verified through dbsx.
    bool OpenVerifyInbox();
    QString LastError() const { return m_lastError; }

    // Re-counts the checker's inbox (after every change the operator makes, and periodically for
    // the changes of other operators).
    void UpdateInbox();
    int InboxCount() const { return m_inboxCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMdiSubWindow* addChild(QWidget* widget);
    void sizeChild(QMdiSubWindow* sub, const QSize& designed);
    QMdiSubWindow* findChildWindow(const char* objectName) const;
    void fail(const QString& caption, const QString& message);
    void updateWindowMenu();
    void placeStartHint();
    void showAbout();
    void showUsage();

    HostService& m_service;
    PluginModule& m_plugin;
    QMdiArea* mdiArea;
    QLabel* lblStartHint;
    QLabel* lblOperator;
    QLabel* lblDatabase;
    QToolButton* btnInbox;
    QList<QAction*> m_windowActions;
    QTimer* m_inboxTimer;
    int m_inboxCount = -1;
    QString m_lastError;
};

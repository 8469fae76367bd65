#pragma once
// Acts on the next modal dialog, so a test can run code that calls ShowModal / exec.
//
//   ModalDriver driver([](QWidget* dialog) {          // runs once the dialog is modal and active
//       dialog->findChild<TBitBtn*>("BBtnOK")->click();
//   });
//   const int result = form.ShowModal();
//   QVERIFY(driver.Acted());                           // the action ran
//   QVERIFY2(driver.Closed(), "dialog still open");    // and the dialog is gone
//   QVERIFY2(NoTopLevelLeft(), qPrintable(VisibleTopLevels().join(", ")));
//
// A dialog that does not close after the action, or that never turns up, is closed (reject)
// when the timeout runs out, so a stuck dialog fails the test instead of hanging it; then
// TimedOut() is true.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

#include <QWidget>

class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget* dialog)>;
    explicit ModalDriver(Action action, int timeoutMs = 5000);
    ~ModalDriver() override;

    bool Acted() const { return m_acted; }
    bool Closed() const { return m_acted && (!m_dialog || !m_dialog->isVisible()); }
    bool TimedOut() const { return m_timedOut; }
    // The dialog the action ran on (nullptr once it was freed).
    QWidget* Dialog() const { return m_dialog; }

private:
    void Poll();

    Action m_action;
    QTimer m_timer;
    int m_timeoutMs;
    int m_elapsedMs = 0;
    QPointer<QWidget> m_previousModal;
    QPointer<QWidget> m_dialog;
    bool m_acted = false;
    bool m_timedOut = false;
};

// Visible top-level windows (by class and object name), and whether there are none.
QStringList VisibleTopLevels();
bool NoTopLevelLeft();

/*
 * Polls from a timer, because the test's own code is blocked inside the modal call while the
 * dialog's event loop keeps delivering ticks. Poll first waits for a modal widget other than the
 * one open at construction, runs the action on it once, then watches for it to close. The timer
 * stops on closing or on timeout, so one driver serves one dialog.
 */
#include "ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace {
constexpr int kPollMs = 10;
}

ModalDriver::ModalDriver(Action action, int timeoutMs)
    : m_action(std::move(action)), m_timeoutMs(timeoutMs), m_previousModal(QApplication::activeModalWidget())
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::Poll()
{
    // Counts ticks, not clock time: 5000 ms is 500 ticks, so late ticks stretch the real wait.
    m_elapsedMs += kPollMs;
    if (!m_acted) {
        // The window system activates a new window after it is shown; keys sent before that
        // have no focus widget to go to, so the action waits until the dialog is active.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != m_previousModal && modal->isVisible() && modal->isActiveWindow()) {
            m_dialog = modal;
            m_acted = true;
            if (m_action)
                m_action(modal);
        }
    }
    if (Closed()) {
        m_timer.stop();
        return;
    }
    if (m_elapsedMs >= m_timeoutMs) {
        m_timer.stop();
        m_timedOut = true;
        // Before the action has run m_dialog is null, so the current modal widget is taken
        // instead.
        QWidget* stuck = m_dialog ? m_dialog.data() : QApplication::activeModalWidget();
        if (stuck && stuck != m_previousModal) {
            if (auto* d = qobject_cast<QDialog*>(stuck))
                d->reject();
            else
                stuck->close();
        }
    }
}

QStringList VisibleTopLevels()
{
    QStringList names;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            names << QStringLiteral("%1 '%2'").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
    return names;
}

bool NoTopLevelLeft()
{
    return VisibleTopLevels().isEmpty();
}

/*
 * Keeps one top-most window for the process: the first ShowWaitForm builds it, later calls reuse
 * it, and CloseWaitForm deletes it.
 */
#include "WaitForm.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
QPointer<QFrame>& Window()
{
    // The QPointer becomes null when the frame is deleted by whatever route, so the next
    // ShowWaitForm builds a new one.
    static QPointer<QFrame> window;
    return window;
}
} // namespace

void ShowWaitForm(const QString& text)
{
    QPointer<QFrame>& w = Window();
    if (!w) {
        w = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        w->setObjectName(QStringLiteral("kvWaitForm"));
        // Focus stays with the operator's window, which activeWindow() below can then still find
        // for centring.
        w->setAttribute(Qt::WA_ShowWithoutActivating);
        w->setFrameShape(QFrame::Box);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(24, 16, 24, 16);
        auto* label = new QLabel(w);
        label->setObjectName(QStringLiteral("lblText"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    auto* label = w->findChild<QLabel*>(QStringLiteral("lblText"));
    label->setText(text);
    w->adjustSize();
    w->resize(qMax(w->width(), 260), qMax(w->height(), 70));
    const QWidget* anchor = QApplication::activeWindow();
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    if (area.isValid())
        w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
    w->show();
    w->raise();
    // Paints at once; update() would wait for an event loop that a busy caller is not running.
    w->repaint();
}

void CloseWaitForm()
{
    if (QPointer<QFrame>& w = Window())
        delete w.data();
}

QWidget* WaitFormWindow() { return Window().data(); }

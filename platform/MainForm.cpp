#include "MainForm.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace {
QPointer<QWidget> g_mainForm;

QMdiArea* DocumentArea(const QWidget* form)
{
    return form ? form->findChild<QMdiArea*>() : nullptr;
}
} // namespace

void SetApplicationMainForm(QWidget* mainForm) { g_mainForm = mainForm; }

QWidget* ApplicationMainForm()
{
    if (g_mainForm)
        return g_mainForm;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (DocumentArea(w))
            return w;
    return nullptr;
}

QWidget* ActiveMDIChild()
{
    QMdiArea* area = DocumentArea(ApplicationMainForm());
    if (!area)
        return nullptr;
    // activeSubWindow() is empty while the main window is not active (a modal dialog has the
    // focus); the current one stays.
    QMdiSubWindow* sub = area->currentSubWindow();
    if (!sub)
        sub = area->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

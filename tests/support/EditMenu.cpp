/*
 * Opens the menu with a synthetic right-click and works on whatever popup is then active. That
 * needs an edit that shows its menu without blocking, since sendEvent returns only after the event
 * is handled.
 */
#include "EditMenu.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWidget>

bool TriggerEditMenu(QWidget* target, const QString& prefix)
{
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &ev);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    bool found = false;
    // Only the first match is triggered, even when several entries share the prefix.
    for (QAction* action : menu->actions())
        if (!found && action->text().startsWith(prefix)) {
            found = true;
            action->trigger();
        }
    menu->close();
    return found;
}

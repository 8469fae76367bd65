/*
 * Keeps one ordered registry of action lists and drives it from two sources: an application event
 * filter that turns key presses into short-cuts, and the event loop's signal before it waits,
 * which runs the updates. Both match lists to forms by climbing from a list's owner to a widget
 * and on to its form. Registry order decides which list is asked first for a shared short-cut.
 * Handlers can delete lists and actions, so passes over them use copies of guarded pointers, and
 * CallEventHandler stops exceptions on both paths.
 */
#include "ActnList.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <vector>

#include "Application.h"
#include "Forms.h"
#include "Menus.h"

namespace {

// Every action list in short-cut order; a form's lists are the ones whose owner stands on it.
std::vector<TActionList*>& AllLists()
{
    static std::vector<TActionList*> lists;
    return lists;
}

// Counts only the passes that got beyond the re-entrancy guard in ApplicationIdle.
quint64 g_idleCount = 0;

bool WantsKey(QWidget* control, const QKeyEvent* key);

// Short-cuts and idle updates for the whole application: one filter and one idle hook,
// installed with the first action list.
class ActionDispatcher : public QObject {
public:
    static void Install()
    {
        // The pointer clears itself when the application object deletes its child, so a list made
        // under a later application installs a new dispatcher. With no application yet, nothing is
        // installed and the next list constructed tries again.
        static QPointer<ActionDispatcher> dispatcher;
        if (dispatcher || !qApp)
            return;
        dispatcher = new ActionDispatcher;
        dispatcher->setParent(qApp);
        qApp->installEventFilter(dispatcher);
        if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(qApp->thread()))
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, dispatcher, [] { ApplicationIdle(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A key travels from the focused control up its parents: dispatch it once, at the start.
        QWidget* focus = QApplication::focusWidget();
        // Without a focused control, the press is taken at a window instead.
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const TShortCut shortCut = ShortCutFromKeyEvent(key);
        if (shortCut == scNone)
            return false;
        // A control that edits text keeps the keys it edits with (Delete, Backspace, Home,
        // Ctrl+C …): Delete typed in a text box on the list's form must not delete a record.
        if (focus && WantsKey(focus, key))
            return false;
        // Stays false when a handler throws, so the key then goes on to the control.
        bool handled = false;
        CallEventHandler([&] {
            // The popup menus of the control and its parents first, then the form's lists.
            handled = ControlChainIsShortCut(widget, shortCut)
                || FormIsShortCut(ActionFormOf(widget), shortCut);
        });
        return handled;
    }
};

// Whether the control claims the key for itself, as Qt asks before its own short-cuts.
bool WantsKey(QWidget* control, const QKeyEvent* key)
{
    // The probe is a ShortcutOverride, which eventFilter lets pass at once, so sending it cannot
    // start a second dispatch.
    QKeyEvent claim(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                    ushort(key->count()));
    // Events start out accepted; without this, a control that takes no interest would seem to
    // claim the key.
    claim.ignore();
    QCoreApplication::sendEvent(control, &claim);
    return claim.isAccepted();
}

// The modal window itself and forms embedded in it are not blocked.
bool BlockedByModal(const QWidget* form)
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != form && !modal->isAncestorOf(form);
}

} // namespace

// --- TAction ---

TAction::TAction(QObject* owner) : QAction(owner) {}

TAction::~TAction()
{
    if (m_list)
        m_list->remove(this);
}

// Null only detaches. A new list gets the action at its end, behind any action with the same
// short-cut.
void TAction::SetActionList(TActionList* list)
{
    if (list == m_list)
        return;
    if (m_list)
        m_list->remove(this);
    if (list)
        list->add(this);
}

void TAction::SetCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    // Stored before setText, which sends a change signal of its own, so that controls re-reading
    // the action see the new caption.
    m_caption = caption;
    setText(caption);
    emit changed();
}

void TAction::SetHint(const QString& hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    setToolTip(GetShortHint(hint));
    setStatusTip(GetLongHint(hint));
    emit changed();
}

void TAction::SetImageIndex(int index)
{
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    emit changed();
}

// The key is not passed to QAction::setShortcut, so Qt's own short-cut handling does not know it;
// FormIsShortCut finds it through the action's list.
void TAction::SetShortCut(TShortCut shortCut)
{
    if (shortCut == m_shortCut)
        return;
    m_shortCut = shortCut;
    emit changed();
}

void TAction::SetChecked(bool checked)
{
    if (checked && !isCheckable())
        setCheckable(true);
    setChecked(checked);
}

bool TAction::Update()
{
    if (OnUpdate) {
        OnUpdate(this);
        return true;
    }
    // This step only disables. An action that gains a handler later stays disabled until something
    // enables it.
    if (DisableIfNoHandler && isEnabled() && !HasExecuteHandler())
        setEnabled(false);
    return false;
}

bool TAction::Execute()
{
    // Updating first judges the command by the present data rather than by the last idle pass.
    Update();
    if (!isEnabled() || !OnExecute)
        return false;
    OnExecute(this);
    return true;
}

// --- TActionList ---

TActionList::TActionList(QObject* owner) : QObject(owner)
{
    AllLists().push_back(this);
    ActionDispatcher::Install();
}

TActionList::~TActionList()
{
    auto& lists = AllLists();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    // The list does not delete its actions. Clearing the link keeps their destructors from calling
    // back into a list that is gone.
    for (TAction* a : m_actions)
        a->m_list = nullptr;
}

// Expects an action that is in no list; SetActionList removes it from the old one first.
void TActionList::add(TAction* action)
{
    action->m_list = this;
    m_actions.append(action);
}

void TActionList::remove(TAction* action)
{
    m_actions.removeAll(action);
    action->m_list = nullptr;
}

bool TActionList::IsShortCut(TShortCut shortCut)
{
    // scNone is also the value of actions without a short-cut, so it would otherwise match the
    // first of those.
    if (shortCut == scNone)
        return false;
    // Only the first action with the short-cut is asked (the list may change while it runs).
    for (TAction* a : m_actions) {
        if (a->ShortCut() == shortCut)
            return a->Execute();
    }
    return false;
}

void TActionList::UpdateActions()
{
    // An update handler may delete actions or change the list; deleted ones read as null in this
    // copy and are skipped.
    const QList<QPointer<TAction>> actions(m_actions.begin(), m_actions.end());
    for (const QPointer<TAction>& a : actions)
        if (a)
            a->Update();
}

// Owners that are not widgets are passed over, so a list owned by a plain object inside a frame
// resolves to that frame.
QWidget* TActionList::OwnerControl() const
{
    for (QObject* o = parent(); o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o);
    return nullptr;
}

QWidget* TActionList::Form() const
{
    QWidget* owner = OwnerControl();
    return owner ? ActionFormOf(owner) : nullptr;
}

// With lists A, B, C, moving C gives C, A, B. The others keep their relative order, so forms
// without C notice nothing.
void TActionList::MoveToFront()
{
    auto& lists = AllLists();
    auto it = std::find(lists.begin(), lists.end(), this);
    if (it == lists.end() || it == lists.begin())
        return;
    lists.erase(it);
    lists.insert(lists.begin(), this);
}

// --- forms ---

QWidget* ActionFormOf(const QWidget* control)
{
    // The climb starts at the control itself and stops at the nearest match, so a TForm embedded
    // in another window keeps its own lists.
    for (QWidget* w = const_cast<QWidget*>(control); w; w = w->parentWidget()) {
        if (qobject_cast<TForm*>(w) || w->isWindow())
            return w;
        if (qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            return w;
    }
    return nullptr;
}

QList<TActionList*> FormActionLists(const QWidget* form)
{
    QList<TActionList*> result;
    if (!form)
        return result;
    for (TActionList* list : AllLists())
        if (list->Form() == form)
            result.append(list);
    return result;
}

bool FormIsShortCut(const QWidget* form, TShortCut shortCut)
{
    if (!form || shortCut == scNone)
        return false;
    const QList<TActionList*> lists = FormActionLists(form);
    QList<QPointer<TActionList>> guarded(lists.begin(), lists.end());
    // A list whose matching action is disabled returns false, and the next list with that
    // short-cut gets its turn.
    for (const QPointer<TActionList>& list : guarded)
        if (list && list->IsShortCut(shortCut))
            return true;
    return false;
}

void ApplicationIdle()
{
    // A handler that opens a nested event loop brings the signal here again; that inner call
    // returns at once, and updates pause until the outer pass ends.
    static bool running = false;
    if (running)
        return;
    running = true;
    struct Reset { ~Reset() { running = false; } } reset;
    ++g_idleCount;
    const std::vector<TActionList*> snapshot = AllLists();
    std::vector<QPointer<TActionList>> lists(snapshot.begin(), snapshot.end());
    for (const QPointer<TActionList>& list : lists) {
        if (!list)
            continue;
        // Checked afresh for each list, since an earlier handler may have hidden a form or opened
        // a modal window.
        QWidget* form = list->Form();
        if (!form || !form->isVisible() || BlockedByModal(form))
            continue;
        // Wrapped per list: an exception skips the remaining actions of this list, but the
        // following lists are still updated.
        CallEventHandler([&] { list->UpdateActions(); });
    }
}

quint64 ApplicationIdleCount()
{
    return g_idleCount;
}

void CallEventHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        if (TApplication* app = TApplication::Instance())
            app->HandleException();
        else
            qWarning("%s", qPrintable(ExceptionMessage(std::current_exception())));
    }
}

QString GetShortHint(const QString& hint)
{
    // The first bar splits: "a|b|c" has the short part "a" and the long part "b|c".
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

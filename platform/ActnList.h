#pragma once
// Actions and action lists. An action carries a command's caption, hint, image index,
// short-cut and its visible, enabled and checked states; controls linked to it (menu items,
// tool buttons) follow it. OnUpdate handlers run whenever the application is idle, for the
// action lists of every visible form that no modal window blocks, so the enabled states
// follow the data without anyone calling them. Short-cuts are dispatched by the form over
// its action lists in order: the first action of the first list with that short-cut runs
// (when, after its update, it is enabled), so a frame that moves its lists to the front
// wins the short-cuts shared with other frames of the same form. A focused control that
// claims a key for itself (a text box's Delete, Backspace, Ctrl+C …) keeps it.

#include <QAction>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "Classes.h"
#include "Keys.h"

class QWidget;
class TActionList;
class TImageList;

class TAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TAction(QObject* owner = nullptr);
    ~TAction() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // The list the action belongs to (its short-cut and idle update come through it).
    TActionList* ActionList() const { return m_list; }
    void SetActionList(TActionList* list);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    // "short|long": the tool tip shows the part before "|".
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    bool Visible() const { return isVisible(); }
    void SetVisible(bool visible) { setVisible(visible); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    bool Checked() const { return isChecked(); }
    void SetChecked(bool checked);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;
    // An action without an execute handler (and without an update handler that decides for
    // it) is disabled by its update.
    bool DisableIfNoHandler = true;

    // Runs the update, then, when the action is enabled, the command; true when it ran.
    virtual bool Execute();
    // Runs OnUpdate; true when there was one.
    virtual bool Update();
    // Whether the action has a command to run (OnExecute; derived actions may have their own).
    virtual bool HasExecuteHandler() const { return bool(OnExecute); }

    // Linked controls re-read the action on QAction::changed, which every property sends.

private:
    friend class TActionList;
    TActionList* m_list = nullptr;
    QString m_caption;
    QString m_hint;
    int m_imageIndex = -1;
    TShortCut m_shortCut = scNone;
    int m_tag = 0;
};

class TActionList : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    explicit TActionList(QObject* owner = nullptr);
    ~TActionList() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    int ActionCount() const { return int(m_actions.size()); }
    TAction* Actions(int index) const { return m_actions.at(index); }
    QList<TAction*> ActionsList() const { return m_actions; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images) { m_images = images; }

    // The first action with this short-cut handles it (Execute); false when none has it or
    // that action did not run.
    bool IsShortCut(TShortCut shortCut);
    // Every action's update, in list order.
    void UpdateActions();

    // The control that owns the list (the nearest widget up its owners) and the form that
    // control stands on; nullptr when there is none.
    QWidget* OwnerControl() const;
    QWidget* Form() const;

    // Puts the list before all others in short-cut order.
    void MoveToFront();

private:
    friend class TAction;
    void add(TAction* action);
    void remove(TAction* action);

    QList<TAction*> m_actions;
    TImageList* m_images = nullptr;
};

// The form a control stands on for short-cuts and idle updates: the nearest platform form
// (TForm), a window embedded in a multiple-document area, or else its window.
QWidget* ActionFormOf(const QWidget* control);
// The action lists of a form (owned by controls on it), in short-cut order.
QList<TActionList*> FormActionLists(const QWidget* form);
// The form's short-cut dispatch over its lists in order; true when an action ran.
bool FormIsShortCut(const QWidget* form, TShortCut shortCut);
// Runs the idle updates now (the event loop runs them each time it is about to wait).
void ApplicationIdle();
// How many idle passes ran (tests and benchmarks).
quint64 ApplicationIdleCount();

// Runs a handler of a control's event where Qt delivers it: an exception that leaves it is
// handed to the application's exception handler instead of unwinding through Qt.
void CallEventHandler(const std::function<void()>& handler);

// The short part of a hint ("打印|打印预览" gives "打印") and the long part (after "|",
// or the whole hint).
QString GetShortHint(const QString& hint);
QString GetLongHint(const QString& hint);

#pragma once
// What the dialog services need to know about any control, whatever its class: whether it
// has a window of its own, which family it belongs to, its place in the tab order, and its
// published properties looked up by name. Look-ups by name fail loudly: a property or a
// component that is not there raises EComponentError.

#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "Colors.h"

class QObject;
class QWidget;

class EComponentError : public std::runtime_error {
public:
    explicit EComponentError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }
private:
    QString m_message;
};

// Kinds. Labels, bevels, images and speed buttons are drawn on their parent and have no
// window of their own; every other widget (edits, combo boxes, pickers, buttons, panels,
// group boxes) is windowed.
bool IsWindowed(const QWidget* control);
bool IsGroupBox(const QWidget* control);
bool IsPanel(const QWidget* control);          // TPanel
bool IsPushButton(const QWidget* control);     // push and bitmap buttons
bool IsSpeedButton(const QWidget* control);
bool IsLabel(const QWidget* control);
// Controls that hold other controls of the form (panels, group boxes, plain frames and
// classes marked Q_CLASSINFO("kvContainer", "true")); a composite control such as a date
// picker or a combo box keeps its inner widgets to itself.
bool IsContainer(const QWidget* control);

// The edit family: single-line edits (the numeric edit included) and memos, with their text.
bool IsEditFamily(const QWidget* control);
QString EditText(const QWidget* control);
void SetEditText(QWidget* control, const QString& text);
// The control's hint (its tool tip).
QString Hint(const QWidget* control);

// The windowed controls directly inside parent, in creation order.
QList<QWidget*> WindowedChildren(const QWidget* parent);

// True when the control and every parent up to its window are visible and enabled; the
// window itself need not be shown yet.
bool CanFocus(const QWidget* control);

// Tab stops: a control that is not a tab stop is skipped by Tab but still takes focus by a
// click.
bool TabStop(const QWidget* control);
void SetTabStop(QWidget* control, bool tabStop);

// Tab order among the windowed siblings, 0-based; setting it moves the control to that place
// and renumbers the others, as the named platform does. Tab follows the orders depth-first
// (a panel's children come at the panel's place): forms walk TabChain themselves, other
// windows get Qt's focus chain rebuilt by ApplyTabChain.
int TabOrder(const QWidget* control);
void SetTabOrder(QWidget* control, int order);
// The same for a whole row of siblings at once: the listed controls (windowed children of one
// parent) get the orders 0, 1, 2, … in list order and the parent's other windowed children
// follow in their present order, as one SetTabOrder per control in turn would leave them.
void SetTabOrders(const QList<QWidget*>& controls);
void ApplyTabChain(QWidget* window);
// The focusable controls of a window (or container) in tab order, depth-first through the
// containers; forms move the focus along it.
QList<QWidget*> TabChain(const QWidget* window);

// Published properties (Q_PROPERTY) by name, exact spelling.
bool HasPublishedProperty(const QObject* object, const char* name);
QVariant PublishedProperty(const QObject* object, const char* name);
void SetPublishedProperty(QObject* object, const char* name, const QVariant& value);

// Every widget publishes its font ("font"); the font's colour lives in the widget's palette,
// so it is read and set here for whatever role the kind paints its text with.
TColor FontColor(const QWidget* control);
void SetFontColor(QWidget* control, TColor color);

// The component of that name owned (directly or further down) by owner; raises when there is
// none or it is of another class.
QObject* FindComponent(const QObject* owner, const QString& name);
template <class T> T* FindComponentAs(const QObject* owner, const QString& name)
{
    T* typed = qobject_cast<T*>(FindComponent(owner, name));
    if (!typed)
        throw EComponentError(QStringLiteral("组件『%1』的类型不是 %2")
                                  .arg(name, QString::fromLatin1(T::staticMetaObject.className())));
    return typed;
}

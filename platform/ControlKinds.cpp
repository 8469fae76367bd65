/*
 * Answers questions about widgets of differing classes by casts, class info marks and dynamic
 * properties. Tab orders and tab stops are stored on the widgets themselves. InTabOrder sorts a
 * parent's windowed children by them, CollectChain flattens nested containers depth-first, and the
 * two order setters renumber the siblings from 0. Outside a TForm the setters then hand the
 * flattened chain to Qt, so the numbers must be stored before that step.
 */
#include "ControlKinds.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "ExtCtrls.h"
#include "StdCtrls.h"

namespace {
const char* const kTabOrderKey = "_kvTabOrder";
const char* const kTabStopKey = "_kvTabStop";

// The widget that takes the focus for a control: the end of its focus-proxy chain.
const QWidget* FocusTarget(const QWidget* control)
{
    const QWidget* w = control;
    // The walk stops after eight hops, so it ends even on a very long or circular chain; without a
    // proxy the control itself is returned.
    for (int guard = 0; w->focusProxy() && guard < 8; ++guard)
        w = w->focusProxy();
    return w;
}

bool IsGraphicControl(const QWidget* control)
{
    const QMetaObject* mo = control->metaObject();
    // indexOfClassInfo also searches the base classes, so a subclass inherits the mark unless it
    // declares its own value.
    const int i = mo->indexOfClassInfo("kvGraphicControl");
    return i >= 0 && qstrcmp(mo->classInfo(i).value(), "true") == 0;
}

QList<QWidget*> Siblings(const QWidget* control)
{
    QWidget* parent = control->parentWidget();
    return parent ? WindowedChildren(parent) : QList<QWidget*>{};
}

// The windowed children of parent in tab order: by assigned order, then creation order.
QList<QWidget*> InTabOrder(const QWidget* parent)
{
    const QList<QWidget*> children = WindowedChildren(parent);
    QList<std::pair<int, QWidget*>> keyed;
    keyed.reserve(children.size());
    for (int i = 0; i < children.size(); ++i) {
        const QVariant v = children[i]->property(kTabOrderKey);
        // A child without a stored order uses its position as key. With A unnumbered, B stored as
        // 0 and C unnumbered the keys are 0, 0 and 2, and the stable sort keeps A ahead of B.
        keyed.append({v.isValid() ? v.toInt() : i, children[i]});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWidget*> list;
    list.reserve(keyed.size());
    for (const auto& k : keyed)
        list.append(k.second);
    return list;
}

// The focusable controls in tab order; a container (which takes no focus itself) stands for
// its own controls at its place.
void CollectChain(const QWidget* parent, QList<QWidget*>& chain)
{
    for (QWidget* w : InTabOrder(parent)) {
        // The policy is read at the end of the proxy chain, because a composite may leave the
        // focus to an inner widget. Tab stop, visibility and enabled state play no part here.
        if (FocusTarget(w)->focusPolicy() != Qt::NoFocus)
            chain.append(w);
        if (IsContainer(w))
            CollectChain(w, chain);
    }
}
} // namespace

bool IsWindowed(const QWidget* control)
{
    return control && !qobject_cast<const QLabel*>(control) && !IsGraphicControl(control);
}

bool IsGroupBox(const QWidget* control) { return qobject_cast<const QGroupBox*>(control) != nullptr; }
bool IsPanel(const QWidget* control) { return qobject_cast<const TPanel*>(control) != nullptr; }
bool IsPushButton(const QWidget* control) { return qobject_cast<const QPushButton*>(control) != nullptr; }
bool IsSpeedButton(const QWidget* control) { return qobject_cast<const TSpeedButton*>(control) != nullptr; }
bool IsLabel(const QWidget* control) { return qobject_cast<const QLabel*>(control) != nullptr; }

bool IsContainer(const QWidget* control)
{
    if (IsGroupBox(control) || IsPanel(control))
        return true;
    const QMetaObject* mo = control->metaObject();
    // Compared by identity, not by cast: every widget would pass a cast to QWidget. A subclass
    // without Q_OBJECT shares its base's meta-object and so matches too.
    if (mo == &QWidget::staticMetaObject || mo == &QFrame::staticMetaObject)
        return true;
    const int i = mo->indexOfClassInfo("kvContainer");
    return i >= 0 && qstrcmp(mo->classInfo(i).value(), "true") == 0;
}

bool IsEditFamily(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) || qobject_cast<const QPlainTextEdit*>(control);
}

QString EditText(const QWidget* control)
{
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(control))
        return m->toPlainText();
    throw EComponentError(QStringLiteral("控件『%1』不是编辑框").arg(control ? control->objectName() : QString()));
}

void SetEditText(QWidget* control, const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(control))
        m->setPlainText(text);
    else
        throw EComponentError(QStringLiteral("控件『%1』不是编辑框").arg(control ? control->objectName() : QString()));
}

QString Hint(const QWidget* control)
{
    return control->toolTip();
}

QList<QWidget*> WindowedChildren(const QWidget* parent)
{
    QList<QWidget*> list;
    // Child dialogs are in this list too, hence the isWindow test. Qt reorders children() on
    // raise() and lower(), so the place of an unnumbered child can shift.
    for (QObject* o : parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && IsWindowed(w))
            list.append(w);
    return list;
}

bool CanFocus(const QWidget* control)
{
    if (!control)
        return false;
    const QWidget* window = control->window();
    // isVisibleTo disregards that the window is not shown yet, where isVisible would be false.
    // isEnabledTo leaves out the window's own state, which the last test adds.
    return control->isVisibleTo(window) && control->isEnabledTo(window) && control->isEnabled();
}

bool TabStop(const QWidget* control)
{
    // A stored choice wins over the focus policy, which for a composite is that of whichever inner
    // widget is the proxy now.
    const QVariant own = control->property(kTabStopKey);
    if (own.isValid())
        return own.toBool();
    return (FocusTarget(control)->focusPolicy() & Qt::TabFocus) != 0;
}

void SetTabStop(QWidget* control, bool tabStop)
{
    if (FocusTarget(control)->focusPolicy() == Qt::NoFocus)
        return;   // controls that never take the focus stay so
    // A composite control (a date picker) hands the focus to an inner widget that it may
    // exchange, so its tab stop is kept on the control itself.
    control->setProperty(kTabStopKey, tabStop);
    // A control with no policy of its own keeps it that way, since its proxy takes the focus.
    // ClickFocus lacks the TabFocus bit, so Tab passes over the control.
    if (control->focusPolicy() != Qt::NoFocus)
        control->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

int TabOrder(const QWidget* control)
{
    const QVariant v = control->property(kTabOrderKey);
    if (v.isValid())
        return v.toInt();
    // Without a stored order the position among the siblings counts; a control that has no parent
    // or is not windowed gives -1.
    return int(Siblings(control).indexOf(const_cast<QWidget*>(control)));
}

void SetTabOrder(QWidget* control, int order)
{
    QWidget* parent = control->parentWidget();
    if (!parent)
        return;
    QList<QWidget*> list = InTabOrder(parent);
    // The control is taken out first, so order means its place in the finished list. From A, B, C,
    // moving A to 5 clamps to 2 and gives B, C, A numbered 0, 1, 2.
    list.removeAll(control);
    list.insert(std::clamp(order, 0, int(list.size())), control);
    for (int i = 0; i < list.size(); ++i)
        list[i]->setProperty(kTabOrderKey, i);
    // Forms follow the orders themselves when Tab is pressed; other windows get Qt's chain.
    if (!control->window()->inherits("TForm"))
        ApplyTabChain(control->window());
}

void SetTabOrders(const QList<QWidget*>& controls)
{
    QWidget* parent = controls.isEmpty() ? nullptr : controls.first()->parentWidget();
    if (!parent)
        return;
    const QList<QWidget*> present = InTabOrder(parent);
    QList<QWidget*> list;
    list.reserve(present.size());
    // Controls of another parent and repeats are dropped. With A, B, C, D present, the list C, A,
    // C gives C, A, and the loop below adds B, D.
    for (QWidget* w : controls)
        if (w->parentWidget() == parent && present.contains(w) && !list.contains(w))
            list.append(w);
    for (QWidget* w : present)
        if (!list.contains(w))
            list.append(w);
    for (int i = 0; i < list.size(); ++i)
        list[i]->setProperty(kTabOrderKey, i);
    if (!parent->window()->inherits("TForm"))
        ApplyTabChain(parent->window());
}

QList<QWidget*> TabChain(const QWidget* window)
{
    QList<QWidget*> chain;
    CollectChain(window, chain);
    return chain;
}

void ApplyTabChain(QWidget* window)
{
    // Qt's own chain, for windows that are not forms; forms move the focus by TabChain.
    const QList<QWidget*> chain = TabChain(window);
    // Front to back matters: a call places its second widget after its first, so the part already
    // linked stays in order. Fewer than two controls change nothing.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool HasPublishedProperty(const QObject* object, const char* name)
{
    // Finds inherited properties too, but not dynamic ones such as the stored tab order.
    return object && object->metaObject()->indexOfProperty(name) >= 0;
}

QVariant PublishedProperty(const QObject* object, const char* name)
{
    const int i = object ? object->metaObject()->indexOfProperty(name) : -1;
    if (i < 0)
        throw EComponentError(QStringLiteral("控件『%1』没有属性『%2』")
                                  .arg(object ? object->objectName() : QString(), QString::fromLatin1(name)));
    return object->metaObject()->property(i).read(object);
}

void SetPublishedProperty(QObject* object, const char* name, const QVariant& value)
{
    const int i = object ? object->metaObject()->indexOfProperty(name) : -1;
    if (i < 0)
        throw EComponentError(QStringLiteral("控件『%1』没有属性『%2』")
                                  .arg(object ? object->objectName() : QString(), QString::fromLatin1(name)));
    QMetaProperty p = object->metaObject()->property(i);
    // write returns false for a read-only property and for a value that cannot be converted to its
    // type.
    if (!p.write(object, value))
        throw EComponentError(QStringLiteral("控件『%1』的属性『%2』不能写入")
                                  .arg(object->objectName(), QString::fromLatin1(name)));
}

namespace {
QPalette::ColorRole TextRole(const QWidget* control)
{
    if (qobject_cast<const QAbstractButton*>(control))
        return QPalette::ButtonText;
    if (qobject_cast<const QLabel*>(control) || qobject_cast<const QGroupBox*>(control) ||
        IsGraphicControl(control) || IsPanel(control))
        return QPalette::WindowText;
    return QPalette::Text;
}
} // namespace

TColor FontColor(const QWidget* control)
{
    return QColorToColor(control->palette().color(TextRole(control)));
}

void SetFontColor(QWidget* control, TColor color)
{
    // Every text role, so that composite controls (a combo box's edit and button face) follow.
    QPalette p = control->palette();
    const QColor c = ColorToQColor(color);
    // The Disabled group is left alone, so a disabled control keeps its palette's disabled text
    // colour.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(g, r, c);
    control->setPalette(p);
}

QObject* FindComponent(const QObject* owner, const QString& name)
{
    // The search is recursive, and a null owner is reported like a missing component.
    QObject* found = owner ? owner->findChild<QObject*>(name) : nullptr;
    if (!found)
        throw EComponentError(QStringLiteral("找不到组件『%1』").arg(name));
    return found;
}

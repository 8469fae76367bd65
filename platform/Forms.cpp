#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>

#include "ControlKinds.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"

// Gives a form with key preview its key-press event before the focused control sees the key,
// as the named platform does. One filter for the whole application, installed with the
// first form that turns key preview on.
class KeyPreviewFilter : public QObject {
public:
    static void Install()
    {
        // Owned by the application object; gone with it.
        static QPointer<KeyPreviewFilter> filter;
        if (!filter && qApp) {
            filter = new KeyPreviewFilter;
            filter->setParent(qApp);
            qApp->installEventFilter(filter);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_replacing || event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A key travels from the focused control up its parents; preview it once, at the start.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? widget != focus : !widget->isWindow())
            return false;
        auto* form = qobject_cast<TForm*>(widget->window());
        if (!form || !form->m_keyPreview || !form->OnKeyPress)
            return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        QChar key;
        switch (keyEvent->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on a focused button is the button's click, never a typed character.
            if (qobject_cast<QPushButton*>(focus))
                return false;
            key = QChar(13);
            break;
        case Qt::Key_Escape: key = QChar(27); break;
        case Qt::Key_Backspace: key = QChar(8); break;
        default:
            if (keyEvent->text().size() != 1 || keyEvent->text().at(0).category() == QChar::Other_Control)
                return false;
            key = keyEvent->text().at(0);
        }
        const QChar typed = key;
        form->OnKeyPress(form, key);
        if (key.isNull())
            return true;
        if (key != typed) {
            QKeyEvent replaced(QEvent::KeyPress, 0, keyEvent->modifiers(), QString(key));
            m_replacing = true;
            QCoreApplication::sendEvent(watched, &replaced);
            m_replacing = false;
            return true;
        }
        return false;
    }

private:
    bool m_replacing = false;
};

TForm::TForm(QWidget* owner) : QDialog(owner)
{
    setAutoFillBackground(true);
    setColor(m_color);
}

TForm::~TForm() = default;

void TForm::setBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (style == bsDialog)
        setSizeGripEnabled(false);
}

void TForm::setKeyPreview(bool on)
{
    m_keyPreview = on;
    if (on)
        KeyPreviewFilter::Install();
}

void TForm::setColor(TColor color)
{
    m_color = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(p);
}

void TForm::setModalResult(int result)
{
    m_modalResult = result;
    if (result == mrNone || m_closeQueued || !isModal() || !isVisible())
        return;
    m_closeQueued = true;
    QMetaObject::invokeMethod(this, [this] { CloseIfModalResult(); }, Qt::QueuedConnection);
}

void TForm::CloseIfModalResult()
{
    m_closeQueued = false;
    if (m_modalResult != mrNone && isVisible())
        QDialog::done(m_modalResult);
}

void TForm::done(int result)
{
    // QDialog's own paths (the window's close box) report 0; the named platform calls that Cancel.
    m_modalResult = result == 0 ? int(mrCancel) : result;
    QDialog::done(m_modalResult);
}

void TForm::reject()
{
    done(mrCancel);
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    if (m_borderStyle == bsDialog || m_borderStyle == bsSingle || m_borderStyle == bsToolWindow) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // Left and Top are the window's outer corner, as the frame is placed.
    resize(width, height);
    move(left, top);
    ApplyBorder();
    RealignControls(this);
}

void TForm::ApplyBorder()
{
    if (m_borderStyle == bsDialog || m_borderStyle == bsSingle || m_borderStyle == bsToolWindow)
        setFixedSize(size());
}

void TForm::ApplyPosition()
{
    QRect centreOn;
    QWidget* on = nullptr;
    if (m_position == poMainFormCenter) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && qobject_cast<QMainWindow*>(w) && w->isVisible()) {
                on = w;
                break;
            }
    } else if (m_position == poOwnerFormCenter && parentWidget()) {
        on = parentWidget()->window();
    }
    // The whole window, frame included, is centred; the frame is known once the window exists.
    if (!testAttribute(Qt::WA_WState_Created))
        create();
    if (on)
        centreOn = on->frameGeometry();
    else if (m_position == poScreenCenter || m_position == poDesktopCenter || m_position == poMainFormCenter ||
             m_position == poOwnerFormCenter) {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s)
            centreOn = s->availableGeometry();
    }
    const QSize outer = frameGeometry().size();
    if (centreOn.isValid())
        move(centreOn.x() + (centreOn.width() - outer.width()) / 2,
             centreOn.y() + (centreOn.height() - outer.height()) / 2);
}

void TForm::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        RealignControls(this);
        if (!m_positioned) {
            m_positioned = true;
            ApplyPosition();
        }
        ApplyBorder();
    }
    QDialog::setVisible(visible);
}

int TForm::ShowModal()
{
    m_modalResult = mrNone;
    setModal(true);
    exec();
    return m_modalResult;
}

QWidget* TForm::ActiveControl() const
{
    QWidget* f = focusWidget();
    return f && f != this ? f : nullptr;
}

void TForm::SelectNext(bool forward)
{
    focusNextPrevChild(forward);
}

bool TForm::focusNextPrevChild(bool next)
{
    // Tab walks the tab stops in their tab order, as the named platform does.
    QList<QWidget*> stops;
    for (QWidget* w : TabChain(this))
        if (TabStop(w) && CanFocus(w))
            stops.append(w);
    if (stops.isEmpty())
        return QDialog::focusNextPrevChild(next);
    qsizetype at = -1;
    for (QWidget* w = focusWidget(); w && w != this && at < 0; w = w->parentWidget())
        at = stops.indexOf(w);
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window system's own show events (a restore after minimising) are no new showing:
    // the show step runs once per show() / ShowModal, not again over what the operator typed.
    if (event->spontaneous())
        return;
    if (qobject_cast<QMdiSubWindow*>(parentWidget())) {
        // A child window of the host's window area hides and shows its form by itself while
        // it is minimised, maximised or restored: there a showing starts at creation and
        // after the form was closed, not at each of those.
        if (!m_showPending)
            return;
        m_showPending = false;
    }
    if (OnShow)
        OnShow(this);
    // The first focus is the first tab stop, unless code chose a control already (or the
    // control chosen last time can still take it).
    QWidget* active = ActiveControl();
    if (active && CanFocus(active))
        return;
    for (QWidget* w : TabChain(this))
        if (TabStop(w) && CanFocus(w)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the visible Cancel button, Enter the default one; without such a button
    // the key does nothing (the window does not close by itself).
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (escape || enter) {
        // Enter clicks the button that has the focus; the default button only when the focus
        // is elsewhere.
        if (enter)
            if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
                focused->click();
                event->accept();
                return;
            }
        for (TButton* b : findChildren<TButton*>())
            if ((escape ? b->Cancel() : b->Default()) && b->isVisibleTo(this) && b->isEnabled()) {
                b->click();
                event->accept();
                return;
            }
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    if (event->isAccepted())
        m_showPending = true;
}

TForm* GetParentForm(const QWidget* control)
{
    for (const QWidget* w = control; w; w = w->parentWidget())
        if (auto* f = qobject_cast<TForm*>(const_cast<QWidget*>(w)))
            return f;
    return nullptr;
}

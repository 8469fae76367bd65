/*
 * Keeps tool buttons in step with their actions and lays them out in a row on their bar. Button
 * setters and action changes lead to apply, which pushes the effective values into the Qt widget
 * and then asks the bar to realign. The bar holds a list of its buttons, which they join on
 * construction and leave on destruction, and watches them for visibility changes. A change of
 * pictures, flatness or captions goes the other way, from the bar to apply on each button.
 */
#include "ComCtrls.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionToolButton>

#include "ImgList.h"

// --- TToolButton ---

TToolButton::TToolButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    connect(this, &QToolButton::clicked, this, [this] { CallEventHandler([this] { Click(); }); });
    // Joining the bar comes before apply, and the order of joining is the order from left to
    // right.
    if (auto* bar = qobject_cast<TToolBar*>(parent))
        bar->addButton(this);
    apply();
}

TToolButton::~TToolButton()
{
    if (auto* bar = ToolBar())
        bar->removeButton(this);
}

TToolBar* TToolButton::ToolBar() const
{
    return qobject_cast<TToolBar*>(parentWidget());
}

void TToolButton::SetAction(TAction* action)
{
    if (action == m_action)
        return;
    // What the button showed through the old action is copied into its own fields, so unlinking
    // does not alter its look. Fields marked as own already hold the right value.
    if (m_action) {
        if (!m_captionOwn)
            m_caption = m_action->Caption();
        if (!m_hintOwn)
            m_hint = m_action->Hint();
        if (!m_imageIndexOwn)
            m_imageIndex = m_action->ImageIndex();
        if (!m_visibleOwn)
            m_visible = m_action->Visible();
        if (!m_enabledOwn)
            m_enabled = m_action->Enabled();
        if (!m_downOwn)
            m_down = m_action->Checked();
        disconnect(m_actionConnection);
    }
    m_action = action;
    // A new link starts with nothing overridden, so the new action decides every value until a
    // setter differs from it.
    m_captionOwn = m_hintOwn = m_imageIndexOwn = m_visibleOwn = m_enabledOwn = m_downOwn = false;
    if (action)
        m_actionConnection = connect(action, &QAction::changed, this, &TToolButton::apply);
    apply();
}

// These getters choose between the action and the stored value. m_action is a QPointer, so if the
// action is deleted they fall back on the stored fields.
QString TToolButton::Caption() const { return m_action && !m_captionOwn ? m_action->Caption() : m_caption; }
QString TToolButton::Hint() const { return m_action && !m_hintOwn ? m_action->Hint() : m_hint; }
int TToolButton::ImageIndex() const { return m_action && !m_imageIndexOwn ? m_action->ImageIndex() : m_imageIndex; }
bool TToolButton::Visible() const { return m_action && !m_visibleOwn ? m_action->Visible() : m_visible; }
bool TToolButton::Enabled() const { return m_action && !m_enabledOwn ? m_action->Enabled() : m_enabled; }
bool TToolButton::Down() const { return m_action && !m_downOwn ? m_action->Checked() : m_down; }

void TToolButton::SetCaption(const QString& caption)
{
    m_caption = caption;
    // With an action captioned "Open", setting "Load" makes the caption the button's own; setting
    // "Open" again clears the mark, and later changes of the action show once more.
    m_captionOwn = m_action && caption != m_action->Caption();
    apply();
}

void TToolButton::SetHint(const QString& hint)
{
    m_hint = hint;
    m_hintOwn = m_action && hint != m_action->Hint();
    apply();
}

void TToolButton::SetImageIndex(int index)
{
    m_imageIndex = index;
    m_imageIndexOwn = m_action && index != m_action->ImageIndex();
    apply();
}

void TToolButton::SetVisible(bool visible)
{
    m_visible = visible;
    m_visibleOwn = m_action && visible != m_action->Visible();
    apply();
}

void TToolButton::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_enabledOwn = m_action && enabled != m_action->Enabled();
    apply();
}

void TToolButton::SetDown(bool down)
{
    m_down = down;
    m_downOwn = m_action && down != m_action->Checked();
    apply();
}

void TToolButton::SetStyle(TToolButtonStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    apply();
}

void TToolButton::Click()
{
    if (IsSeparator())
        return;
    if (m_action)
        m_action->Execute();
    else if (OnClick)
        OnClick(this);
}

void TToolButton::RefreshFromAction()
{
    apply();
}

void TToolButton::apply()
{
    TToolBar* bar = ToolBar();
    const bool separator = IsSeparator();
    setText(separator ? QString() : Caption());
    setToolTip(separator ? QString() : GetShortHint(Hint()));
    // Qt ignores setChecked(true) on a button that is not checkable, so this must come first, and
    // a plain button that is down is made checkable too.
    setCheckable(m_style == tbsCheck || Down());
    setChecked(Down());
    QIcon icon;
    if (!separator && bar && bar->Images() && ImageIndex() >= 0)
        icon = bar->Images()->GetIcon(ImageIndex());
    setIcon(icon);
    if (bar && bar->Images())
        setIconSize(QSize(bar->Images()->Width(), bar->Images()->Height()));
    // Without a picture the button shows its text whatever ShowCaptions says, so it is never left
    // blank for lack of an icon alone.
    const bool captions = !bar || bar->ShowCaptions() || icon.isNull();
    setToolButtonStyle(separator ? Qt::ToolButtonIconOnly
                       : icon.isNull() ? Qt::ToolButtonTextOnly
                       : captions ? Qt::ToolButtonTextUnderIcon
                                  : Qt::ToolButtonIconOnly);
    setAutoRaise(!bar || bar->Flat());
    setEnabled(separator || Enabled());
    const bool visible = Visible();
    if (visible != !isHidden()) {
        // A hidden tool bar keeps its buttons' own visibility for when it shows.
        setVisible(visible);
    }
    if (bar)
        bar->Realign();
    update();
}

void TToolButton::paintEvent(QPaintEvent* event)
{
    if (!IsSeparator()) {
        QToolButton::paintEvent(event);
        return;
    }
    // A separator: an etched vertical line in its middle on a flat bar, blank otherwise.
    TToolBar* bar = ToolBar();
    if (bar && !bar->Flat())
        return;
    QPainter p(this);
    // At the default separator width of 8, the grey line is at x = 3 and the white one beside it
    // at x = 4.
    const int x = width() / 2 - 1;
    p.setPen(QColor(160, 160, 160));
    p.drawLine(x, 2, x, height() - 3);
    p.setPen(Qt::white);
    p.drawLine(x + 1, 2, x + 1, height() - 3);
}

// --- TToolBar ---

TToolBar::TToolBar(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    SetColor(m_color);
}

TToolBar::~TToolBar()
{
    // The child buttons are deleted later, by the QWidget destructor, when the parent no longer
    // casts to TToolBar; they therefore do not call removeButton on a destroyed list.
    for (TToolButton* b : m_buttons)
        b->removeEventFilter(this);
    m_buttons.clear();
}

void TToolBar::addButton(TToolButton* button)
{
    if (m_buttons.contains(button))
        return;
    m_buttons.append(button);
    button->installEventFilter(this);
    Realign();
}

void TToolBar::removeButton(TToolButton* button)
{
    m_buttons.removeAll(button);
    Realign();
}

void TToolBar::SetAutoSize(bool on)
{
    m_autoSize = on;
    Realign();
}

void TToolBar::SetFlat(bool on)
{
    m_flat = on;
    refreshButtons();
}

void TToolBar::SetShowCaptions(bool on)
{
    m_showCaptions = on;
    refreshButtons();
}

void TToolBar::SetButtonWidth(int width)
{
    m_buttonWidth = width;
    Realign();
}

void TToolBar::SetButtonHeight(int height)
{
    m_buttonHeight = height;
    Realign();
}

void TToolBar::SetEdgeBottom(bool on)
{
    m_edgeBottom = on;
    Realign();
    update();
}

void TToolBar::SetColor(TColor color)
{
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(color));
    setPalette(pal);
}

void TToolBar::SetImages(TImageList* images)
{
    if (images == m_images)
        return;
    // Otherwise the previous image list would go on refreshing this bar.
    disconnect(m_imagesConnection);
    m_images = images;
    if (images)
        m_imagesConnection = connect(images, &TImageList::Change, this, &TToolBar::refreshButtons);
    refreshButtons();
}

void TToolBar::refreshButtons()
{
    for (TToolButton* b : m_buttons)
        b->apply();
    Realign();
}

void TToolBar::Realign()
{
    // The resize below can deliver a resizeEvent, which calls Realign again; the flag stops that
    // recursion.
    if (m_realigning)
        return;
    m_realigning = true;
    int x = 0;
    for (TToolButton* b : m_buttons) {
        if (b->isHidden())
            continue;
        // Hidden buttons take no space. With the default sizes, a button, a separator and a button
        // start at x = 0, 23 and 31.
        const int w = b->IsSeparator() ? SeparatorWidth : m_buttonWidth;
        b->setGeometry(x, 0, w, m_buttonHeight);
        x += w;
    }
    if (m_autoSize) {
        // The two extra rows hold the edge lines drawn by paintEvent: with a button height of 22
        // the bar is 24 high, and the lines fall on rows 22 and 23, below the buttons.
        const int h = m_buttonHeight + (m_edgeBottom ? 2 : 0);
        if (height() != h)
            resize(width(), h);
    }
    m_realigning = false;
}

void TToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Realign();
}

void TToolBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_edgeBottom)
        return;
    QPainter p(this);
    p.setPen(QColor(160, 160, 160));
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(Qt::white);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

bool TToolBar::eventFilter(QObject* watched, QEvent* event)
{
    // These events report a button's own visibility change even while the bar is hidden, so the
    // layout is ready when it shows. The event is only observed, then passed on.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        && m_buttons.contains(static_cast<TToolButton*>(watched)))
        Realign();
    return QWidget::eventFilter(watched, event);
}

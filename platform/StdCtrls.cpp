/*
 * Gives Qt widgets settable colours, captions and handler members. Qt signals and event overrides
 * are turned into calls of OnChange, OnExit or OnClick, each tested when the event occurs, so a
 * handler may be assigned late or left empty. Colours are kept in a member and also written to the
 * widget's palette. Labels recompute their size after changes to text, font or auto size, while
 * buttons pass their modal result to the parent form.
 */
#include "StdCtrls.h"

#include <QKeyEvent>

#include "Forms.h"

namespace {
void SetBackground(QWidget* w, QPalette::ColorRole role, TColor color)
{
    QPalette p = w->palette();
    p.setColor(role, ColorToQColor(color));
    w->setPalette(p);
}
} // namespace

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(QWidget* parent) : QLineEdit(parent)
{
    // textChanged also fires when code calls setText, so OnChange is not limited to typing.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TCustomEdit::setColor(TColor color)
{
    m_color = color;
    SetBackground(this, QPalette::Base, color);
}

void TCustomEdit::setMaxLength(int length)
{
    m_maxLength = length < 0 ? 0 : length;
    // QLineEdit has no "unlimited" value, so 0 is mapped to 32767, its default limit; -5 is first
    // stored as 0 and ends up the same.
    QLineEdit::setMaxLength(m_maxLength == 0 ? 32767 : m_maxLength);
}

void TCustomEdit::focusOutEvent(QFocusEvent* event)
{
    // The base class goes first, so OnExit runs after Qt has done its own focus-out work.
    QLineEdit::focusOutEvent(event);
    if (OnExit)
        OnExit(this);
}

// ---- TMemo ----

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TMemo::setColor(TColor color)
{
    m_color = color;
    SetBackground(this, QPalette::Base, color);
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    if (!m_wantReturns && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // An ignored key event is passed on by Qt to the parent widget, which is how Enter gets
        // out of the memo. Key_Enter is the keypad key.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- TLabel ----

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    setTransparent(false);
}

void TLabel::setCaption(const QString& caption)
{
    setText(caption);
    Resize();
}

void TLabel::setAutoSize(bool on)
{
    m_autoSize = on;
    Resize();
}

void TLabel::Resize()
{
    // An aligned label keeps the size it has, even with auto size on.
    if (m_autoSize && ControlAlign(this) == alNone)
        resize(sizeHint());
}

void TLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // A new font (the form's, or the host's skin) must not clip an auto-sized caption.
    if (event->type() == QEvent::FontChange)
        Resize();
}

void TLabel::setTransparent(bool on)
{
    m_transparent = on;
    setAutoFillBackground(!on);
}

void TLabel::setColor(TColor color)
{
    m_color = color;
    SetBackground(this, QPalette::Window, color);
    if (!m_transparent)
        setAutoFillBackground(true);
}

void TLabel::setBold(bool on)
{
    QFont f = font();
    f.setBold(on);
    setFont(f);
    Resize();
}

// ---- TButton ----

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // Enter belongs to the form's default button only, not to whichever button has the focus.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
}

void TButton::Clicked()
{
    // Set before OnClick, so the handler runs with the result already on the form. A button whose
    // result is 0 passes that 0 too.
    if (TForm* form = GetParentForm(this))
        form->setModalResult(m_modalResult);
    if (OnClick)
        OnClick(this);
}

// ---- TBitBtn ----

void TBitBtn::ApplyGlyph()
{
    if (m_glyph.isNull()) {
        setIcon(QIcon());
        return;
    }
    // The setter keeps m_numGlyphs at 1 or more, so the division is defined. A 32-pixel-wide
    // picture with two glyphs gives cells of 16: x 0 to 15 is normal, 16 to 31 disabled. Cells
    // past the second are not used.
    const int cell = m_glyph.width() / m_numGlyphs;
    QIcon icon;
    icon.addPixmap(m_glyph.copy(0, 0, cell, m_glyph.height()), QIcon::Normal);
    if (m_numGlyphs >= 2)
        icon.addPixmap(m_glyph.copy(cell, 0, cell, m_glyph.height()), QIcon::Disabled);
    setIcon(icon);
    setIconSize(QSize(cell, m_glyph.height()));
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TSpeedButton::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    setIcon(QIcon(glyph));
    // A null picture clears the icon but leaves the previous icon size in place.
    if (!glyph.isNull())
        setIconSize(glyph.size());
}

// ---- TGroupBox ----

void TGroupBox::setColor(TColor color)
{
    m_color = color;
    SetBackground(this, QPalette::Window, color);
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    // clicked comes from the user or click(), not from setChecked, so selecting the button in code
    // does not run OnClick.
    connect(this, &QRadioButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

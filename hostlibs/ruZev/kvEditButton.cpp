/*
 * Forwards Qt clicks to OnClick, which is read at click time and so may be set later.
 */
#include "kvEditButton.h"

TkvEditButton::TkvEditButton(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setText(QStringLiteral("…"));
    setFixedSize(21, 21);
    connect(this, &QToolButton::clicked, this, [this]() {
        if (OnClick)
            OnClick(this);
    });
}

void TkvEditButton::SetGlyph(const QIcon& glyph)
{
    setIcon(glyph);
    setToolButtonStyle(glyph.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
}

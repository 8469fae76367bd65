#pragma once
// A small flat button with a glyph, placed beside an edit (the subject pickers' "..." button).

#include <QIcon>
#include <QToolButton>

#include "Classes.h"

class TkvEditButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    explicit TkvEditButton(QWidget* parent = nullptr);

    // An empty glyph shows "…".
    void SetGlyph(const QIcon& glyph);
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }

    TNotifyEvent OnClick;
};

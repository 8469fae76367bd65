#pragma once
// The clipboard as the named platform offers it: its text.

#include <QString>

class TClipboard {
public:
    QString AsText() const;
    void SetAsText(const QString& text);
    bool HasText() const;
    void Clear();
};

// The application's clipboard.
TClipboard* Clipboard();

/*
 * Passes text to and from Qt's clipboard through one shared object; when Qt supplies no clipboard,
 * reads give empty or false and writes do nothing.
 */
#include "Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QString TClipboard::AsText() const
{
    QClipboard* c = QGuiApplication::clipboard();
    return c ? c->text() : QString();
}

void TClipboard::SetAsText(const QString& text)
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(text);
}

bool TClipboard::HasText() const
{
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* data = c ? c->mimeData() : nullptr;
    return data && data->hasText();
}

void TClipboard::Clear()
{
    if (QClipboard* c = QGuiApplication::clipboard())
        c->clear();
}

TClipboard* Clipboard()
{
    // Created on the first call and owned here, so callers must not delete it.
    static TClipboard clipboard;
    return &clipboard;
}

#pragma once
// Drives an edit's own context menu the way an operator does with the right mouse button.

#include <QString>

class QWidget;

// Opens the edit's context menu on target and triggers the entry whose text starts with
// prefix ("&Paste", "Cu&t"). False when there was no menu or no such entry.
bool TriggerEditMenu(QWidget* target, const QString& prefix);

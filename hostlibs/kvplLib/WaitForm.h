#pragma once
// The wait window: a small frameless window with a text, shown at once and painted
// synchronously, while the caller goes on working on the user-interface thread. Calling
// ShowWaitForm again only changes the text. No event loop runs inside these calls.

#include <QString>

class QWidget;

void ShowWaitForm(const QString& text);
void CloseWaitForm();
// The window while it is shown, else nullptr (tests).
QWidget* WaitFormWindow();

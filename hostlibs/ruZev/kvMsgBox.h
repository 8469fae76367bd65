#pragma once
// The host's message box: Windows message-box flags in, Windows answer codes out.
//   16  error icon, OK          48  warning icon, OK
//   289 OK and Cancel, question icon, Cancel as the default button
// Answers: 1 OK, 2 Cancel (and the other IDxxx codes for the rarer button sets).
// The text is shown exactly as given (plain text), so a host's error text never turns into
// markup. It is the platform's box (Application.h): tests install a hook that sees every box
// instead of showing it (SetMsgBoxHook; see MsgBoxResponder), and the application's exception
// handler reports through the same box.

#include <QString>

#include "Application.h"

int kvMsgBox(const QString& text, const QString& caption, int flags);

#pragma once
// The host's message box: Windows message-box flags in, Windows answer codes out.
//   16  error icon, OK          48  warning icon, OK
//   289 OK and Cancel, question icon, Cancel as the default button
// Answers: 1 OK, 2 Cancel (and the other IDxxx codes for the rarer button sets).
// Tests install a hook that sees every box instead of showing it (see MsgBoxResponder).

#include <QString>
#include <functional>

inline constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                     MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
inline constexpr int MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                     MB_ICONINFORMATION = 0x40;
inline constexpr int MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

int kvMsgBox(const QString& text, const QString& caption, int flags);

// Replaces the modal box by a function that answers it; returns the hook it replaced.
// An empty hook restores the real box.
using TMsgBoxHook = std::function<int(const QString& text, const QString& caption, int flags)>;
TMsgBoxHook SetMsgBoxHook(TMsgBoxHook hook);

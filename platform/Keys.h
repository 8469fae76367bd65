#pragma once
// Key codes and short-cuts as the named platform stores them: a virtual-key code (VK_*) and,
// for a short-cut, that code plus the flags scShift, scCtrl and scAlt ("Ctrl+F" is
// scCtrl + 'F' = 16454). Short-cut texts are the platform's: "Ins", "Del", "Enter", "F5",
// "Ctrl+F", "Shift+Ctrl+Del".

#include <QString>

class QKeyEvent;

using TShortCut = int;

inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// Virtual-key codes; letters and digits are their upper-case ASCII codes ('A' = 65, '0' = 48).
inline constexpr int VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
                     VK_MENU = 18, VK_PAUSE = 19, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33,
                     VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38,
                     VK_RIGHT = 39, VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_F1 = 112,
                     VK_F2 = 113, VK_F3 = 114, VK_F4 = 115, VK_F5 = 116, VK_F6 = 117, VK_F7 = 118,
                     VK_F8 = 119, VK_F9 = 120, VK_F10 = 121, VK_F11 = 122, VK_F12 = 123,
                     VK_F24 = 135;

// The virtual-key code of a Qt key (Qt::Key), 0 when it has none.
int VirtualKeyFromQt(int qtKey);
// The Qt key of a virtual-key code, 0 when there is none.
int QtKeyFromVirtualKey(int virtualKey);

// A short-cut from a key code and the flags scShift / scCtrl / scAlt.
constexpr TShortCut ShortCut(int virtualKey, int flags) { return TShortCut((virtualKey & 0xFF) | flags); }
// The short-cut a key press gives (key code plus held modifiers), 0 for a lone modifier or a
// key without a code.
TShortCut ShortCutFromKeyEvent(const QKeyEvent* event);

// "Ctrl+F", "Ins", "F5"; "" for scNone or a key without a name.
QString ShortCutToText(TShortCut shortCut);
// The reverse, ignoring case ("ctrl+f"); scNone for a text that does not read.
TShortCut TextToShortCut(const QString& text);

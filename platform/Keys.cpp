/*
 * Translates between Qt keys, virtual-key codes and short-cut texts. ShortCutFromKeyEvent turns a
 * key press into a code through VirtualKeyFromQt and packs it with the modifier flags into one
 * integer. ShortCutToText and TextToShortCut both rest on KeyName, so a key can appear in a
 * short-cut text only when KeyName names it. The functions keep no state between calls.
 */
#include "Keys.h"

#include <QKeyEvent>

int VirtualKeyFromQt(int qtKey)
{
    // Letters, digits and function keys run consecutively in both numberings, so the offset from
    // the first key of the range is enough: Key_F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    // Backtab shares Tab's code, so the code alone no longer tells them apart;
    // ShortCutFromKeyEvent puts the shift flag back.
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Reverses VirtualKeyFromQt except where two Qt keys share a code: VK_TAB comes back as Key_Tab
// and VK_RETURN as Key_Return.
int QtKeyFromVirtualKey(int vk)
{
    if (vk >= 'A' && vk <= 'Z')
        return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9')
        return Qt::Key_0 + (vk - '0');
    // 112 is also the ASCII code of 'p', but letters are held by their upper-case codes only, so
    // the ranges do not overlap.
    if (vk >= VK_F1 && vk <= VK_F24)
        return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_PAUSE: return Qt::Key_Pause;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    default: return 0;
    }
}

TShortCut ShortCutFromKeyEvent(const QKeyEvent* event)
{
    const int vk = VirtualKeyFromQt(event->key());
    // Holding Ctrl sends a key event of its own before the F of Ctrl+F arrives; without this test
    // that event would already give a short-cut.
    if (vk == 0 || vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU)
        return scNone;
    int flags = 0;
    const Qt::KeyboardModifiers m = event->modifiers();
    if (m & Qt::ShiftModifier)
        flags |= scShift;
    if (m & Qt::ControlModifier)
        flags |= scCtrl;
    if (m & Qt::AltModifier)
        flags |= scAlt;
    // Shift+Tab arrives as Backtab.
    if (event->key() == Qt::Key_Backtab)
        flags |= scShift;
    return ShortCut(vk, flags);
}

namespace {

// Gives an empty string for codes without a name, among them the modifiers, VK_PAUSE and F13 to
// F24. Names have to stay unique, since TextToShortCut takes the first code whose name matches.
QString KeyName(int vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return QString(QChar(vk));
    if (vk >= VK_F1 && vk <= VK_F12)
        return QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    switch (vk) {
    case VK_BACK: return QStringLiteral("BkSp");
    case VK_TAB: return QStringLiteral("Tab");
    case VK_RETURN: return QStringLiteral("Enter");
    case VK_ESCAPE: return QStringLiteral("Esc");
    case VK_SPACE: return QStringLiteral("Space");
    case VK_PRIOR: return QStringLiteral("PgUp");
    case VK_NEXT: return QStringLiteral("PgDn");
    case VK_END: return QStringLiteral("End");
    case VK_HOME: return QStringLiteral("Home");
    case VK_LEFT: return QStringLiteral("Left");
    case VK_UP: return QStringLiteral("Up");
    case VK_RIGHT: return QStringLiteral("Right");
    case VK_DOWN: return QStringLiteral("Down");
    case VK_INSERT: return QStringLiteral("Ins");
    case VK_DELETE: return QStringLiteral("Del");
    default: return QString();
    }
}

} // namespace

QString ShortCutToText(TShortCut shortCut)
{
    // The low byte is the key and the flags lie above it: 16454 & 0xFF = 70, which is 'F', and the
    // remaining 0x4000 is scCtrl.
    const QString name = KeyName(shortCut & 0xFF);
    if (name.isEmpty())
        return QString();
    QString text;
    if (shortCut & scShift)
        text += QStringLiteral("Shift+");
    if (shortCut & scCtrl)
        text += QStringLiteral("Ctrl+");
    if (shortCut & scAlt)
        text += QStringLiteral("Alt+");
    return text + name;
}

TShortCut TextToShortCut(const QString& text)
{
    QString rest = text.trimmed();
    int flags = 0;
    // Prefixes are taken in any order, so "Ctrl+Shift+Del" and "Shift+Ctrl+Del" both give 0x6000 +
    // 46 = 24622. Each round shortens the text, so the loop ends.
    for (;;) {
        if (rest.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            flags |= scShift;
            rest = rest.mid(6);
        } else if (rest.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            flags |= scCtrl;
            rest = rest.mid(5);
        } else if (rest.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            flags |= scAlt;
            rest = rest.mid(4);
        } else {
            break;
        }
    }
    if (rest.isEmpty())
        return scNone;
    // Searching KeyName instead of a second table keeps both directions in step: a name added
    // there can be read back at once.
    for (int vk = 1; vk < 256; ++vk) {
        const QString name = KeyName(vk);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0)
            return ShortCut(vk, flags);
    }
    return scNone;
}

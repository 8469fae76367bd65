/*
 * Passes text, caption and flags unchanged to the platform's MessageBox.
 */
#include "kvMsgBox.h"

int kvMsgBox(const QString& text, const QString& caption, int flags)
{
    return MessageBox(text, caption, flags);
}

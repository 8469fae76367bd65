/*
 * Execute picks a starting folder, lets either the installed hook or the native file dialog
 * answer, then completes the extension and remembers the folder for the next call. The hook and
 * that last folder are function-local statics shared by every TSaveDialog in the process, so a
 * test should put back the previous hook it received.
 */
#include "Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
TSaveDialogHook& Hook()
{
    static TSaveDialogHook hook;
    return hook;
}
QString& LastDir()
{
    static QString dir;
    return dir;
}
} // namespace

TSaveDialogHook SetSaveDialogHook(TSaveDialogHook hook)
{
    TSaveDialogHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

bool TSaveDialog::Execute(QWidget* parent)
{
    QString dir = InitialDir;
    if (dir.isEmpty())
        dir = LastDir();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    const QString proposed = QFileInfo(FileName).isAbsolute() ? FileName : QDir(dir).filePath(FileName);
    bool ok = false;
    if (Hook()) {
        FileName = proposed;
        ok = Hook()(*this);
    } else {
        // The caller asks before replacing a file, in its own words.
        const QString chosen = QFileDialog::getSaveFileName(parent, Title, proposed, Filter, nullptr,
                                                            QFileDialog::DontConfirmOverwrite);
        ok = !chosen.isEmpty();
        if (ok)
            FileName = chosen;
    }
    if (!ok)
        return false;
    // Comes after the answer, so the caller must check the returned FileName for an existing file:
    // report becomes report.xlsx.
    if (!DefaultExt.isEmpty() && QFileInfo(FileName).suffix().isEmpty())
        FileName += u'.' + DefaultExt;
    LastDir() = QFileInfo(FileName).absolutePath();
    return true;
}

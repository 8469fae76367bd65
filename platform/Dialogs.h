#pragma once
// The save dialog: proposes a file name in a folder and returns the operator's choice. The
// question before replacing an existing file is the caller's (so it reads the same
// everywhere); tests answer the dialog through a hook instead of showing it.

#include <QString>
#include <functional>

class QWidget;

class TSaveDialog {
public:
    QString Title;
    QString FileName;   // proposed on entry (a name or a full path), chosen on return
    QString InitialDir; // "" = the last folder used, else the documents folder
    QString Filter;     // "Excel 文件 (*.xlsx)"
    QString DefaultExt; // "xlsx": added when the chosen name has no extension

    // False when the operator cancelled.
    bool Execute(QWidget* parent = nullptr);
};

// Replaces the dialog by a function that answers it (it may change FileName); returns the hook
// it replaced. An empty hook restores the real dialog.
using TSaveDialogHook = std::function<bool(TSaveDialog& dialog)>;
TSaveDialogHook SetSaveDialogHook(TSaveDialogHook hook);

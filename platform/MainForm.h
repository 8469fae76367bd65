#pragma once
// The application's main form and its active child window (the front window of the main
// form's multiple-document area), as plug-in dialogs ask for them: a dialog that needs to know
// in which window it was opened reads a published property of the active child by name.

class QWidget;

// The host sets its main window once; until then (and after it is gone) the first top-level
// window that holds a multiple-document area counts as the main form.
void SetApplicationMainForm(QWidget* mainForm);
QWidget* ApplicationMainForm();
// The widget of the main form's current child window, or nullptr when there is no main form,
// no document area or no child window. The current child is kept while a modal dialog has the
// focus, so a dialog opened from a child window still finds it.
QWidget* ActiveMDIChild();

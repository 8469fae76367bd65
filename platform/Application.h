#pragma once
// The application object and the message box of the named platform.
//
// TApplication is the QApplication the host's main() and every test program create. An
// exception that leaves an event handler (a click, a key, a timer, an idle update, a queued
// call) is caught where the event is delivered, its message is shown in an error box under the
// application's title, and the event loop goes on: an unsaved window is never lost to an error
// in one handler. OnException, when assigned, takes the message instead of the box.
//
// MessageBox is the one modal box with Windows message-box flags. Every text is shown exactly
// as given (plain text: tags and entities of a host's error text are not interpreted). Tests
// replace the box by a hook that answers it (SetMsgBoxHook; see tests' MsgBoxResponder).

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

inline constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                     MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
inline constexpr int MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
                     MB_ICONINFORMATION = 0x40;
inline constexpr int MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Modal message box: the buttons, icon and default button come from the flags; the result is
// the Windows answer code of the button pressed (Escape answers Cancel, or the only button).
int MessageBox(const QString& text, const QString& caption, int flags);

// Replaces the modal box by a function that answers it; returns the hook it replaced.
// An empty hook restores the real box.
using TMsgBoxHook = std::function<int(const QString& text, const QString& caption, int flags)>;
TMsgBoxHook SetMsgBoxHook(TMsgBoxHook hook);
bool MsgBoxHookInstalled();

// The message an exception carries: what() of a standard exception (our exceptions keep their
// Chinese message there, UTF-8), a fixed text for anything else.
QString ExceptionMessage(const std::exception_ptr& error);

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The application object, or nullptr when the program made a plain QApplication.
    static TApplication* Instance();

    // The caption of the error box: the application's display name.
    QString Title() const;

    // Called inside a catch block: hands the exception's message to OnException or shows it.
    void HandleException();
    // The error box with the message (icon error, OK), as the handler shows it.
    void ShowException(const QString& message);

    std::function<void(const QString& message)> OnException;

    bool notify(QObject* receiver, QEvent* event) override;
};

/*
 * Shows message boxes driven by Windows-style flags and turns exceptions that escape event
 * handlers into such boxes. An exception caught in notify goes to HandleException, which extracts
 * its text and passes it to OnException or, without one, through ShowException to MessageBox.
 * MessageBox asks the installed hook first and builds a Qt box only when there is none. The flags
 * hold separate fields for buttons, icon and default button.
 */
#include "Application.h"

#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cxxabi.h>

namespace {
TMsgBoxHook& Hook()
{
    static TMsgBoxHook hook;
    return hook;
}

// Pairs a Qt button with its answer code; its position in the list is what the default-button flag
// counts.
struct ButtonDef {
    QMessageBox::StandardButton button;
    int id;
};

// For MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 (0x124) the low digit 4 picks Yes and No, 0x20
// the question icon, and the 1 above them the second button, No. Unlisted values give a lone OK.
QList<ButtonDef> ButtonsFor(int flags)
{
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon IconFor(int flags)
{
    // The icon values are codes, not bits to combine: 0x30 is a warning, not error plus question.
    switch (flags & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

QString ButtonText(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Ok: return QStringLiteral("确定");
    case QMessageBox::Cancel: return QStringLiteral("取消");
    case QMessageBox::Yes: return QStringLiteral("是(&Y)");
    case QMessageBox::No: return QStringLiteral("否(&N)");
    case QMessageBox::Abort: return QStringLiteral("中止(&A)");
    case QMessageBox::Retry: return QStringLiteral("重试(&R)");
    case QMessageBox::Ignore: return QStringLiteral("忽略(&I)");
    default: return QString();
    }
}
} // namespace

TMsgBoxHook SetMsgBoxHook(TMsgBoxHook hook)
{
    // Moved out before the assignment overwrites it, so the caller can put the earlier hook back.
    TMsgBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

bool MsgBoxHookInstalled() { return bool(Hook()); }

int MessageBox(const QString& text, const QString& caption, int flags)
{
    if (Hook()) {
        // A copy: the hook may replace itself while it answers.
        const TMsgBoxHook hook = Hook();
        return hook(text, caption, flags);
    }

    const QList<ButtonDef> buttons = ButtonsFor(flags);
    QMessageBox box(IconFor(flags), caption, QString(), QMessageBox::NoButton, QApplication::activeWindow());
    // Host error texts and operator input are shown as they are, never as rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    for (const ButtonDef& def : buttons) {
        QPushButton* b = box.addButton(def.button);
        b->setText(ButtonText(def.button));
    }
    // Clamped to the last button: MB_DEFBUTTON3 on a Yes/No box gives min(2, 1) = 1, which is No.
    const int defIndex = qMin<int>((flags >> 8) & 0xF, buttons.size() - 1);
    box.setDefaultButton(buttons[defIndex].button);
    // Escape answers as the Windows box does: Cancel where there is one, else the only button.
    QMessageBox::StandardButton escape = buttons.size() == 1 ? buttons[0].button : QMessageBox::Cancel;
    // Yes/No and Abort/Retry/Ignore have no Cancel; no escape button is set for them, which leaves
    // Escape to QMessageBox's own rules.
    if (std::none_of(buttons.begin(), buttons.end(), [&](const ButtonDef& d) { return d.button == escape; }))
        escape = QMessageBox::NoButton;
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    box.exec();
    const auto clicked = box.standardButton(box.clickedButton());
    for (const ButtonDef& def : buttons)
        if (def.button == clicked)
            return def.id;
    // Reached when the box closed without one of the listed buttons; IDCANCEL can then come back
    // even from a set without Cancel.
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

// Rethrowing is how the type behind the pointer is found, so the pointer must hold an exception.
QString ExceptionMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("发生未知错误");
    }
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance() { return qobject_cast<TApplication*>(QCoreApplication::instance()); }

QString TApplication::Title() const { return applicationDisplayName(); }

void TApplication::ShowException(const QString& message)
{
    MessageBox(message, Title(), MB_OK | MB_ICONERROR);
}

// Outside a catch block there is no current exception for ExceptionMessage to rethrow.
void TApplication::HandleException()
{
    const QString message = ExceptionMessage(std::current_exception());
    if (OnException)
        OnException(message);
    else
        ShowException(message);
}

// With nested event loops, the innermost delivery catches the exception, so a modal window's loop
// survives an error in a handler it ran.
bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (abi::__forced_unwind&) {
        throw; // a thread being cancelled must unwind
    } catch (...) {
        // The event ends here, taken as handled; the loop (and every open window) goes on.
        HandleException();
        return true;
    }
}

// kvhost: the fund-accounting host application. Without --call it shows the log-in and the
// main window; with --call it answers one business method on the command line.
#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "Application.h"
#include "BusinessError.h"
#include "HostCommandLine.h"
#include "HostDatabase.h"
#include "HostMainWindow.h"
#include "HostService.h"
#include "LoginDialog.h"
#include "PluginModule.h"
#include "SharedColours.h"
#include "kvIniFile.h"

namespace {

// The registration lasts exactly as long as the service it names.
class Registration {
public:
    explicit Registration(IHostServices* services) { RegisterHostServices(services); }
    ~Registration() { RegisterHostServices(nullptr); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
};

// SIGTERM and SIGINT end the event loop like closing the main window, so the shared block is
// removed and the database closed. The handler only writes a byte; the loop does the rest.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[0], &byte, 1);
}

void quitOnSignals(QObject* context)
{
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QStringList arguments(int argc, char** argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    const HostOptions options = ParseHostOptions(arguments(argc, argv));
    if (options.help || !options.call.isEmpty() || !options.error.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("kvhost");
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (options.help) {
            out << HostUsage();
            return ExitOk;
        }
        return RunHostCall(options, out, err);
    }

    // The platform's application object: an error in one handler is shown, and the host goes on.
    TApplication app(argc, argv);
    QApplication::setApplicationName("kvhost");
    QApplication::setApplicationDisplayName("基金估值核算系统");
    // First start: the settings file exists from now on, so the filter dialog remembers.
    CreateIniFile(IniFilename(), {QStringLiteral("SysInfo"), QStringLiteral("LastSelect")});
    std::unique_ptr<HostService> service;
    try {
        service = std::make_unique<HostService>(options.database.isEmpty() ? HostDatabase::DefaultPath()
                                                                           : options.database);
    } catch (const BusinessError& e) {
        MessageBox(e.Message(), "启动", MB_OK | MB_ICONERROR);
        return ExitUsage;
    }
    {
        // Every session starts with the operator's password; --user only chooses him.
        LoginDialog login(*service);
        if (options.user > 0)
            login.SelectOperator(options.user);
        if (login.exec() != QDialog::Accepted)
            return ExitOk;
    }

    quitOnSignals(&app);
    SharedColours colours;
    if (!colours.Ok())
        qWarning("shared settings block not created: %s", qPrintable(colours.Error()));
    Registration registration(service.get());
    PluginModule plugin;
    int status = ExitOk;
    {
        HostMainWindow window(*service, plugin);
        window.show();
        status = app.exec();
    }
    return status;
}

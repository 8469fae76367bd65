// kvhost: the fund-accounting host application. Without --call it shows the log-in and the
// main window; with --call it answers one business method on the command line.
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>

#include "BusinessError.h"
#include "HostCommandLine.h"
#include "HostDatabase.h"
#include "HostMainWindow.h"
#include "HostService.h"
#include "LoginDialog.h"
#include "PluginModule.h"
#include "SharedColours.h"

namespace {

// The registration lasts exactly as long as the service it names.
class Registration {
public:
    explicit Registration(IHostServices* services) { RegisterHostServices(services); }
    ~Registration() { RegisterHostServices(nullptr); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
};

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

    QApplication app(argc, argv);
    QApplication::setApplicationName("kvhost");
    QApplication::setApplicationDisplayName("基金估值核算系统");
    std::unique_ptr<HostService> service;
    try {
        service = std::make_unique<HostService>(options.database.isEmpty() ? HostDatabase::DefaultPath()
                                                                           : options.database);
        if (options.user > 0)
            service->SetCurrentUser(options.user);
    } catch (const BusinessError& e) {
        QMessageBox::critical(nullptr, "启动", e.Message());
        return ExitUsage;
    }
    if (options.user <= 0) {
        LoginDialog login(*service);
        if (login.exec() != QDialog::Accepted)
            return ExitOk;
    }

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

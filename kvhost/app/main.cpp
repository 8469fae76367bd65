// kvhost: the fund-accounting host application. Without --call it shows the log-in and the
// main window; with --call it answers one business method on the command line.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "Application.h"
#include "BusinessError.h"
#include "HostAdminCommand.h"
#include "HostCommandLine.h"
#include "HostDatabase.h"
#include "HostMainWindow.h"
#include "HostService.h"
#include "HostTranslations.h"
#include "LoginDialog.h"
#include "PluginModule.h"
#include "ServiceMonitor.h"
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

// Opens the database; when it cannot be read the operator may retry (a file locked by a
// backup), choose another file, or stop. nullptr when he stops.
std::unique_ptr<HostService> openDatabase(QString path, OpenMode mode)
{
    for (;;) {
        try {
            return std::make_unique<HostService>(path, mode);
        } catch (const BusinessError& e) {
            QMessageBox box(QMessageBox::Warning, "打开数据库",
                            QString("无法打开数据库 %1：\n%2").arg(path, e.Message()));
            QPushButton* retry = box.addButton("重试", QMessageBox::AcceptRole);
            QPushButton* other = box.addButton("选择其他数据库…", QMessageBox::ActionRole);
            box.addButton("退出", QMessageBox::RejectRole);
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(retry);
            box.exec();
            if (box.clickedButton() == other) {
                const QString chosen = QFileDialog::getOpenFileName(nullptr, "选择数据库", path,
                                                                    "SQLite 数据库 (*.sqlite *.db);;所有文件 (*)");
                if (!chosen.isEmpty()) {
                    path = chosen;
                    mode = OpenMode::Existing;
                }
            } else if (box.clickedButton() != retry) {
                return nullptr;
            }
        }
    }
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
    if (options.CommandLineOnly() || !options.error.isEmpty()) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("kvhost");
        QTextStream out(stdout);
        QTextStream err(stderr);
        if (options.help) {
            out << HostUsage();
            return ExitOk;
        }
        if (!options.initDb.isEmpty() || !options.admin.isEmpty())
            return RunHostAdmin(options, out, err, TerminalSecret);
        return RunHostCall(options, out, err);
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("kvhost: 窗口界面需要图形会话（DISPLAY 或 WAYLAND_DISPLAY 未设置）。\n"
                   "  在没有显示器的机器上可用：xvfb-run -a kvhost（apt-get install xvfb），\n"
                   "  或用 kvhost --call 在命令行调用业务方法（见 kvhost --help）。\n",
                   stderr);
        return ExitUsage;
    }
    // The platform's application object: an error in one handler is shown, and the host goes on.
    TApplication app(argc, argv);
    QApplication::setApplicationName("kvhost");
    QApplication::setApplicationVersion("1.0");
    QApplication::setApplicationDisplayName("基金估值核算系统");
    InstallQtTranslations(app);
    // First start: the settings file exists from now on, so the filter dialog remembers.
    CreateIniFile(IniFilename(), {QStringLiteral("SysInfo"), QStringLiteral("LastSelect")});
    std::unique_ptr<HostService> service =
        openDatabase(DatabaseLocation(options), DatabaseOpenMode(options));
    if (!service)
        return ExitDatabase;
    {
        // Every session starts with the operator's password; --user only chooses him.
        LoginDialog login(*service);
        if (options.user > 0)
            login.SelectOperator(options.user);
        if (login.exec() != QDialog::Accepted)
            return ExitOk;
    }

    quitOnSignals(&app);
    SharedColours colours(GridColours::FromSettings(TkvIniFile(IniFilename())));
    if (!colours.Ok())
        qWarning("shared settings block not created: %s", qPrintable(colours.Error()));
    // The plug-in reaches the service through the monitor, which tells the window of every
    // accepted change.
    ServiceMonitor monitor(*service);
    Registration registration(&monitor);
    PluginModule plugin;
    int status = ExitOk;
    {
        HostMainWindow window(*service, plugin);
        monitor.OnChanged = [&window](const QString&) {
            QTimer::singleShot(0, &window, [&window] { window.UpdateInbox(); });
        };
        window.show();
        status = app.exec();
        monitor.OnChanged = nullptr;
    }
    return status;
}

// The host's windows: log-in with the salted password check, the main window's MDI area, and
// opening the settings module when it or its entry point is missing.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QStandardPaths>
#include <QTest>

#include "HostFixture.h"
#include "HostMainWindow.h"
#include "LoginDialog.h"
#include "PluginModule.h"
#include "kvMsgBox.h"
#include "TestMain.h"

namespace {

struct Box {
    QString text, caption;
    int flags;
};

// Records every host message box instead of showing it.
class Boxes {
public:
    Boxes()
    {
        m_previous = SetMsgBoxHook([this](const QString& text, const QString& caption, int flags) {
            list.append({text, caption, flags});
            return IDOK;
        });
    }
    ~Boxes() { SetMsgBoxHook(m_previous); }
    QList<Box> list;

private:
    TMsgBoxHook m_previous;
};

} // namespace

class tst_HostWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void logInRetriesUntilThePasswordMatches();
    void missingModuleIsReported_data();
    void missingModuleIsReported();
    void settingsWindowOpensAsActiveChild();
    void cleanup() { QCOMPARE(QApplication::topLevelWidgets().size(), 0); }
};

void tst_HostWindow::logInRetriesUntilThePasswordMatches()
{
    HostFixture f(2);
    {
        LoginDialog dialog(f.Service());
        auto* combo = dialog.findChild<QComboBox*>("cbOperator");
        auto* password = dialog.findChild<QLineEdit*>("edtPassword");
        auto* message = dialog.findChild<QLabel*>("lblMessage");
        QVERIFY(combo && password && message);
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(0), QString("1 制单员"));
        // kvhost --user chooses the operator; an unknown one leaves the choice alone.
        dialog.SelectOperator(3);
        QCOMPARE(dialog.OperatorID(), 3);
        dialog.SelectOperator(42);
        QCOMPARE(dialog.OperatorID(), 3);
        dialog.SelectOperator(1);
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        dialog.show();

        password->setText("wrong");
        ok->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(message->text(), QString("密码错误，请重新输入"));
        QCOMPARE(f.Service().CurrentUserID(), 0);

        password->setText("secret-1");
        ok->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.Service().CurrentUserID(), 1);
    }
}

void tst_HostWindow::missingModuleIsReported_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no library") << "libkvNoSuchModule.so" << "libkvNoSuchModule.so";
    QTest::newRow("no entry point") << "libkvplLib.so" << "没有入口 Show_SUBINTR";
}

void tst_HostWindow::missingModuleIsReported()
{
    QFETCH(QString, library);
    QFETCH(QString, reason);
    HostFixture f(2);
    f.Service().SetCurrentUser(1);
    PluginModule plugin(library);
    Boxes boxes;
    {
        HostMainWindow window(f.Service(), plugin);
        window.show();
        QVERIFY(window.windowTitle().contains("1 制单员"));
        auto* placeholder = window.findChild<QLabel*>("lblNoModule");
        QVERIFY(placeholder && placeholder->isVisible());
        QCOMPARE(placeholder->text(), QString("没有已加载的模块"));

        QVERIFY(!window.OpenSettingsWindow());
        QCOMPARE(boxes.list.size(), 1);
        QCOMPARE(boxes.list[0].caption, QString("打开模块"));
        QCOMPARE(boxes.list[0].flags, int(MB_ICONWARNING));
        QVERIFY(boxes.list[0].text.startsWith("模块未找到"));
        QVERIFY2(boxes.list[0].text.contains(reason), qPrintable(boxes.list[0].text));
        QVERIFY(window.MdiArea()->subWindowList().isEmpty());
        QVERIFY(placeholder->isVisible());
        QCOMPARE(window.property("ActiveMDIChild").value<QWidget*>(), nullptr);

        // A module window in the MDI area is what modules find as the active child.
        QWidget* child = new QWidget;
        window.MdiArea()->addSubWindow(child)->show();
        QCOMPARE(window.property("ActiveMDIChild").value<QWidget*>(), child);
        QVERIFY(!placeholder->isVisible());
        window.MdiArea()->closeAllSubWindows();
    }
}

void tst_HostWindow::settingsWindowOpensAsActiveChild()
{
    PluginModule plugin;
    if (!plugin.Resolve("Show_SUBINTR"))
        QSKIP("the settings module is not built with its entry point yet");
    HostFixture f(2);
    f.Service().SetCurrentUser(3);
    RegisterHostServices(&f.Service());
    {
        HostMainWindow window(f.Service(), plugin);
        window.show();
        QVERIFY2(window.OpenSettingsWindow(), qPrintable(window.LastError()));
        QCOMPARE(window.MdiArea()->subWindowList().size(), 1);
        QWidget* active = window.ActiveMDIChild();
        QVERIFY(active);
        QVERIFY(active->metaObject()->indexOfProperty("IsVerifyEnabled") >= 0);
        QVERIFY(!window.findChild<QLabel*>("lblNoModule")->isVisible());
        window.MdiArea()->closeAllSubWindows();
    }
    RegisterHostServices(nullptr);
}

KV_TEST_MAIN(tst_HostWindow)
#include "tst_hostwindow.moc"

// The host's windows: log-in with the salted password check, the main window's MDI area, and
// opening the settings module when it or its entry point is missing.
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include "Dllinterface.h"
#include "HostFixture.h"
#include "HostMainWindow.h"
#include "HostSettings.h"
#include "HostTranslations.h"
#include "InterestSettings.h"
#include "LoginDialog.h"
#include "PluginModule.h"
#include "ServiceMonitor.h"
#include "SharedColours.h"
#include "VerificationInbox.h"
#include "kvIniFile.h"
#include "kvMsgBox.h"
#include "TestMain.h"

namespace {

// One captured message box: the arguments its caller passed, kept so a test can compare them after
// the call returns.
struct Box {
    QString text, caption;
    int flags;
};

// Records every host message box instead of showing it.
class Boxes {
public:
    // The hook captures this object's address, so an instance has to stay where it was built while
    // it is installed. Answering IDOK at once lets the calling code run on, with no modal box
    // waiting for a click.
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
    // The hook that was in place before. The destructor puts it back, so nested or successive
    // recorders don't disturb each other.
    TMsgBoxHook m_previous;
};

} // namespace

// Each slot builds its own HostFixture and puts its windows on the stack, so tests share no data.
// Where a test registers a service globally, the window lives in an inner block, so that it is
// gone before the registration is withdrawn.
class tst_HostWindow : public QObject {
    Q_OBJECT
private slots:
    // Test mode points the standard writable locations at separate test folders, which keeps the
    // user's own settings out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void logInRetriesUntilThePasswordMatches();
    void missingModuleIsReported_data();
    void missingModuleIsReported();
    void settingsWindowOpensAsActiveChild();
    void mainWindowChrome();
    void inboxFollowsTheRules_data();
    void inboxFollowsTheRules();
    void inboxLeavesOutWhatHeEdited();
    void inboxFollowsTheOperatorsChanges();
    void standardButtonsSpeakChinese();
    void gridColoursComeFromTheSettings();
    void accountDateStepIsChecked_data();
    void accountDateStepIsChecked();
    // Runs after each test and each data row. A top-level window that outlives its test fails
    // here, next to its cause, instead of disturbing a later one.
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
        // The children are looked up by object name, so renaming one in the dialog compiles but
        // gives null here. The check stops the test before the pointers are used.
        QVERIFY(combo && password && message);
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(0), QString("1 制单员"));
        // kvhost --user chooses the operator; an unknown one leaves the choice alone.
        dialog.SelectOperator(3);
        QCOMPARE(dialog.OperatorID(), 3);
        dialog.SelectOperator(42);
        QCOMPARE(dialog.OperatorID(), 3);
        // Back to operator 1, whose password is the one entered further down.
        dialog.SelectOperator(1);
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        // Shown with show() and not exec(), so the test keeps control and can click; the outcome
        // is then read from result().
        dialog.show();

        password->setText("wrong");
        ok->click();
        // A wrong password must leave the dialog open for another try, and the service must still
        // have no current user, which reads as 0.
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
    // Text that the message must contain. For a missing library it is the file name itself; for a
    // library without the entry point it is the sentence naming that entry.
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
    // Declared outside the window's block, so the recorder is in place for the window's whole
    // life.
    Boxes boxes;
    {
        HostMainWindow window(f.Service(), plugin);
        window.show();
        QVERIFY(window.windowTitle().contains("1 制单员"));
        auto* placeholder = window.findChild<QLabel*>("lblStartHint");
        QVERIFY(placeholder && placeholder->isVisible());
        QVERIFY(placeholder->text().contains("Ctrl+1"));

        // A failed opening has to return false, report exactly once and leave no empty child
        // window behind, so the start hint stays visible.
        QVERIFY(!window.OpenSettingsWindow());
        QCOMPARE(boxes.list.size(), 1);
        QCOMPARE(boxes.list[0].caption, QString("打开模块"));
        QCOMPARE(boxes.list[0].flags, int(MB_ICONWARNING));
        QVERIFY(boxes.list[0].text.startsWith("模块未找到"));
        QVERIFY2(boxes.list[0].text.contains(reason), qPrintable(boxes.list[0].text));
        QVERIFY(window.MdiArea()->subWindowList().isEmpty());
        QVERIFY(placeholder->isVisible());
        // Read by name through Qt's property system, so the caller needs no knowledge of the
        // window's class. Renaming the property would still compile and only show up here.
        QCOMPARE(window.property("ActiveMDIChild").value<QWidget*>(), nullptr);

        // A module window in the MDI area is what modules find as the active child.
        QWidget* child = new QWidget;
        // addSubWindow wraps the widget in a QMdiSubWindow and returns that wrapper, which owns
        // the widget from then on. The property must give the inner widget, not the wrapper.
        window.MdiArea()->addSubWindow(child)->show();
        QCOMPARE(window.property("ActiveMDIChild").value<QWidget*>(), child);
        QVERIFY(!placeholder->isVisible());
        window.MdiArea()->closeAllSubWindows();
    }
}

void tst_HostWindow::settingsWindowOpensAsActiveChild()
{
    PluginModule plugin;
    // Checked before anything is registered, so skipping leaves nothing to undo.
    if (!plugin.Resolve("Show_SUBINTR"))
        QSKIP("the settings module is not built with its entry point yet");
    HostFixture f(2);
    f.Service().SetCurrentUser(3);
    // Has to come before the module is opened, since a plug-in's messages reach the host through
    // the registered service.
    RegisterHostServices(&f.Service());
    {
        HostMainWindow window(f.Service(), plugin);
        window.show();
        QVERIFY2(window.OpenSettingsWindow(), qPrintable(window.LastError()));
        QCOMPARE(window.MdiArea()->subWindowList().size(), 1);
        QWidget* active = window.ActiveMDIChild();
        QVERIFY(active);
        // indexOfProperty gives -1 for an unknown name. Finding the property shows that the active
        // child is the module's own window and not a plain wrapper around it.
        QVERIFY(active->metaObject()->indexOfProperty("IsVerifyEnabled") >= 0);
        QVERIFY(!window.findChild<QLabel*>("lblStartHint")->isVisible());
        window.MdiArea()->closeAllSubWindows();
    }
    // Withdrawn after the window is destroyed and before the fixture goes, because the
    // registration holds a bare pointer to the fixture's service.
    RegisterHostServices(nullptr);
}

void tst_HostWindow::mainWindowChrome()
{
    HostFixture f(2);
    f.Service().SetCurrentUser(1);
    PluginModule plugin("libkvNoSuchModule.so");
    HostMainWindow window(f.Service(), plugin);
    window.show();
    // The hint's geometry is compared below, and that means something only once the window has
    // been shown and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The product's name comes once, from the display name; the title names operator and file.
    QVERIFY2(!window.windowTitle().contains("基金估值核算系统"), qPrintable(window.windowTitle()));
    QVERIFY(window.windowTitle().contains("1 制单员"));
    QVERIFY(window.windowTitle().contains("host.sqlite"));

    // Operator and database stay in the status bar while a menu's tip is shown.
    auto* op = window.findChild<QLabel*>("lblOperator");
    auto* db = window.findChild<QLabel*>("lblDatabase");
    QVERIFY(op && db);
    // A temporary message hides ordinary status bar widgets but not permanent ones, so both labels
    // must have been added as permanent widgets.
    window.statusBar()->showMessage("菜单提示");
    QVERIFY(op->isVisible() && db->isVisible());
    QCOMPARE(op->text(), QString("操作员：1 制单员"));
    QVERIFY(db->text().endsWith(f.DatabasePath()));

    // The start hint fills the empty area, centred, and names the short-cut that opens the window.
    auto* hint = window.findChild<QLabel*>("lblStartHint");
    QVERIFY(hint->isVisible());
    // The geometry is relative to the hint's parent and the viewport's rectangle starts at 0,0, so
    // the hint must sit at its parent's origin and have the viewport's full size.
    QCOMPARE(hint->geometry(), window.MdiArea()->viewport()->rect());
    QCOMPARE(hint->alignment(), Qt::AlignCenter);
    auto* open = window.findChild<QAction*>("actOpenSUBINTR");
    QCOMPARE(open->shortcut(), QKeySequence("Ctrl+1"));
    QVERIFY(hint->text().contains(open->shortcut().toString()));

    // The window menu acts only on windows that are there.
    const QStringList windowActions{"actCascade", "actTile", "actNextWindow", "actCloseAll"};
    for (const QString& name : windowActions)
        QVERIFY2(!window.findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    // The inbox opens without the plug-in library, which is missing here, so it serves as the
    // child window that enables the actions.
    QVERIFY(window.OpenVerifyInbox());
    QVERIFY(!hint->isVisible());
    for (const QString& name : windowActions)
        QVERIFY2(window.findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    window.findChild<QAction*>("actCloseAll")->trigger();
    // Closing may finish only after events are processed, so the checks poll. The actions are
    // tested once the area is known to be empty.
    QTRY_VERIFY(window.MdiArea()->subWindowList().isEmpty());
    QTRY_VERIFY(hint->isVisible());
    for (const QString& name : windowActions)
        QVERIFY2(!window.findChild<QAction*>(name)->isEnabled(), qPrintable(name));
    QVERIFY(window.findChild<QAction*>("actAbout"));
}

void tst_HostWindow::inboxFollowsTheRules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("checker");
    QTest::addColumn<int>("expected");
    // Pending: two new settings by the maker (1), one by the supervisor (3), one verified.
    QTest::newRow("mode 2, checker") << 2 << 2 << 3;
    // Of the three pending settings the one with D3 is his own, so 3 - 1 = 2 remain.
    QTest::newRow("mode 2, supervisor skips his own") << 2 << 3 << 2;
    QTest::newRow("mode 2, maker has no verify right") << 2 << 1 << 0;
    QTest::newRow("mode 1, supervisor counts his own") << 1 << 3 << 3;
    QTest::newRow("mode 3, nothing waits") << 3 << 3 << 0;
}

void tst_HostWindow::inboxFollowsTheRules()
{
    QFETCH(int, mode);
    QFETCH(int, checker);
    QFETCH(int, expected);
    HostFixture f(2);
    const int a = f.AddSetting(1, {{"jgid", "D1"}});
    f.AddSetting(1, {{"jgid", "D2"}});
    f.AddSetting(3, {{"jgid", "D3"}});
    const int done = f.AddSetting(1, {{"jgid", "ALL"}});
    QVERIFY(a > 0 && done > 0);
    // Verified while the fixture still has its starting mode; the row's mode is set afterwards.
    // This takes the fourth setting out of the count and leaves three pending.
    QVERIFY(f.Call(2, "Verify_SUBINTR_Item", HostFixture::Key("Params", done, 5)).ok());
    f.SetMode(mode);
    f.Service().SetCurrentUser(checker);
    QCOMPARE(VerificationInbox::Count(f.Service()), expected);
    const QList<PendingChange> list = VerificationInbox::Pending(f.Service());
    // The number and the list are asked for separately and must agree for the same operator.
    QCOMPARE(list.size(), expected);
    for (const PendingChange& c : list) {
        QCOMPARE(c.state, int(StateAdded));
        QCOMPARE(c.bookName, QString("基金五号"));
        // Checked in mode 2 only: in mode 1 the supervisor's list rightly holds his own setting.
        // The maker is kept as text, hence the conversion.
        if (mode == 2)
            QVERIFY(c.maker != QString::number(checker));
    }
}

// In mode 2 a change someone else touched last still does not wait for an operator who edited
// it earlier: the inbox offers only what the service would let him verify.
void tst_HostWindow::inboxLeavesOutWhatHeEdited()
{
    HostFixture f(2);
    const int id = f.AddSetting(3, {{"jgid", "D1"}});
    QVERIFY(id > 0);
    QVERIFY(f.Call(1, "Edit_SUBINTR_Item", HostFixture::SaveMessage(id, true, {{"nll", "2.5"}})).ok());
    // The service itself refuses operator 3, although operator 1 made the last edit. The inbox
    // counts below must match this: 0 for operator 3, and 1 for operator 2, who never touched the
    // setting.
    QVERIFY(!f.Call(3, "Verify_SUBINTR_Item", HostFixture::Key("Params", id, 5)).ok());
    f.Service().SetCurrentUser(3);
    QCOMPARE(VerificationInbox::Count(f.Service()), 0);
    QVERIFY(VerificationInbox::Pending(f.Service()).isEmpty());
    f.Service().SetCurrentUser(2);
    QCOMPARE(VerificationInbox::Count(f.Service()), 1);
}

void tst_HostWindow::inboxFollowsTheOperatorsChanges()
{
    HostFixture f(2);
    const int id = f.AddSetting(1);
    f.Service().SetCurrentUser(2);
    ServiceMonitor monitor(f.Service());
    // The monitor is registered in place of the service it wraps, so messages sent by
    // BussinessMethod pass through it and can trigger OnChanged. The window itself reads from the
    // fixture's service directly.
    RegisterHostServices(&monitor);
    PluginModule plugin("libkvNoSuchModule.so");
    {
        HostMainWindow window(f.Service(), plugin);
        monitor.OnChanged = [&window](const QString&) { window.UpdateInbox(); };
        auto* inbox = window.findChild<QToolButton*>("btnInbox");
        QCOMPARE(window.InboxCount(), 1);
        QCOMPARE(inbox->text(), QString("待我复核：1"));
        // The plug-in's verification goes through the registered service: the count follows.
        Variant result;
        QString error;
        // A result of 0 or more means the message was accepted, a negative one that it was
        // refused. The count is compared straight afterwards without running the event loop, so
        // the callback has to act within the call.
        QVERIFY(BussinessMethod(QString("Verify_SUBINTR_Item"), HostFixture::Key("Params", id, 5), result, error) >= 0);
        QCOMPARE(window.InboxCount(), 0);
        QCOMPARE(inbox->text(), QString("待我复核：0"));
        // A refused message changes nothing and counts nothing.
        QVERIFY(BussinessMethod(QString("Verify_SUBINTR_Item"), HostFixture::Key("Params", id, 5), result, error) < 0);
        QCOMPARE(window.InboxCount(), 0);
        // The callback refers to the window, so it is cleared before the window is destroyed at
        // the end of this block.
        monitor.OnChanged = nullptr;
    }
    RegisterHostServices(nullptr);
}

void tst_HostWindow::standardButtonsSpeakChinese()
{
    // Installed before the button box is built, so that its buttons are created with the
    // translated texts.
    QVERIFY2(!InstallQtTranslations(*qApp).isEmpty(), "qtbase_zh_CN.qm not found (qt6-translations-l10n)");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QString("确定"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("取消"));
    // The drop-down calendar of every date field names months and weekdays in Chinese too.
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 24));
    auto* month = calendar.findChild<QToolButton*>("qt_calendar_monthbutton");
    QVERIFY(month);
    // Month and weekday names come from the widget's locale and not from the translation file, so
    // the locale has to be Chinese as well.
    QCOMPARE(month->text(), QString("十二月"));
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QString("周一"));
}

void tst_HostWindow::gridColoursComeFromTheSettings()
{
    const GridColours c = GridColours::FromSettings(
        TkvIniFile::FromBytes("[GridColors]\nUnverifiedColor=#c00000\nRowColor=no colour\n"));
    // In #c00000 red is C0 and green and blue are 0. With red in the lowest byte that gives
    // 0x000000C0; a value kept in the written order would be 0x00C00000.
    QCOMPARE(c.unverified, quint32(0x000000C0)); // stored as 0x00BBGGRR
    QCOMPARE(c.row, GridColours().row);           // unreadable: the default stays
    QCOMPARE(c.selected, GridColours().selected);
}

void tst_HostWindow::accountDateStepIsChecked_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("days");
    // The day before a leap day: a step of 2 passes 29 February and lands on 1 March 2024.
    const QDate d(2024, 2, 28);
    QTest::newRow("step 2") << QByteArray("[SysInfo]\nAccountDateStep=2\n") << d << 2;
    // -3660 is still accepted, while 3661 in the next row is one day too far and counts as no
    // step.
    QTest::newRow("ten years back") << QByteArray("[SysInfo]\nAccountDateStep=-3660\n") << d << -3660;
    QTest::newRow("beyond ten years") << QByteArray("[SysInfo]\nAccountDateStep=3661\n") << d << 0;
    // Read as a number this is 20240105 days, far outside the range, so the date stays today's.
    QTest::newRow("a date typed") << QByteArray("[SysInfo]\nAccountDateStep=20240105\n") << d << 0;
    // A fraction is refused as a whole, not cut down to 2.
    QTest::newRow("a fraction") << QByteArray("[SysInfo]\nAccountDateStep=2.5\n") << d << 0;
    QTest::newRow("no key") << QByteArray("[SysInfo]\n") << d << 0;
    // Three days on would be 2 January 10000. The step is dropped entirely instead of stopping at
    // 31 December 9999.
    QTest::newRow("past the last date") << QByteArray("[SysInfo]\nAccountDateStep=3\n") << QDate(9999, 12, 30) << 0;
}

// The host's lists start on the same day as the plug-in's: one rule for a mistyped step.
void tst_HostWindow::accountDateStepIsChecked()
{
    QFETCH(QByteArray, ini);
    QFETCH(QDate, today);
    QFETCH(int, days);
    const QString path = HostExeIniPath();
    // The test writes to the path the host really reads and deletes the file afterwards, so it
    // must not start when one already exists. This check has to precede the guard below, which
    // would remove that file.
    QVERIFY(!QFile::exists(path));
    // Deletes the file on every way out, including the early return of a failed check. It is
    // declared before the QFile, so the file is closed first.
    struct Remove {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{path};
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(ini);
    // Closing flushes the text to disk, so AccountDate finds the complete content when it reads
    // the file.
    f.close();
    // Refused steps have 0 days in the table, so for them the expected date is today itself.
    QCOMPARE(AccountDate(today), today.addDays(days));
}

KV_TEST_MAIN(tst_HostWindow)
#include "tst_hostwindow.moc"

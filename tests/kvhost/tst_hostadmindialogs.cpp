// The host's password and administration dialogs, driven by keys and clicks: where the focus
// and the texts go, and what reached the database.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include "AdministrationDialog.h"
#include "ChangePasswordDialog.h"
#include "HostFixture.h"
#include "HostMainWindow.h"
#include "InterestSettings.h"
#include "Keys.h"
#include "LoginDialog.h"
#include "ModalDriver.h"
#include "MsgBoxResponder.h"
#include "OperatorAdministration.h"
#include "OperatorDialog.h"
#include "PasswordHash.h"
#include "PluginModule.h"
#include "TestMain.h"

namespace {

const int kAdmin = 9, kMaker = 1;

void addAdministrator(HostFixture& f)
{
    static const QString hash = PasswordHash::Hash("admin-pass-9");
    f.Service().Database().Run("INSERT INTO operators (l_id, vc_name, vc_hash, l_admin) VALUES (9, '管理员', ?, 1)", {hash});
}

template <typename T>
T* child(QWidget* parent, const char* name)
{
    T* w = parent->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no %s", name);
    return w;
}

// Clicks a cell of a table and toggles its check box with the space bar, as an operator does.
void toggleCell(QTableWidget* table, int row, int column)
{
    const QRect cell = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(table->viewport(), Qt::Key_Space);
}

// Chinese text arrives from the input method as committed text, not as key presses.
void commitText(const QString& text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(QApplication::focusWidget(), &event);
}

// A dialog run by ModalDriver takes the keyboard once its window is the active one and the
// focus is inside it; on a busy machine the window system's activation can come late, after
// the click that opened it, so both are waited for.
bool holdsFocus(QWidget* dialog)
{
    return QTest::qWaitFor([&] {
        QWidget* focus = QApplication::focusWidget();
        return QApplication::activeWindow() == dialog->window() && focus &&
               (focus == dialog || dialog->isAncestorOf(focus));
    }, 5000);
}

// The administration dialog shown and active: a click into it cannot make its activation
// arrive later, over a sub-dialog the click opened.
bool shownActive(QWidget* dialog)
{
    dialog->show();
    return QTest::qWaitForWindowActive(dialog) && holdsFocus(dialog);
}

int rowOf(QTableWidget* table, int id)
{
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->text() == QString::number(id))
            return r;
    return -1;
}

void clickRow(QTableWidget* table, int row)
{
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 1)).center());
}

} // namespace

class tst_HostAdminDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void changePasswordByKeys();
    void wrongOldPasswordReturnsToIt();
    void rightsByClicks();
    void operatorsByClicks();
    void verificationModeByKeys();
    void refusalIsShown();
    void menuEntries();
    void resetPasswordIsReplacedAtLogIn();
};

void tst_HostAdminDialogs::changePasswordByKeys()
{
    HostFixture f(2);
    f.Service().SetCurrentUser(kMaker);
    ChangePasswordDialog d(f.Service());
    QVERIFY(shownActive(&d));
    auto* old = child<QLineEdit>(&d, "edtOldPassword");
    auto* fresh = child<QLineEdit>(&d, "edtNewPassword");
    auto* confirm = child<QLineEdit>(&d, "edtConfirm");
    QCOMPARE(QApplication::focusWidget(), old);
    QVERIFY(child<QLabel>(&d, "lblOperator")->text().contains("1 制单员"));
    TypeText("secret-1");
    PressKey(Qt::Key_Tab);
    TypeText("changed-pw-1");
    PressKey(Qt::Key_Tab);
    TypeText("changed-pw-2");
    PressKey(Qt::Key_Return);
    // Two different new passwords: the dialog stays, the confirmation is selected for retyping.
    QVERIFY(d.isVisible());
    QCOMPARE(child<QLabel>(&d, "lblMessage")->text(), QString("两次输入的新密码不一致，请重新输入"));
    QCOMPARE(QApplication::focusWidget(), confirm);
    QCOMPARE(confirm->selectedText(), QString("changed-pw-2"));
    TypeText("changed-pw-1");
    QCOMPARE(fresh->text(), confirm->text());
    PressKey(Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(!d.isVisible());
    QVERIFY(f.Service().LogIn(kMaker, "changed-pw-1"));
    QVERIFY(!f.Service().LogIn(kMaker, "secret-1"));
}

void tst_HostAdminDialogs::wrongOldPasswordReturnsToIt()
{
    HostFixture f(2);
    f.Service().SetCurrentUser(kMaker);
    ChangePasswordDialog d(f.Service());
    QVERIFY(shownActive(&d));
    TypeText("not-mine");
    PressKey(Qt::Key_Tab);
    TypeText("changed-pw-1");
    PressKey(Qt::Key_Tab);
    TypeText("changed-pw-1");
    QTest::mouseClick(child<QDialogButtonBox>(&d, "buttons")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(child<QLabel>(&d, "lblMessage")->text().contains("原密码不正确"));
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&d, "edtOldPassword"));
    // A new password that breaks the rules goes back to the new password.
    TypeText("secret-1");
    PressKey(Qt::Key_Tab);
    TypeText("short");
    PressKey(Qt::Key_Tab);
    TypeText("short");
    PressKey(Qt::Key_Return);
    QVERIFY(child<QLabel>(&d, "lblMessage")->text().contains("至少需要 8 个字符"));
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&d, "edtNewPassword"));
    QTest::mouseClick(child<QDialogButtonBox>(&d, "buttons")->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(f.Service().LogIn(kMaker, "secret-1"));
}

void tst_HostAdminDialogs::rightsByClicks()
{
    HostFixture f(2);
    addAdministrator(f);
    f.Service().SetCurrentUser(kAdmin);
    AdministrationDialog d(f.Service());
    QVERIFY(shownActive(&d));
    auto* operators = child<QTableWidget>(&d, "twOperators");
    auto* rights = child<QTableWidget>(&d, "twRights");
    // His own rights are not his to edit.
    QCOMPARE(d.SelectedOperator(), kAdmin);
    QVERIFY(!child<QPushButton>(&d, "btnSaveRights")->isEnabled());
    QVERIFY(child<QLabel>(&d, "lblRightsHint")->text().contains("另一位系统管理员"));

    clickRow(operators, rowOf(operators, kMaker));
    QCOMPARE(d.SelectedOperator(), kMaker);
    QCOMPARE(rights->rowCount(), 2);
    QCOMPARE(rights->item(1, 0)->text(), QString("6 基金六号"));
    QCOMPARE(rights->item(1, 1)->checkState(), Qt::Unchecked);
    // Verify on book 6 makes it visible too; maintain on book 5 taken away.
    toggleCell(rights, 1, 4);
    QCOMPARE(rights->item(1, 4)->checkState(), Qt::Checked);
    QCOMPARE(rights->item(1, 1)->checkState(), Qt::Checked);
    toggleCell(rights, 0, 2);
    QCOMPARE(rights->item(0, 2)->checkState(), Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(&d, "btnSaveRights"), Qt::LeftButton);
    QCOMPARE(f.Service().Operators().BookGrant(kMaker, 6), 4);
    QCOMPARE(f.Service().Operators().BookGrant(kMaker, 5), 2);
    QCOMPARE(child<QLabel>(&d, "lblStatus")->text(), QString("已保存 2 个账套的权限"));
    // Unticking "visible" clears the bits and removes the entry.
    toggleCell(rights, 1, 1);
    QCOMPARE(rights->item(1, 4)->checkState(), Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(&d, "btnSaveRights"), Qt::LeftButton);
    QCOMPARE(f.Service().Operators().BookGrant(kMaker, 6), -1);
    QCOMPARE(f.Service().Database().Scalar("SELECT COUNT(*) FROM history WHERE vc_method = 'Admin_SetBookGrant'").toInt(), 3);
}

void tst_HostAdminDialogs::operatorsByClicks()
{
    HostFixture f(2);
    addAdministrator(f);
    f.Service().SetCurrentUser(kAdmin);
    AdministrationDialog d(f.Service());
    QVERIFY(shownActive(&d));
    auto* operators = child<QTableWidget>(&d, "twOperators");
    auto* toggle = child<QPushButton>(&d, "btnToggleActive");
    QVERIFY(!toggle->isEnabled()); // himself
    QVERIFY(!child<QPushButton>(&d, "btnResetPassword")->isEnabled());

    clickRow(operators, rowOf(operators, kMaker));
    QCOMPARE(toggle->text(), QString("停用(&D)"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!f.Service().Operators().Exists(kMaker));
    QCOMPARE(d.SelectedOperator(), kMaker);
    QCOMPARE(operators->item(rowOf(operators, kMaker), 2)->text(), QString("已停用"));
    QCOMPARE(toggle->text(), QString("启用(&E)"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(f.Service().Operators().Exists(kMaker));

    // A new operator: name, password twice, administrator flag, typed into the sub-dialog.
    ModalDriver add([](QWidget* dialog) {
        QVERIFY(holdsFocus(dialog));
        QTRY_COMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>("edtName"));
        commitText("新复核员");
        PressKey(Qt::Key_Tab);
        TypeText("checker-pw-1");
        PressKey(Qt::Key_Tab);
        TypeText("checker-pw-1");
        PressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QCheckBox*>("chkAdministrator"));
        PressKey(Qt::Key_Return);
    });
    QTest::mouseClick(child<QPushButton>(&d, "btnAdd"), Qt::LeftButton);
    QVERIFY(add.Acted());
    QVERIFY2(add.Closed(), "the new-operator dialog stayed open");
    QCOMPARE(d.SelectedOperator(), 10);
    QVERIFY(child<QLabel>(&d, "lblStatus")->text().contains("已新增操作员 10"));
    QVERIFY(f.Service().LogIn(10, "checker-pw-1"));
    QVERIFY(!f.Service().Operators().IsAdministrator(10));

    // A reset with a weak password stays open with the reason; then a good one goes through.
    f.Service().SetCurrentUser(kAdmin);
    // Back in the administration dialog before the next click, so that its activation cannot
    // land over the sub-dialog that click opens.
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    ModalDriver reset([](QWidget* dialog) {
        QVERIFY(holdsFocus(dialog));
        auto* message = dialog->findChild<QLabel*>("lblMessage");
        QVERIFY(!dialog->findChild<QLineEdit*>("edtName")->isVisible());
        TypeText("weak");
        PressKey(Qt::Key_Tab);
        TypeText("weak");
        PressKey(Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(message->text().contains("至少需要 8 个字符"));
        QCOMPARE(QApplication::focusWidget(), dialog->findChild<QLineEdit*>("edtPassword"));
        TypeText("strong-pw-10");
        PressKey(Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        TypeText("strong-pw-10");
        PressKey(Qt::Key_Return);
    });
    QTest::mouseClick(child<QPushButton>(&d, "btnResetPassword"), Qt::LeftButton);
    QVERIFY(reset.Acted());
    QVERIFY2(reset.Closed(), "the reset dialog stayed open");
    QCOMPARE(child<QLabel>(&d, "lblStatus")->text(), QString("操作员 10 的密码已重置，他下次登录时须设定新密码"));
    QVERIFY(!f.Service().LogIn(10, "strong-pw-10"));
    QCOMPARE(f.Service().LastFailure(), HostService::Failure::PasswordChange);
    QVERIFY2(NoTopLevelLeft() || VisibleTopLevels() == QStringList{"AdministrationDialog 'AdministrationDialog'"},
             qPrintable(VisibleTopLevels().join(", ")));
}

void tst_HostAdminDialogs::verificationModeByKeys()
{
    HostFixture f(2);
    addAdministrator(f);
    f.Service().SetCurrentUser(kAdmin);
    AdministrationDialog d(f.Service());
    QVERIFY(shownActive(&d));
    auto* mode = child<QComboBox>(&d, "cbbVerifyMode");
    QCOMPARE(mode->currentData().toInt(), 2);
    mode->setFocus();
    PressKey(Qt::Key_Down);
    QCOMPARE(mode->currentData().toInt(), 3);
    QTest::mouseClick(child<QPushButton>(&d, "btnApplyMode"), Qt::LeftButton);
    QCOMPARE(f.Service().Settings().VerifyMode(), 3);
    QCOMPARE(child<QLabel>(&d, "lblStatus")->text(), QString("复核方式已设为 3"));

    // A stored value the service does not know shows no mode until one is chosen.
    f.Service().Database().Run("UPDATE sys_params SET vc_value = '２'");
    AdministrationDialog again(f.Service());
    QCOMPARE(child<QComboBox>(&again, "cbbVerifyMode")->currentIndex(), -1);
    QVERIFY(child<QLabel>(&again, "lblStatus")->text().contains("“２”无效"));
}

void tst_HostAdminDialogs::refusalIsShown()
{
    // The administrator lost his flag while the dialog was open: the service refuses, the
    // dialog says so and nothing changes.
    HostFixture f(2);
    addAdministrator(f);
    f.Service().SetCurrentUser(kAdmin);
    AdministrationDialog d(f.Service());
    QVERIFY(shownActive(&d));
    auto* operators = child<QTableWidget>(&d, "twOperators");
    clickRow(operators, rowOf(operators, kMaker));
    f.Service().Database().Run("UPDATE operators SET l_admin = 0 WHERE l_id = 9");
    MsgBoxResponder boxes;
    boxes.Answer(IDOK);
    QTest::mouseClick(child<QPushButton>(&d, "btnToggleActive"), Qt::LeftButton);
    QCOMPARE(boxes.Count(), 1);
    QCOMPARE(boxes.Last().text, QString("只有系统管理员才能管理操作员、权限和复核方式"));
    QCOMPARE(boxes.Last().caption, QString("系统管理"));
    QVERIFY(f.Service().Operators().Exists(kMaker));
    // And a non-administrator never gets the dialog.
    boxes.Answer(IDOK);
    AdministrationDialog::Run(f.Service(), nullptr);
    QCOMPARE(boxes.Count(), 2);
    QVERIFY(NoTopLevelLeft() || VisibleTopLevels() == QStringList{"AdministrationDialog 'AdministrationDialog'"});
}

void tst_HostAdminDialogs::menuEntries()
{
    HostFixture f(2);
    addAdministrator(f);
    PluginModule plugin("libkvNoSuchModule.so");
    for (int user : {kAdmin, kMaker}) {
        f.Service().SetCurrentUser(user);
        HostMainWindow window(f.Service(), plugin);
        auto* password = window.findChild<QAction*>("actChangePassword");
        auto* administration = window.findChild<QAction*>("actAdministration");
        QVERIFY(password && administration);
        QVERIFY(password->isEnabled());
        QCOMPARE(administration->isEnabled(), user == kAdmin);
        // 系统 → 修改密码 opens the dialog for the logged-in operator.
        ModalDriver cancel([](QWidget* dialog) {
            QVERIFY(dialog->inherits("ChangePasswordDialog"));
            QVERIFY(holdsFocus(dialog));
            PressKey(Qt::Key_Escape);
        });
        password->trigger();
        QVERIFY(cancel.Acted());
        QVERIFY(cancel.Closed());
    }
}

void tst_HostAdminDialogs::resetPasswordIsReplacedAtLogIn()
{
    // An administrator reset the maker's password: the log-in dialog takes it once, then asks
    // for his own twice and logs him in with that.
    HostFixture f(2);
    addAdministrator(f);
    f.Service().Administration().ResetPassword(kAdmin, kMaker, "given-pass-1");
    LoginDialog d(f.Service());
    d.SelectOperator(kMaker);
    QVERIFY(shownActive(&d));
    auto* message = child<QLabel>(&d, "lblMessage");
    auto* fresh = child<QLineEdit>(&d, "edtNewPassword");
    auto* confirm = child<QLineEdit>(&d, "edtConfirm");
    QVERIFY(!fresh->isVisible() && !confirm->isVisible());
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(&d, "edtPassword"));
    TypeText("given-pass-1");
    PressKey(Qt::Key_Return);
    QVERIFY(d.isVisible());
    QCOMPARE(f.Service().CurrentUserID(), 0);
    QCOMPARE(message->text(), QString("您的密码已由系统管理员重置，须先设定自己的新密码才能登录：请输入两次新密码"));
    QVERIFY(fresh->isVisible() && confirm->isVisible());
    QVERIFY(!child<QComboBox>(&d, "cbOperator")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), fresh);
    // The given password again is no password of his own.
    TypeText("given-pass-1");
    PressKey(Qt::Key_Tab);
    TypeText("given-pass-1");
    PressKey(Qt::Key_Return);
    QVERIFY(d.isVisible());
    QCOMPARE(message->text(), QString("新密码不能与原密码相同"));
    QCOMPARE(QApplication::focusWidget(), fresh);
    TypeText("my-own-pass-1");
    PressKey(Qt::Key_Tab);
    TypeText("my-own-pass-2");
    PressKey(Qt::Key_Return);
    QCOMPARE(message->text(), QString("两次输入的新密码不一致，请重新输入"));
    QCOMPARE(QApplication::focusWidget(), confirm);
    TypeText("my-own-pass-1");
    PressKey(Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(f.Service().CurrentUserID(), kMaker);
    QVERIFY(f.Service().LogIn(kMaker, "my-own-pass-1"));
    QVERIFY(!f.Service().LogIn(kMaker, "given-pass-1"));
}

KV_TEST_MAIN(tst_HostAdminDialogs)
#include "tst_hostadmindialogs.moc"

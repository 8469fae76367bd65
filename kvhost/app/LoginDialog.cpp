/*
 * Logs an operator in through HostService and closes with accept only when LogIn succeeds. The OK
 * button leads to tryLogIn, which reads the service's LastFailure after a refusal and either shows
 * a message or switches the dialog to asking for a new password. From then on m_changing sends OK
 * to changeAndLogIn, which changes the password and logs in with the new one. The old password
 * stays in its disabled field as the input for that change.
 */
#include "LoginDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BusinessError.h"
#include "HostService.h"
#include "OperatorAdministration.h"
#include "OperatorDirectory.h"

LoginDialog::LoginDialog(HostService& service, QWidget* parent) : QDialog(parent), m_service(service)
{
    setObjectName("LoginDialog");
    setWindowTitle("操作员登录");
    auto* form = m_form = new QFormLayout;
    cbOperator = new QComboBox(this);
    cbOperator->setObjectName("cbOperator");
    // The number is stored as item data and OperatorID reads it from there, so the visible text
    // can change freely.
    for (const OperatorInfo& o : service.Operators().Operators())
        cbOperator->addItem(QString("%1 %2").arg(o.id).arg(o.name), o.id);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtNewPassword = new QLineEdit(this);
    edtNewPassword->setObjectName("edtNewPassword");
    edtNewPassword->setEchoMode(QLineEdit::Password);
    edtConfirm = new QLineEdit(this);
    edtConfirm->setObjectName("edtConfirm");
    edtConfirm->setEchoMode(QLineEdit::Password);
    form->addRow("操作员", cbOperator);
    form->addRow("密码", edtPassword);
    form->addRow("新密码", edtNewPassword);
    form->addRow("确认新密码", edtConfirm);
    // Hiding the rows through the form layout hides their labels too; askForNewPassword brings
    // them back.
    form->setRowVisible(edtNewPassword, false);
    form->setRowVisible(edtConfirm, false);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setStyleSheet("color: #c00000");
    lblMessage->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("登录");
    buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    // OK is tied to tryLogIn and not to accept, otherwise the dialog would close without a check.
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblMessage);
    layout->addWidget(buttons);
    edtPassword->setFocus();
}

// With an empty list the item data is invalid and the result is 0.
int LoginDialog::OperatorID() const { return cbOperator->currentData().toInt(); }

// findData gives -1 for an unknown number, and the present choice then stays.
void LoginDialog::SelectOperator(int operatorId)
{
    const int index = cbOperator->findData(operatorId);
    if (index >= 0)
        cbOperator->setCurrentIndex(index);
}

// LastFailure belongs to the latest LogIn, so it is read right after that call. The service's own
// text is shown for database failures and for waits, which are recognised by the words 秒后再试; other
// refusals get one fixed message.
void LoginDialog::tryLogIn()
{
    if (cbOperator->count() == 0) {
        lblMessage->setText("数据库中没有操作员");
        return;
    }
    if (m_changing) {
        changeAndLogIn();
        return;
    }
    QString why;
    if (m_service.LogIn(OperatorID(), edtPassword->text(), &why)) {
        accept();
        return;
    }
    if (m_service.LastFailure() == HostService::Failure::PasswordChange) {
        askForNewPassword();
        return;
    }
    // After repeated failures the service says how long the next try waits; a database that
    // cannot be reached is named as such, so that nobody retypes a right password.
    if (m_service.LastFailure() == HostService::Failure::Database) {
        lblMessage->setText(why);
        // A database reason can be long; the minimum width keeps the wrapped label from growing
        // tall and narrow.
        lblMessage->setMinimumWidth(420);
        adjustSize();
    } else
        lblMessage->setText(why.contains("秒后再试") ? why : QString("密码错误，请重新输入"));
    edtPassword->selectAll();
    edtPassword->setFocus();
}

// Entered when the service reports PasswordChange. The dialog does not leave this state again
// before it closes.
void LoginDialog::askForNewPassword()
{
    // The password just checked stays as the old one; the operator may not switch to another
    // operator half way.
    m_changing = true;
    cbOperator->setEnabled(false);
    edtPassword->setEnabled(false);
    m_form->setRowVisible(edtNewPassword, true);
    m_form->setRowVisible(edtConfirm, true);
    lblMessage->setText(HostService::PasswordChangeText() + "：请输入两次新密码");
    adjustSize();
    edtNewPassword->setFocus();
}

void LoginDialog::changeAndLogIn()
{
    // Compared here because the service receives the new password only once and could not notice a
    // typing slip.
    if (edtNewPassword->text() != edtConfirm->text()) {
        lblMessage->setText("两次输入的新密码不一致，请重新输入");
        edtConfirm->selectAll();
        edtConfirm->setFocus();
        return;
    }
    try {
        m_service.Administration().ChangeOwnPassword(OperatorID(), edtPassword->text(), edtNewPassword->text());
    } catch (const BusinessError& e) {
        // A rule of the new password, or the database: the new password is typed again.
        lblMessage->setText(e.Message());
        // Clearing the confirmation forces it to be typed again, so it cannot match by chance an
        // entry that was refused.
        edtConfirm->clear();
        edtNewPassword->selectAll();
        edtNewPassword->setFocus();
        return;
    }
    QString why;
    // Changing the password does not count as logging in here, so a normal LogIn with the new one
    // follows.
    if (m_service.LogIn(OperatorID(), edtNewPassword->text(), &why)) {
        accept();
        return;
    }
    lblMessage->setText(why);
}

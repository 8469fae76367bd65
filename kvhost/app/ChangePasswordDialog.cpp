/*
 * Collects the old and new password and passes them to the service, closing only once the service
 * has accepted them. OK leads to tryChange instead of straight to accept, so a refusal shows its
 * reason in the window and the operator can correct the field concerned.
 */
#include "ChangePasswordDialog.h"

#include <QPushButton>

#include "BusinessError.h"
#include "HostService.h"
#include "OperatorAdministration.h"
#include "OperatorDirectory.h"
#include "ui_ChangePasswordDialog.h"

ChangePasswordDialog::ChangePasswordDialog(HostService& service, QWidget* parent)
    : QDialog(parent), m_service(service), ui(std::make_unique<Ui::ChangePasswordDialog>())
{
    ui->setupUi(this);
    ui->buttons->button(QDialogButtonBox::Ok)->setText("确定");
    ui->buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    // The bare number stays when the operator list has no entry with this id.
    QString who = QString::number(service.CurrentUserID());
    for (const OperatorInfo& o : service.Operators().Operators())
        if (o.id == service.CurrentUserID())
            who = QString("%1 %2").arg(o.id).arg(o.name);
    ui->lblOperator->setText(QString("操作员：%1").arg(who));
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::tryChange);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->edtOldPassword->setFocus();
}

// Placed here since the Ui class is complete only in this source file.
ChangePasswordDialog::~ChangePasswordDialog() = default;

bool ChangePasswordDialog::Run(HostService& service, QWidget* parent)
{
    ChangePasswordDialog dialog(service, parent);
    return dialog.exec() == QDialog::Accepted;
}

void ChangePasswordDialog::refuse(const QString& why, QLineEdit* field)
{
    ui->lblMessage->setText(why);
    // Selecting the text lets the next keystroke replace the refused entry.
    field->selectAll();
    field->setFocus();
}

void ChangePasswordDialog::tryChange()
{
    // Compared before the service is called, so a typing slip here never counts as an attempt with
    // the old password.
    if (ui->edtNewPassword->text() != ui->edtConfirm->text()) {
        refuse("两次输入的新密码不一致，请重新输入", ui->edtConfirm);
        return;
    }
    try {
        m_service.Administration().ChangeOwnPassword(m_service.CurrentUserID(), ui->edtOldPassword->text(),
                                                     ui->edtNewPassword->text());
    } catch (const BusinessError& e) {
        // A wrong old password (or the wait after failures) belongs to the first field, every
        // other reason to the new password.
        const bool old = e.Message().contains("原密码不正确") || e.Message().contains("秒后再试");
        // The choice rests on the wording of the service's messages; if those texts change, the
        // focus goes to the new password instead.
        refuse(e.Message(), old ? ui->edtOldPassword : ui->edtNewPassword);
        return;
    }
    accept();
}

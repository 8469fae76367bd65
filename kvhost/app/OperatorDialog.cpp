/*
 * Runs one form in two modes, chosen by the number given at construction: above 0 it resets that
 * operator's password, otherwise it adds a new operator. tryAccept compares the two passwords,
 * calls OperatorAdministration in the current user's name and closes only if no BusinessError
 * comes back. A refusal is shown in the form, with the focus on the field it seems to concern.
 */
#include "OperatorDialog.h"

#include <QPushButton>

#include "BusinessError.h"
#include "HostService.h"
#include "OperatorAdministration.h"
#include "ui_OperatorDialog.h"

OperatorDialog::OperatorDialog(HostService& service, int resetFor, const QString& resetName, QWidget* parent)
    : QDialog(parent), m_service(service), m_resetFor(resetFor), ui(std::make_unique<Ui::OperatorDialog>())
{
    ui->setupUi(this);
    ui->buttons->button(QDialogButtonBox::Ok)->setText("确定");
    ui->buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    if (resetFor > 0) {
        setWindowTitle(QString("重置密码 - %1 %2").arg(resetFor).arg(resetName));
        // The casts give the list a single element type, which the loop needs to deduce it from
        // different widget classes.
        for (QWidget* w : {static_cast<QWidget*>(ui->lblId), static_cast<QWidget*>(ui->spnId),
                           static_cast<QWidget*>(ui->lblName), static_cast<QWidget*>(ui->edtName),
                           static_cast<QWidget*>(ui->chkAdministrator)})
            w->hide();
        ui->lblPassword->setText("新密码(&P)");
        ui->edtPassword->setFocus();
    } else {
        ui->edtName->setFocus();
    }
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &OperatorDialog::tryAccept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
OperatorDialog::~OperatorDialog() = default;

void OperatorDialog::refuse(const QString& why, QLineEdit* field)
{
    ui->lblMessage->setText(why);
    field->selectAll();
    field->setFocus();
}

void OperatorDialog::tryAccept()
{
    if (ui->edtPassword->text() != ui->edtConfirm->text()) {
        refuse("两次输入的密码不一致，请重新输入", ui->edtConfirm);
        return;
    }
    OperatorAdministration& admin = m_service.Administration();
    const int me = m_service.CurrentUserID();
    try {
        if (m_resetFor > 0) {
            admin.ResetPassword(me, m_resetFor, ui->edtPassword->text());
            // Set only after the service call returned, so OperatorID stays 0 when nothing was
            // changed.
            m_id = m_resetFor;
        } else {
            m_id = admin.AddOperator(me, ui->spnId->value(), ui->edtName->text(), ui->edtPassword->text(),
                                     ui->chkAdministrator->isChecked());
        }
    } catch (const BusinessError& e) {
        // The field is picked by words in the message. One with 编号 but not 密码 goes to the number,
        // one with 名称 but not 密码 to the name, and the rest to the password. If both 编号 and 名称
        // occur, the number wins.
        const bool aboutName = e.Message().contains("名称") && !e.Message().contains("密码");
        const bool aboutId = e.Message().contains("编号") && !e.Message().contains("密码");
        if (aboutId) {
            // Handled apart from refuse, which takes a QLineEdit, while the number is entered in a
            // spin box.
            ui->lblMessage->setText(e.Message());
            ui->spnId->selectAll();
            ui->spnId->setFocus();
        } else {
            refuse(e.Message(), aboutName ? ui->edtName : ui->edtPassword);
        }
        return;
    }
    accept();
}

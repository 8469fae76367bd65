#include "LoginDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "HostService.h"
#include "OperatorDirectory.h"

LoginDialog::LoginDialog(HostService& service, QWidget* parent) : QDialog(parent), m_service(service)
{
    setObjectName("LoginDialog");
    setWindowTitle("操作员登录");
    auto* form = new QFormLayout;
    cbOperator = new QComboBox(this);
    cbOperator->setObjectName("cbOperator");
    for (const OperatorInfo& o : service.Operators().Operators())
        cbOperator->addItem(QString("%1 %2").arg(o.id).arg(o.name), o.id);
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow("操作员", cbOperator);
    form->addRow("密码", edtPassword);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setStyleSheet("color: #c00000");
    lblMessage->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("登录");
    buttons->button(QDialogButtonBox::Cancel)->setText("取消");
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::tryLogIn);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblMessage);
    layout->addWidget(buttons);
    edtPassword->setFocus();
}

int LoginDialog::OperatorID() const { return cbOperator->currentData().toInt(); }

void LoginDialog::SelectOperator(int operatorId)
{
    const int index = cbOperator->findData(operatorId);
    if (index >= 0)
        cbOperator->setCurrentIndex(index);
}

void LoginDialog::tryLogIn()
{
    if (cbOperator->count() == 0) {
        lblMessage->setText("数据库中没有操作员");
        return;
    }
    QString why;
    if (m_service.LogIn(OperatorID(), edtPassword->text(), &why)) {
        accept();
        return;
    }
    // After repeated failures the service says how long the next try waits; a database that
    // cannot be reached is named as such, so that nobody retypes a right password.
    if (m_service.LastFailure() == HostService::Failure::Database) {
        lblMessage->setText(why);
        lblMessage->setMinimumWidth(420);
        adjustSize();
    } else
        lblMessage->setText(why.contains("秒后再试") ? why : QString("密码错误，请重新输入"));
    edtPassword->selectAll();
    edtPassword->setFocus();
}

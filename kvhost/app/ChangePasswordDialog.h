#pragma once
// 系统 → 修改密码: the logged-in operator types his password and the new one twice. The
// service checks the old password like a log-in and the new one against the password rules;
// the dialog stays open with the reason until it goes through or he cancels.

#include <QDialog>
#include <memory>

class HostService;
namespace Ui {
class ChangePasswordDialog;
}

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(HostService& service, QWidget* parent = nullptr);
    ~ChangePasswordDialog() override;

    // Shows the dialog for the current operator; true when his password was changed.
    static bool Run(HostService& service, QWidget* parent);

private:
    void tryChange();
    void refuse(const QString& why, class QLineEdit* field);

    HostService& m_service;
    std::unique_ptr<Ui::ChangePasswordDialog> ui;
};

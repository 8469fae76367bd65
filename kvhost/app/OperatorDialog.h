#pragma once
// The administrator's dialog for a new operator (number, name, password twice, administrator
// flag) or for a new password of an existing one (password twice only). The service decides;
// the dialog stays open with its reason until the change goes through or is cancelled.

#include <QDialog>
#include <memory>

class HostService;
class QLineEdit;
namespace Ui {
class OperatorDialog;
}

class OperatorDialog : public QDialog {
    Q_OBJECT
public:
    // resetFor 0: a new operator; otherwise the operator whose password is reset.
    OperatorDialog(HostService& service, int resetFor, const QString& resetName, QWidget* parent = nullptr);
    ~OperatorDialog() override;
    int OperatorID() const { return m_id; } // the new operator's number once accepted

private:
    void tryAccept();
    void refuse(const QString& why, QLineEdit* field);

    HostService& m_service;
    int m_resetFor;
    int m_id = 0;
    std::unique_ptr<Ui::OperatorDialog> ui;
};

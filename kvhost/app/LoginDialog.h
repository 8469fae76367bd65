#pragma once
// Operator log-in: choose the operator, type the password; the dialog stays open until the
// password matches or the operator cancels.

#include <QDialog>

class HostService;
class QComboBox;
class QLabel;
class QLineEdit;

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(HostService& service, QWidget* parent = nullptr);
    int OperatorID() const;
    // Chooses the operator when he is in the list; the password is still asked.
    void SelectOperator(int operatorId);

private:
    void tryLogIn();

    HostService& m_service;
    QComboBox* cbOperator;
    QLineEdit* edtPassword;
    QLabel* lblMessage;
};

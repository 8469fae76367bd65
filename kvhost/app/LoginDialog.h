#pragma once
// Operator log-in: choose the operator, type the password; the dialog stays open until the
// password matches or the operator cancels. After an administrator reset the password, the
// dialog asks for a new one twice and logs in with it.

#include <QDialog>

class HostService;
class QComboBox;
class QFormLayout;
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
    void askForNewPassword();
    void changeAndLogIn();

    HostService& m_service;
    QComboBox* cbOperator;
    QLineEdit* edtPassword;
    QLineEdit* edtNewPassword;
    QLineEdit* edtConfirm;
    QFormLayout* m_form;
    QLabel* lblMessage;
    bool m_changing = false;
};

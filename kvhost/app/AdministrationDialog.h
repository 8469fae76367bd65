#pragma once
// 系统 → 系统管理, for administrators: the operators with their state, administrator flag
// and failed log-ins in a row; adding, disabling and enabling them, resetting a password and
// giving or taking the administrator flag; the rights bits of the chosen operator per book;
// the verification mode. Every change goes through the service, which checks the caller and
// writes the history; a refusal is shown and the lists are read again.

#include <QDialog>
#include <QList>
#include <memory>

#include "OperatorAdministration.h"

class HostService;
namespace Ui {
class AdministrationDialog;
}

class AdministrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit AdministrationDialog(HostService& service, QWidget* parent = nullptr);
    ~AdministrationDialog() override;

    // Shows the dialog when the current operator is an administrator; says why not otherwise.
    static void Run(HostService& service, QWidget* parent);

    int SelectedOperator() const;
    void SelectOperator(int id);

private:
    void loadOperators(int select);
    void loadRights();
    void loadMode();
    void updateButtons();
    void onRightChanged(class QTableWidgetItem* item);
    void addOperator();
    void toggleActive();
    void resetPassword();
    void toggleAdministrator();
    void saveRights();
    void applyMode();
    // Runs one change; false (after showing why) when the service refused it.
    template <typename Change>
    bool change(const QString& done, Change step);

    HostService& m_service;
    std::unique_ptr<Ui::AdministrationDialog> ui;
    QList<BookRights> m_rights; // as loaded for the selected operator
    bool m_filling = false;
};

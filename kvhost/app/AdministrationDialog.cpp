/*
 * Lists the operators in one table and the selected operator's grants per book in another, and
 * sends each edit to the host service. Selecting an operator reloads the rights grid and the
 * button states. Edits to the grid stay in its cells until saveRights compares them with m_rights,
 * the grants as last read. The other commands act at once, either through change(), which turns a
 * BusinessError into a message and a reload, or through an OperatorDialog. After a change the
 * tables are filled again from the service, so they show what is stored.
 */
#include "AdministrationDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

#include "BusinessError.h"
#include "HostService.h"
#include "OperatorDialog.h"
#include "OperatorDirectory.h"
#include "ReferenceData.h"
#include "kvMsgBox.h"
#include "ui_AdministrationDialog.h"

namespace {

enum OperatorColumn { colId, colName, colState, colAdmin, colFailures };
enum RightsColumn { colBook, colVisible, colMaintain, colDelete, colVerify };
// Indexed by RightsColumn, so the order must follow that enum. The zeros stand for the book and
// visible columns, which have no bit: visibility is the difference between a grant of -1 and one
// of 0 or more.
const int kBits[] = {0, 0, GrantMaintain, GrantDelete, GrantVerify};
const char* const kCaption = "系统管理";

// Leaves out the editable flag, so the cell can be selected but not typed into. The optional data
// goes under UserRole, where the code reads ids and flags back without parsing the displayed text.
QTableWidgetItem* textItem(const QString& text, const QVariant& data = QVariant())
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (data.isValid())
        item->setData(Qt::UserRole, data);
    return item;
}

// Without the enabled flag the box still shows its state but the user can't toggle it; the grid of
// the operator's own rights is shown this way.
QTableWidgetItem* checkItem(bool checked, bool enabled)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(enabled ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable : Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

// The signals are connected before the first load, so selecting a row in loadOperators already
// runs the handler below.
AdministrationDialog::AdministrationDialog(HostService& service, QWidget* parent)
    : QDialog(parent), m_service(service), ui(std::make_unique<Ui::AdministrationDialog>())
{
    ui->setupUi(this);
    ui->buttons->button(QDialogButtonBox::Close)->setText("关闭");
    // The entries carry modes 1 to 3 as their data, one more than their position; loadMode and
    // applyMode work with this data and not with the index.
    for (int i = 0; i < 3; ++i)
        ui->cbbVerifyMode->setItemData(i, i + 1);
    for (QTableWidget* t : {ui->twOperators, ui->twRights}) {
        t->verticalHeader()->hide();
        t->horizontalHeader()->setStretchLastSection(true);
    }
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->twOperators, &QTableWidget::itemSelectionChanged, this, [this] {
        loadRights();
        updateButtons();
    });
    connect(ui->twRights, &QTableWidget::itemChanged, this, &AdministrationDialog::onRightChanged);
    connect(ui->btnAdd, &QPushButton::clicked, this, &AdministrationDialog::addOperator);
    connect(ui->btnToggleActive, &QPushButton::clicked, this, &AdministrationDialog::toggleActive);
    connect(ui->btnResetPassword, &QPushButton::clicked, this, &AdministrationDialog::resetPassword);
    connect(ui->btnToggleAdmin, &QPushButton::clicked, this, &AdministrationDialog::toggleAdministrator);
    connect(ui->btnSaveRights, &QPushButton::clicked, this, &AdministrationDialog::saveRights);
    connect(ui->btnApplyMode, &QPushButton::clicked, this, &AdministrationDialog::applyMode);
    loadOperators(0);
    loadMode();
    resize(900, 480);
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
AdministrationDialog::~AdministrationDialog() = default;

void AdministrationDialog::Run(HostService& service, QWidget* parent)
{
    // Decides only whether the window opens. The changes made later pass the current user's id
    // along as well, so the service can judge each of them by itself.
    if (!service.Operators().IsAdministrator(service.CurrentUserID())) {
        kvMsgBox("只有系统管理员才能管理操作员、权限和复核方式", kCaption, MB_ICONWARNING);
        return;
    }
    AdministrationDialog dialog(service, parent);
    dialog.exec();
}

// Gives 0 when no row is current, which the callers take as "no operator". The id comes from the
// data of the first column, not from its text.
int AdministrationDialog::SelectedOperator() const
{
    const int row = ui->twOperators->currentRow();
    const QTableWidgetItem* item = row >= 0 ? ui->twOperators->item(row, colId) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// An id that isn't in the table leaves the selection as it was.
void AdministrationDialog::SelectOperator(int id)
{
    for (int row = 0; row < ui->twOperators->rowCount(); ++row)
        if (ui->twOperators->item(row, colId)->data(Qt::UserRole).toInt() == id)
            ui->twOperators->selectRow(row);
}

// Can be defined in this source file because all its callers are here too. It doesn't reload after
// a success; that is left to the caller. Exceptions other than BusinessError pass through.
template <typename Change>
bool AdministrationDialog::change(const QString& done, Change step)
{
    try {
        step();
    } catch (const BusinessError& e) {
        kvMsgBox(e.Message(), kCaption, MB_ICONWARNING);
        // The refusal may mean the table is out of date, so it is read again with the same
        // operator selected.
        loadOperators(SelectedOperator());
        return false;
    }
    ui->lblStatus->setText(done);
    return true;
}

// Passing 0 selects the logged-in operator, as the constructor does.
void AdministrationDialog::loadOperators(int select)
{
    const QList<OperatorInfo> all = m_service.Operators().AllOperators();
    ui->twOperators->setRowCount(int(all.size()));
    int row = 0;
    for (const OperatorInfo& o : all) {
        ui->twOperators->setItem(row, colId, textItem(QString::number(o.id), o.id));
        ui->twOperators->setItem(row, colName, textItem(o.name));
        // The flag itself is stored beside the word shown, since updateButtons and the toggle
        // commands need the boolean.
        ui->twOperators->setItem(row, colState, textItem(o.active ? "在用" : "已停用", o.active));
        ui->twOperators->setItem(row, colAdmin, textItem(o.administrator ? "是" : "", o.administrator));
        ui->twOperators->setItem(row, colFailures, textItem(o.failures ? QString::number(o.failures) : QString()));
        ++row;
    }
    ui->twOperators->resizeColumnsToContents();
    ui->twOperators->clearSelection();
    SelectOperator(select ? select : m_service.CurrentUserID());
    // Falls back to the first row when the wanted id wasn't found and no row is current.
    if (ui->twOperators->currentRow() < 0 && !all.isEmpty())
        ui->twOperators->selectRow(0);
    // Called directly as well, because the selection signal doesn't come when no row gets
    // selected, for example with an empty list.
    loadRights();
    updateButtons();
}

// Rebuilds the grid from the service, so ticks that weren't saved are replaced. Row n of the grid
// is entry n of m_rights, and saveRights relies on this. Without an operator, or when the service
// refuses, the grid is empty.
void AdministrationDialog::loadRights()
{
    const int id = SelectedOperator();
    m_rights.clear();
    if (id > 0) {
        try {
            m_rights = m_service.Administration().Rights(m_service.CurrentUserID(), id);
        } catch (const BusinessError& e) {
            ui->lblRightsHint->setText(e.Message());
        }
    }
    // Nobody edits his own rights: another administrator has to.
    const bool editable = id > 0 && id != m_service.CurrentUserID();
    // Keeps onRightChanged from taking the filling for edits by the user.
    m_filling = true;
    ui->twRights->setRowCount(int(m_rights.size()));
    int row = 0;
    for (const BookRights& r : m_rights) {
        ui->twRights->setItem(row, colBook, textItem(QString("%1 %2").arg(r.book).arg(r.name), r.book));
        ui->twRights->setItem(row, colVisible, checkItem(r.grant >= 0, editable));
        // The test for a positive grant must come first: an invisible book has -1, in which every
        // bit is set, so the mask alone would tick all three rights.
        for (int col : {colMaintain, colDelete, colVerify})
            ui->twRights->setItem(row, col, checkItem(r.grant > 0 && (r.grant & kBits[col]), editable));
        ++row;
    }
    m_filling = false;
    ui->twRights->resizeColumnsToContents();
    ui->btnSaveRights->setEnabled(editable);
    ui->lblRightsHint->setText(id == m_service.CurrentUserID() ? "自己的权限须由另一位系统管理员修改" : QString());
}

void AdministrationDialog::onRightChanged(QTableWidgetItem* item)
{
    // Setting a check state below emits itemChanged again before it returns; the flag stops this
    // handler from answering its own changes.
    if (m_filling)
        return;
    // A right on a book makes it visible; an invisible book holds no rights.
    m_filling = true;
    const int row = item->row();
    if (item->column() != colVisible && item->checkState() == Qt::Checked)
        ui->twRights->item(row, colVisible)->setCheckState(Qt::Checked);
    if (item->column() == colVisible && item->checkState() == Qt::Unchecked)
        for (int col : {colMaintain, colDelete, colVerify})
            ui->twRights->item(row, col)->setCheckState(Qt::Unchecked);
    m_filling = false;
    ui->lblStatus->setText("权限已修改，尚未保存");
}

void AdministrationDialog::loadMode()
{
    const QString stored = m_service.Reference().ParamValue(0, "JCSZ_SUBINTSZSFFH", "3").trimmed();
    // Text that isn't a number reads as 0, which no entry carries, so nothing is found.
    const int index = ui->cbbVerifyMode->findData(stored.toInt());
    // Only a single character counts as valid: "03" would read as 3 and find an entry, but its
    // length of 2 leaves the box without a choice.
    ui->cbbVerifyMode->setCurrentIndex(stored.size() == 1 ? index : -1);
    if (ui->cbbVerifyMode->currentIndex() < 0)
        ui->lblStatus->setText(QString("复核方式的存储值“%1”无效，请选择后应用").arg(stored));
}

void AdministrationDialog::updateButtons()
{
    const int id = SelectedOperator();
    const int row = ui->twOperators->currentRow();
    // Disabling, the administrator flag and the password reset are offered only for someone other
    // than the logged-in operator. The handlers read the current row without checking it and
    // depend on these buttons being disabled when there is none.
    const bool other = id > 0 && id != m_service.CurrentUserID();
    const bool active = row >= 0 && ui->twOperators->item(row, colState)->data(Qt::UserRole).toBool();
    const bool admin = row >= 0 && ui->twOperators->item(row, colAdmin)->data(Qt::UserRole).toBool();
    ui->btnToggleActive->setText(active ? "停用(&D)" : "启用(&E)");
    ui->btnToggleAdmin->setText(admin ? "取消管理员(&A)" : "设为管理员(&A)");
    ui->btnToggleActive->setEnabled(other);
    ui->btnToggleAdmin->setEnabled(other);
    ui->btnResetPassword->setEnabled(other); // his own he changes knowing the old one
}

void AdministrationDialog::addOperator()
{
    OperatorDialog dialog(m_service, 0, QString(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    loadOperators(dialog.OperatorID());
    ui->lblStatus->setText(QString("已新增操作员 %1，请为他勾选账套权限").arg(dialog.OperatorID()));
}

void AdministrationDialog::toggleActive()
{
    const int id = SelectedOperator();
    const bool active = ui->twOperators->item(ui->twOperators->currentRow(), colState)->data(Qt::UserRole).toBool();
    // The new state is the opposite of the one shown in the table, and the reload afterwards
    // brings the caption and the flag up to date.
    if (change(QString("操作员 %1 已%2").arg(id).arg(active ? "停用" : "启用"),
               [&] { m_service.Administration().SetActive(m_service.CurrentUserID(), id, !active); }))
        loadOperators(id);
}

void AdministrationDialog::resetPassword()
{
    const int id = SelectedOperator();
    const QString name = ui->twOperators->item(ui->twOperators->currentRow(), colName)->text();
    OperatorDialog dialog(m_service, id, name, this);
    if (dialog.exec() == QDialog::Accepted) {
        loadOperators(id);
        ui->lblStatus->setText(QString("操作员 %1 的密码已重置，他下次登录时须设定新密码").arg(id));
    }
}

void AdministrationDialog::toggleAdministrator()
{
    const int id = SelectedOperator();
    const bool admin = ui->twOperators->item(ui->twOperators->currentRow(), colAdmin)->data(Qt::UserRole).toBool();
    if (change(QString("操作员 %1 已%2系统管理员").arg(id).arg(admin ? "不再是" : "成为"),
               [&] { m_service.Administration().SetAdministrator(m_service.CurrentUserID(), id, !admin); }))
        loadOperators(id);
}

void AdministrationDialog::saveRights()
{
    const int id = SelectedOperator();
    int changed = 0;
    // Builds each row's grant from its ticks: not visible gives -1, visible alone 0, and visible
    // with maintain and verify gives GrantMaintain | GrantVerify. Rows equal to the loaded grant
    // cause no call.
    for (int row = 0; row < ui->twRights->rowCount() && row < m_rights.size(); ++row) {
        int grant = -1;
        if (ui->twRights->item(row, colVisible)->checkState() == Qt::Checked) {
            grant = 0;
            for (int col : {colMaintain, colDelete, colVerify})
                if (ui->twRights->item(row, col)->checkState() == Qt::Checked)
                    grant |= kBits[col];
        }
        if (grant == m_rights[row].grant)
            continue;
        const int book = m_rights[row].book;
        // Each book is a call of its own, so a refusal ends the loop but books saved before it
        // stay saved. The number is copied out first because change() reloads m_rights when
        // refused.
        if (!change(QString(), [&] { m_service.Administration().SetBookGrant(m_service.CurrentUserID(), id, book, grant); }))
            return;
        ++changed;
    }
    // Refreshes m_rights, so that the next save compares with the grants just stored.
    loadRights();
    ui->lblStatus->setText(changed ? QString("已保存 %1 个账套的权限").arg(changed) : QString("权限没有变化"));
}

void AdministrationDialog::applyMode()
{
    const int mode = ui->cbbVerifyMode->currentData().toInt();
    // With no entry chosen the data is empty and reads as 0.
    if (mode < 1) {
        kvMsgBox("请选择复核方式", kCaption, MB_ICONWARNING);
        return;
    }
    change(QString("复核方式已设为 %1").arg(mode),
           [&] { m_service.Administration().SetVerifyMode(m_service.CurrentUserID(), mode); });
    // Runs after a refusal too, which puts the box back to the stored mode.
    loadMode();
}

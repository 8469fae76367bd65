/*
 * Shows the pending changes in a table and lets the operator verify one through the plug-in. Row r
 * of the table always stands for m_changes[r]; Reload fills both together, and VerifyCurrent
 * relies on this to find the chosen change. After each verification attempt the list is read
 * again, so it shows the state of the database instead of a guess about the outcome.
 */
#include "VerifyInboxWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "HostService.h"
#include "PluginModule.h"
#include "kvMsgBox.h"
#include "kvSUBINTR.h"

VerifyInboxWindow::VerifyInboxWindow(HostService& service, PluginModule& plugin, QWidget* parent)
    : QWidget(parent), m_service(service), m_plugin(plugin)
{
    setObjectName("VerifyInboxWindow");
    setWindowTitle("待我复核的变更");
    tblPending = new QTableWidget(0, 7, this);
    tblPending->setObjectName("tblPending");
    tblPending->setHorizontalHeaderLabels({"编号", "账套", "变更", "销售商", "开始日期", "修改人", "提交时间"});
    tblPending->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPending->setSelectionMode(QAbstractItemView::SingleSelection);
    tblPending->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPending->verticalHeader()->hide();
    tblPending->horizontalHeader()->setStretchLastSection(true);
    lblSummary = new QLabel(this);
    lblSummary->setObjectName("lblSummary");
    btnVerify = new QPushButton("复核(&V)", this);
    btnVerify->setObjectName("btnVerify");
    btnRefresh = new QPushButton("刷新(&R)", this);
    btnRefresh->setObjectName("btnRefresh");
    auto* bar = new QHBoxLayout;
    bar->addWidget(lblSummary, 1);
    bar->addWidget(btnVerify);
    bar->addWidget(btnRefresh);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tblPending, 1);
    layout->addLayout(bar);
    connect(btnVerify, &QPushButton::clicked, this, [this] { VerifyCurrent(); });
    connect(btnRefresh, &QPushButton::clicked, this, [this] { Reload(); });
    connect(tblPending, &QTableWidget::cellDoubleClicked, this, [this] { VerifyCurrent(); });
    // Keeps the button in step with the selection as the operator moves through the table.
    connect(tblPending, &QTableWidget::currentCellChanged, this,
            [this] { btnVerify->setEnabled(tblPending->currentRow() >= 0); });
    resize(820, 360);
    Reload();
}

void VerifyInboxWindow::Reload()
{
    // The chosen id must be read before m_changes is replaced, because row numbers shift when
    // changes appear or vanish. 0 stands for no selection.
    const int keepId = tblPending->currentRow() >= 0 && tblPending->currentRow() < m_changes.size()
                           ? m_changes[tblPending->currentRow()].id : 0;
    QString failure;
    try {
        m_changes = VerificationInbox::Pending(m_service);
    } catch (const std::exception& e) {
        // On failure the old rows are dropped, so nothing outdated can be chosen, and the reason
        // goes to the summary label.
        m_changes.clear();
        failure = QString("无法读取待复核的变更：%1").arg(QString::fromLocal8Bit(e.what()));
    }
    tblPending->setRowCount(int(m_changes.size()));
    // The first row is the fallback. If id 12 was selected in row 3 and has since been verified,
    // no row matches and the selection goes to row 0; if it merely moved to row 1, the selection
    // follows it.
    int current = m_changes.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_changes.size(); ++r) {
        const PendingChange& c = m_changes[r];
        // The order must match the header labels set in the constructor. The time is cut to whole
        // seconds: 2024-05-06T07:08:09.123Z is shown as 2024-05-06 07:08:09, still in UTC.
        const QStringList cells{QString::number(c.id),
                                QString("%1 %2").arg(c.book).arg(c.bookName),
                                VerificationInbox::StateText(c.state),
                                c.distributor,
                                c.begin,
                                c.makerName.isEmpty() ? c.maker : QString("%1 %2").arg(c.maker, c.makerName),
                                c.madeAt.left(19).replace('T', ' ')};
        for (int col = 0; col < cells.size(); ++col)
            tblPending->setItem(r, col, new QTableWidgetItem(cells[col]));
        if (c.id == keepId)
            current = r;
    }
    tblPending->resizeColumnsToContents();
    if (current >= 0)
        tblPending->setCurrentCell(current, 0);
    // Set here as well, since the table sends no signal when the current cell stays the same, as
    // with an empty list at start.
    btnVerify->setEnabled(current >= 0);
    lblSummary->setText(!failure.isEmpty()    ? failure
                        : m_changes.isEmpty() ? QString("没有等待您复核的变更")
                                              : QString("共 %1 项变更等待您复核").arg(m_changes.size()));
}

bool VerifyInboxWindow::VerifyCurrent()
{
    const int row = tblPending->currentRow();
    if (row < 0 || row >= m_changes.size())
        return false;
    // The entry point is looked up on each call and arrives as an untyped pointer. DbsxFunc must
    // therefore match the plug-in's real signature, which the compiler cannot check.
    auto verify = reinterpret_cast<DbsxFunc>(m_plugin.Resolve("dbsx"));
    if (!verify) {
        kvMsgBox(QString("模块未找到：%1\n%2").arg(m_plugin.Path(), m_plugin.Error()), "复核", MB_ICONWARNING);
        return false;
    }
    // A copy, because a Reload while the call is running replaces the list and would leave a
    // reference dangling.
    const PendingChange c = m_changes[row];
    bool verified = false;
    try {
        verified = verify(0, VarArrayOf({Variant(c.id), Variant(c.book)}), 0, 0);
    } catch (const std::exception& e) {
        kvMsgBox(QString("复核失败：%1").arg(QString::fromLocal8Bit(e.what())), "复核", MB_ICONWARNING);
    }
    // Runs after success, refusal and exception alike, as the change may have been altered in any
    // of these cases.
    Reload();
    return verified;
}

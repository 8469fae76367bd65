#include "HostMainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

#include "HostDatabase.h"
#include "HostService.h"
#include "OperatorDirectory.h"
#include "PluginModule.h"
#include "kvMsgBox.h"

HostMainWindow::HostMainWindow(HostService& service, PluginModule& plugin, QWidget* parent)
    : QMainWindow(parent), m_service(service), m_plugin(plugin)
{
    setObjectName("HostMainWindow");
    QString user = QString::number(service.CurrentUserID());
    for (const OperatorInfo& o : service.Operators().Operators())
        if (o.id == service.CurrentUserID())
            user = QString("%1 %2").arg(o.id).arg(o.name);
    setWindowTitle(QString("基金估值核算系统 - %1").arg(user));

    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    setCentralWidget(mdiArea);
    lblNoModule = new QLabel("没有已加载的模块", mdiArea);
    lblNoModule->setObjectName("lblNoModule");
    lblNoModule->setAlignment(Qt::AlignCenter);

    QMenu* business = menuBar()->addMenu("业务(&B)");
    QAction* open = business->addAction("TA申购款计息设置(&S)");
    open->setObjectName("actOpenSUBINTR");
    connect(open, &QAction::triggered, this, [this] { OpenSettingsWindow(); });
    business->addSeparator();
    QAction* quit = business->addAction("退出(&X)");
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* windows = menuBar()->addMenu("窗口(&W)");
    connect(windows->addAction("层叠(&C)"), &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
    connect(windows->addAction("平铺(&T)"), &QAction::triggered, mdiArea, &QMdiArea::tileSubWindows);
    connect(windows->addAction("全部关闭(&A)"), &QAction::triggered, mdiArea, &QMdiArea::closeAllSubWindows);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { updatePlaceholder(); });

    statusBar()->showMessage(QString("操作员：%1    数据库：%2").arg(user, service.Database().Path()));
    resize(1200, 760);
    updatePlaceholder();
}

QWidget* HostMainWindow::ActiveMDIChild() const
{
    QMdiSubWindow* active = mdiArea->activeSubWindow();
    if (!active) {
        // Without focus (tests, a window behind another application) the last child counts.
        const QList<QMdiSubWindow*> all = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        active = all.isEmpty() ? nullptr : all.last();
    }
    return active ? active->widget() : nullptr;
}

void HostMainWindow::updatePlaceholder()
{
    lblNoModule->setGeometry(mdiArea->viewport()->rect());
    lblNoModule->setVisible(mdiArea->subWindowList().isEmpty());
}

bool HostMainWindow::OpenSettingsWindow()
{
    auto show = reinterpret_cast<ShowSUBINTRFunc>(m_plugin.Resolve("Show_SUBINTR"));
    if (!show) {
        m_lastError = QString("模块未找到：%1\n%2").arg(m_plugin.Path(), m_plugin.Error());
        kvMsgBox(m_lastError, "打开模块", MB_ICONWARNING);
        return false;
    }
    int result = -1;
    QWidget* window = nullptr;
    try {
        window = show(QString(), 0, &result);
    } catch (const std::exception& e) {
        m_lastError = QString("打开模块失败：%1").arg(QString::fromLocal8Bit(e.what()));
        kvMsgBox(m_lastError, "打开模块", MB_ICONWARNING);
        return false;
    }
    if (!window) {
        m_lastError = "没有已加载的模块";
        kvMsgBox(m_lastError, "打开模块", MB_ICONWARNING);
        return false;
    }
    QMdiSubWindow* sub = mdiArea->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(sub, &QObject::destroyed, this, [this] { updatePlaceholder(); });
    window->show();
    mdiArea->setActiveSubWindow(sub);
    updatePlaceholder();
    return true;
}

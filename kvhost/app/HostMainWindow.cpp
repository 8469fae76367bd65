/*
 * Builds the application's main window around an MDI area and fills it with windows made by the
 * plug-in or by the host itself. The menu actions and the inbox button end in an Open function,
 * which brings an existing child forward or passes a new widget to addChild to be framed, sized
 * and activated. updateWindowMenu then matches the window menu and the start hint to whether
 * children exist. UpdateInbox, run at start and by a timer, keeps the pending count on the status
 * bar. Children are destroyed after this window's members, so the destructor cuts their
 * connections first.
 */
#include "HostMainWindow.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "AdministrationDialog.h"
#include "BusinessError.h"
#include "ChangePasswordDialog.h"
#include "HostDatabase.h"
#include "HostListPanel.h"
#include "HostService.h"
#include "InterestSettings.h"
#include "MainForm.h"
#include "OperatorDirectory.h"
#include "PluginModule.h"
#include "VerificationInbox.h"
#include "VerifyInboxWindow.h"
#include "kvMsgBox.h"
#include "kvSUBINTR.h"

namespace {

// Name of a dynamic property set on the MDI child that holds the plug-in's window. findChildWindow
// looks for it, so the host need not rely on the object name the plug-in gave its widget.
const char* const kSettingsWindowKey = "kvhostSettingsWindow";
// Other operators' changes reach the inbox at this pace; the operator's own at once.
constexpr int kInboxPollMs = 30000;

// Gives number and name, such as "7 Li", for the title, status bar and about box. When the list
// cannot be read, or the current user is not in it, the number alone is returned, so a
// BusinessError here does not stop the window from being built.
QString operatorText(HostService& service)
{
    const int id = service.CurrentUserID();
    try {
        for (const OperatorInfo& o : service.Operators().Operators())
            if (o.id == id)
                return QString("%1 %2").arg(o.id).arg(o.name);
    } catch (const BusinessError&) {
    }
    return QString::number(id);
}

// Prefers the QString of a BusinessError, and reads the bytes of other exceptions as UTF-8. The
// argument must stay a reference to the caught object: a copy as std::exception would lose the
// type that the cast looks for.
QString exceptionText(const std::exception& e)
{
    if (const auto* b = dynamic_cast<const BusinessError*>(&e))
        return b->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

HostMainWindow::HostMainWindow(HostService& service, PluginModule& plugin, QWidget* parent)
    : QMainWindow(parent), m_service(service), m_plugin(plugin)
{
    setObjectName("HostMainWindow");
    // Plug-in dialogs find the window they were opened from as this window's active child.
    SetApplicationMainForm(this);
    const QString user = operatorText(service);
    const QString database = service.Database().Path();
    // The product's name follows from the application's display name.
    setWindowTitle(QString("%1 · %2").arg(user, QFileInfo(database).fileName()));

    // The area is created before the menus because several actions below connect straight to its
    // slots.
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName("mdiArea");
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdiArea);
    // The hint is a child of the viewport and lies in no layout, so nothing resizes it by itself;
    // placeStartHint has to do that on each resize of the viewport.
    lblStartHint = new QLabel(mdiArea->viewport());
    lblStartHint->setObjectName("lblStartHint");
    lblStartHint->setAlignment(Qt::AlignCenter);
    lblStartHint->setTextFormat(Qt::RichText);
    lblStartHint->setText(
        "<div style='color:#f4f4f4'><p style='font-size:18pt'>欢迎使用 TA申购款计息设置</p>"
        "<p style='font-size:11pt'>按 <b>Ctrl+1</b> 或选择菜单 业务 → TA申购款计息设置 打开设置窗口</p>"
        "<p style='font-size:10pt'>Ctrl+2 在宿主窗口中列出设置　Ctrl+3 查看等待您复核的变更</p></div>");
    // Installed only after both mdiArea and lblStartHint are set, since eventFilter uses the two
    // pointers without a check.
    mdiArea->viewport()->installEventFilter(this);

    QMenu* business = menuBar()->addMenu("业务(&B)");
    QAction* open = business->addAction("TA申购款计息设置(&S)");
    open->setObjectName("actOpenSUBINTR");
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    connect(open, &QAction::triggered, this, [this] { OpenSettingsWindow(); });
    QAction* embedded = business->addAction("计息设置列表（宿主选择账套）(&L)");
    embedded->setObjectName("actOpenEmbeddedList");
    embedded->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    connect(embedded, &QAction::triggered, this, [this] { OpenEmbeddedList(); });
    QAction* inbox = business->addAction("待我复核的变更(&V)");
    inbox->setObjectName("actOpenVerifyInbox");
    inbox->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_3));
    connect(inbox, &QAction::triggered, this, [this] { OpenVerifyInbox(); });
    business->addSeparator();
    QAction* quit = business->addAction("退出(&X)");
    quit->setObjectName("actQuit");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* windows = menuBar()->addMenu("窗口(&W)");
    windows->setObjectName("mnuWindows");
    QAction* cascade = windows->addAction("层叠(&C)");
    cascade->setObjectName("actCascade");
    connect(cascade, &QAction::triggered, mdiArea, &QMdiArea::cascadeSubWindows);
    QAction* tile = windows->addAction("平铺(&T)");
    tile->setObjectName("actTile");
    connect(tile, &QAction::triggered, mdiArea, &QMdiArea::tileSubWindows);
    QAction* next = windows->addAction("下一个窗口(&N)");
    next->setObjectName("actNextWindow");
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    connect(next, &QAction::triggered, mdiArea, &QMdiArea::activateNextSubWindow);
    windows->addSeparator();
    QAction* closeAll = windows->addAction("全部关闭(&A)");
    closeAll->setObjectName("actCloseAll");
    connect(closeAll, &QAction::triggered, mdiArea, &QMdiArea::closeAllSubWindows);
    // These four make sense only while a child window exists; updateWindowMenu enables and
    // disables them as a group.
    m_windowActions = {cascade, tile, next, closeAll};
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this] { updateWindowMenu(); });

    QMenu* system = menuBar()->addMenu("系统(&Y)");
    QAction* password = system->addAction("修改密码(&P)…");
    password->setObjectName("actChangePassword");
    // Run returning false leaves the status bar alone; the success note disappears after 5000 ms.
    connect(password, &QAction::triggered, this, [this] {
        if (ChangePasswordDialog::Run(m_service, this))
            statusBar()->showMessage("密码已修改", 5000);
    });
    QAction* administration = system->addAction("系统管理(&M)…");
    administration->setObjectName("actAdministration");
    // Worked out once, while the window is built, for the operator logged in at that moment.
    administration->setEnabled(service.Operators().IsAdministrator(service.CurrentUserID()));
    connect(administration, &QAction::triggered, this, [this] { AdministrationDialog::Run(m_service, this); });

    QMenu* help = menuBar()->addMenu("帮助(&H)");
    QAction* usage = help->addAction("使用说明(&U)");
    usage->setObjectName("actUsage");
    usage->setShortcut(QKeySequence::HelpContents);
    connect(usage, &QAction::triggered, this, [this] { showUsage(); });
    QAction* about = help->addAction("关于(&A)");
    about->setObjectName("actAbout");
    connect(about, &QAction::triggered, this, [this] { showAbout(); });
    QAction* aboutQt = help->addAction("关于 Qt(&Q)");
    connect(aboutQt, &QAction::triggered, qApp, &QApplication::aboutQt);

    // Permanent widgets: a menu's status tip never covers them.
    lblOperator = new QLabel(QString("操作员：%1").arg(user), this);
    lblOperator->setObjectName("lblOperator");
    lblDatabase = new QLabel(QString("数据库：%1").arg(database), this);
    lblDatabase->setObjectName("lblDatabase");
    lblDatabase->setToolTip(database);
    btnInbox = new QToolButton(this);
    btnInbox->setObjectName("btnInbox");
    btnInbox->setAutoRaise(true);
    btnInbox->setToolTip("等待您复核的变更（Ctrl+3 打开列表）");
    connect(btnInbox, &QToolButton::clicked, this, [this] { OpenVerifyInbox(); });
    statusBar()->addPermanentWidget(lblOperator);
    // Stretch 1 gives the database label the spare width of the bar, while its neighbours keep
    // their natural size. The tooltip repeats the path for when the label is too narrow to show it
    // whole.
    statusBar()->addPermanentWidget(lblDatabase, 1);
    statusBar()->addPermanentWidget(btnInbox);

    // The timer covers changes made elsewhere, at 30000 ms or half a minute apart. The direct
    // UpdateInbox call at the end of the constructor fills the button at once, which would
    // otherwise stay without text until the first tick.
    m_inboxTimer = new QTimer(this);
    m_inboxTimer->setInterval(kInboxPollMs);
    connect(m_inboxTimer, &QTimer::timeout, this, [this] { UpdateInbox(); });
    m_inboxTimer->start();

    resize(1200, 760);
    updateWindowMenu();
    UpdateInbox();
}

// Qt drops connections to a receiver only in the QObject destructor, but child widgets are deleted
// earlier, in the QWidget destructor. Without the explicit disconnects, a child's destroyed signal
// would run updateWindowMenu on a member list that no longer exists.
HostMainWindow::~HostMainWindow()
{
    // The registration is cleared only if it still points here, so a main form registered later by
    // someone else is kept.
    if (ApplicationMainForm() == this)
        SetApplicationMainForm(nullptr);
    // The child windows go after this window's members: they must not call back into it.
    mdiArea->disconnect(this);
    // (Closed ones waiting for their deferred deletion are no longer listed by the area.)
    for (QMdiSubWindow* sub : mdiArea->findChildren<QMdiSubWindow*>())
        sub->disconnect(this);
    mdiArea->viewport()->removeEventFilter(this);
}

bool HostMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mdiArea->viewport() && event->type() == QEvent::Resize)
        placeStartHint();
    // The event is passed on and never swallowed, so the viewport still handles its own resize.
    return QMainWindow::eventFilter(watched, event);
}

void HostMainWindow::placeStartHint()
{
    // Covers the whole viewport; the label's centre alignment then keeps the text in the middle at
    // any size.
    lblStartHint->setGeometry(mdiArea->viewport()->rect());
}

// Returns the module widget, not the frame around it, because callers read published properties
// from the widget. In activation order the last entry is the most recently active child. With no
// children at all the result is nullptr.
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

// Runs on activation changes, after a child is added and after one is destroyed, so it recounts
// from the area and keeps no counter of its own. The hint is placed before it may become visible,
// so it appears at the current size.
void HostMainWindow::updateWindowMenu()
{
    const bool any = !mdiArea->subWindowList().isEmpty();
    for (QAction* a : m_windowActions)
        a->setEnabled(any);
    placeStartHint();
    lblStartHint->setVisible(!any);
}

// Both the count and the verification mode are read inside one try, so a failure of either gives
// the same unreadable state. With 4 changes waiting the button shows 待我复核：4 in bold; with 0 it is
// in normal weight; in mode 3 the text says that verification is off.
void HostMainWindow::UpdateInbox()
{
    QString text;
    try {
        m_inboxCount = VerificationInbox::Count(m_service);
        text = m_service.Settings().VerifyMode() == 3 ? QString("未启用复核")
                                                       : QString("待我复核：%1").arg(m_inboxCount);
    } catch (const std::exception& e) {
        // -1 sets "could not be read" apart from an empty inbox, which is 0. The reason goes into
        // the tooltip and not into a message box, since the timer would raise such a box again
        // every half minute.
        m_inboxCount = -1;
        text = "待我复核：无法读取";
        btnInbox->setToolTip(exceptionText(e));
    }
    btnInbox->setText(text);
    QFont f = btnInbox->font();
    f.setBold(m_inboxCount > 0);
    btnInbox->setFont(f);
    // An open inbox list is reloaded along with the count, so that the two do not drift apart.
    if (auto* sub = findChildWindow("VerifyInboxWindow"))
        static_cast<VerifyInboxWindow*>(sub->widget())->Reload();
}

// The text is stored before the box is shown, so LastError already holds it while the message is
// on screen.
void HostMainWindow::fail(const QString& caption, const QString& message)
{
    m_lastError = message;
    kvMsgBox(message, caption, MB_ICONWARNING);
}

// Adds the frame to the designed size and caps the sum at the viewport. With an area 1000 wide and
// a frame of 8, a design of 900 gives 908, while a design of 1200 gives 1000. A negative frame
// difference counts as 0, so the module never gets less than its design on that account. The child
// must already hold its widget.
void HostMainWindow::sizeChild(QMdiSubWindow* sub, const QSize& designed)
{
    // The module's own size (plus the child window's frame), within the area.
    const QSize frame = sub->size() - sub->widget()->size();
    const QSize area = mdiArea->viewport()->size();
    sub->resize(qMin(area.width(), designed.width() + qMax(0, frame.width())),
                qMin(area.height(), designed.height() + qMax(0, frame.height())));
    sub->move(0, 0);
}

QMdiSubWindow* HostMainWindow::addChild(QWidget* widget)
{
    // Read before addSubWindow, because from then on the MDI child's layout decides the widget's
    // size.
    const QSize designed = widget->size();
    QMdiSubWindow* sub = mdiArea->addSubWindow(widget);
    // Closing a child deletes it together with the widget inside, so pointers to either must not
    // be kept; findChildWindow looks them up afresh each time.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    connect(sub, &QObject::destroyed, this, [this] { updateWindowMenu(); });
    widget->show();
    // Done after show, since the frame is worked out from the current sizes of the child and its
    // widget.
    sizeChild(sub, designed);
    mdiArea->setActiveSubWindow(sub);
    updateWindowMenu();
    return sub;
}

// Matches either the widget's object name, as for the inbox window, or a true property of that
// name on the MDI child, as for the settings window. The first match wins and nullptr means none
// is open. Children without a widget are skipped.
QMdiSubWindow* HostMainWindow::findChildWindow(const char* key) const
{
    for (QMdiSubWindow* sub : mdiArea->subWindowList())
        if (sub->widget() && (sub->widget()->objectName() == QLatin1String(key) || sub->property(key).toBool()))
            return sub;
    return nullptr;
}

bool HostMainWindow::OpenSettingsWindow()
{
    if (QMdiSubWindow* open = findChildWindow(kSettingsWindowKey)) {
        // Shown again: the window rebuilds its tree, as on its first show.
        mdiArea->setActiveSubWindow(open);
        // A widget that does not offer IModuleWindow is still brought to the front, only without
        // the rebuild.
        if (auto* module = qobject_cast<IModuleWindow*>(open->widget()))
            module->RebuildTree();
        return true;
    }
    // The cast is unchecked: ShowSUBINTRFunc must agree exactly with the function the plug-in
    // exports under this name.
    auto show = reinterpret_cast<ShowSUBINTRFunc>(m_plugin.Resolve("Show_SUBINTR"));
    if (!show) {
        fail("打开模块", QString("模块未找到：%1\n%2").arg(m_plugin.Path(), m_plugin.Error()));
        return false;
    }
    int result = -1;
    QWidget* window = nullptr;
    try {
        window = show(QString(), 0, &result);
    } catch (const std::exception& e) {
        fail("打开模块", QString("打开计息设置窗口失败：%1").arg(exceptionText(e)));
        return false;
    }
    // A null window counts as a refusal even when no exception was thrown.
    if (!window) {
        fail("打开模块", "模块没有创建计息设置窗口");
        return false;
    }
    // The window belongs to the application object; the MDI child takes it over for its life.
    const QSize designed = window->size();
    QMdiSubWindow* sub = addChild(window);
    // Set on the MDI child, not on the plug-in's widget. Without this mark the next call would not
    // find the window and would open a second one.
    sub->setProperty(kSettingsWindowKey, true);
    sub->setWindowTitle("TA申购款计息设置");
    sizeChild(sub, designed);
    return true;
}

// Does not look for an open list first, so each call adds another one with its own book and date.
bool HostMainWindow::OpenEmbeddedList()
{
    // Has no parent until addChild takes it, so both failure paths below must delete it
    // themselves.
    auto* panel = new HostListPanel(m_service);
    try {
        if (!panel->CreateList(m_plugin)) {
            // Copied out first because the error text lives in the panel that the next line
            // deletes.
            const QString why = panel->Error();
            delete panel;
            fail("打开模块", why);
            return false;
        }
    } catch (const std::exception& e) {
        delete panel;
        fail("打开模块", QString("创建计息设置列表失败：%1").arg(exceptionText(e)));
        return false;
    }
    addChild(panel);
    return true;
}

// Keeps a single inbox window: a second call activates the open one and reloads it, so the
// operator sees the current list.
bool HostMainWindow::OpenVerifyInbox()
{
    if (QMdiSubWindow* open = findChildWindow("VerifyInboxWindow")) {
        mdiArea->setActiveSubWindow(open);
        static_cast<VerifyInboxWindow*>(open->widget())->Reload();
        return true;
    }
    addChild(new VerifyInboxWindow(m_service, m_plugin));
    return true;
}

// The shortcuts and mode numbers are written out by hand here, so a change to the menu shortcuts
// in the constructor has to be repeated in this text.
void HostMainWindow::showUsage()
{
    QMessageBox::information(
        this, "使用说明",
        "Ctrl+1  打开 TA申购款计息设置 窗口：选择账套和计息日期后列出设置；\n"
        "        新建、编辑、删除在启用复核时成为待复核的变更（红色显示），\n"
        "        由有复核权限的操作员“复核”，或由提交人“撤回”。\n"
        "Ctrl+2  在宿主窗口中嵌入计息设置列表，账套和日期由宿主选择；\n"
        "        其按钮可查看、新建、编辑、删除、复核、撤回和导出，规则与设置窗口相同。\n"
        "Ctrl+3  列出等待您复核的变更，双击或按“复核”逐条复核。\n"
        "状态栏右侧显示等待您复核的变更数，点击打开列表。\n\n"
        "复核方式由系统参数 JCSZ_SUBINTSZSFFH 决定：3 不复核；1 有复核权限者均可复核；\n"
        "2 最后修改人不能复核自己的修改。");
}

void HostMainWindow::showAbout()
{
    // The texts go in through one arg call, so a "%1" inside a name or path is not taken for a
    // placeholder. Operator, database and module are escaped because the box shows HTML, where a
    // "<" would otherwise start a tag.
    QMessageBox::about(this, "关于",
                       QString("<p><b>基金估值核算系统</b> — TA申购款计息设置</p>"
                               "<p>版本 %1</p><p>操作员：%2<br>数据库：%3<br>模块：%4</p>")
                           .arg(QApplication::applicationVersion().isEmpty() ? QString("1.0")
                                                                              : QApplication::applicationVersion(),
                                operatorText(m_service).toHtmlEscaped(),
                                m_service.Database().Path().toHtmlEscaped(), m_plugin.Path().toHtmlEscaped()));
}

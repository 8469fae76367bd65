#include "HostListPanel.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <QVBoxLayout>

#include "ActnList.h"
#include "HostService.h"
#include "HostSettings.h"
#include "InterestSettings.h"
#include "PluginModule.h"

HostListPanel::HostListPanel(HostService& service, QWidget* parent) : QWidget(parent), m_service(service)
{
    setObjectName("HostListPanel");
    setWindowTitle("计息设置列表（宿主选择账套）");
    try {
        m_verifyMode = service.Settings().VerifyMode();
    } catch (const std::exception&) {
        m_verifyMode = 3; // as the settings window does when the parameter cannot be read
    }
    auto* bar = new QHBoxLayout;
    auto* lblBook = new QLabel("账套", this);
    cbBook = new QComboBox(this);
    cbBook->setObjectName("cbBook");
    cbBook->setMinimumWidth(200);
    cbBook->addItem("（请选择账套）", 0);
    for (const HostBook& b : service.Books(0))
        cbBook->addItem(QString("%1 %2").arg(b.number).arg(b.name), b.number);
    lblBook->setBuddy(cbBook);
    auto* lblDate = new QLabel("计息日期", this);
    dtpDate = new QDateEdit(AccountDate(), this);
    dtpDate->setObjectName("dtpDate");
    dtpDate->setCalendarPopup(true);
    dtpDate->setDisplayFormat("yyyy-MM-dd");
    lblDate->setBuddy(dtpDate);
    bar->addWidget(lblBook);
    bar->addWidget(cbBook);
    bar->addSpacing(16);
    bar->addWidget(lblDate);
    bar->addWidget(dtpDate);
    bar->addSpacing(16);
    // The list's own commands, with the enabling the list gives them by the rights and state
    // rules (they are bound when the list exists).
    for (const char* name : {"acOpen", "acAdd", "acEdit", "acDel", "acVerify", "acUndo", "acRefresh", "acExcel"}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString("btn_") + name);
        button->setProperty("listAction", QString(name));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->hide();
        m_buttons.append(button);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    m_listHost = new QWidget(this);
    m_listHost->setObjectName("pnlList");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_listHost, 1);
    connect(cbBook, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(dtpDate, &QDateEdit::dateChanged, this, [this] { Reload(); });
    resize(1000, 480);
}

HostListPanel::~HostListPanel()
{
    // The frame asks this panel for its query: it goes first.
    delete m_frame;
}

bool HostListPanel::CreateList(PluginModule& plugin)
{
    m_create = reinterpret_cast<ShowSUBINTRSZFunc>(plugin.Resolve("SHOW_SUBINTRSZ"));
    if (!m_create) {
        m_error = QString("模块未找到：%1\n%2").arg(plugin.Path(), plugin.Error());
        return false;
    }
    m_frame = m_create(m_listHost, 0, &HostListPanel::getParams, this);
    if (!m_frame) {
        m_error = "模块没有创建计息设置列表";
        return false;
    }
    // The list shows the state, modifier and verifier columns when verification is on; its
    // published switch is all the host needs of it.
    m_frame->setProperty("VerifyEnabled", IsVerifyEnabled());
    BindButtons();
    return true;
}

void HostListPanel::BindButtons()
{
    for (QToolButton* button : m_buttons) {
        for (const QMetaObject::Connection& c : m_bindings.take(button))
            disconnect(c);
        // A command of the list: one of its actions, or one it publishes (its export).
        const QByteArray name = button->property("listAction").toString().toLatin1();
        auto* action = m_frame ? m_frame->findChild<TAction*>(QString::fromLatin1(name)) : nullptr;
        if (!action && m_frame)
            action = qobject_cast<TAction*>(m_frame->property(name.constData()).value<QObject*>());
        if (!action) {
            button->hide();
            continue;
        }
        // The button shows the command's caption and enabling; a click runs it as the list's
        // own buttons do (the command's handler, not a bare trigger).
        const auto sync = [button, action] {
            button->setText(action->Caption());
            button->setToolTip(action->Hint().section('|', 0, 0));
            button->setEnabled(action->isEnabled());
            // Verify and withdraw exist only while verification is on.
            button->setVisible(action->isVisible());
        };
        sync();
        m_bindings[button] = {connect(action, &QAction::changed, button, sync),
                              connect(button, &QToolButton::clicked, action, [action] { action->Execute(); })};
    }
}

bool HostListPanel::getParams(void* data, QString* params)
{
    return static_cast<HostListPanel*>(data)->QueryText(*params);
}

bool HostListPanel::QueryText(QString& params) const
{
    const int book = cbBook->currentData().toInt();
    if (book <= 0)
        return false;
    params = QString("<param ztbh=\"%1\" date=\"%2\" verify=\"%3\"/>")
                 .arg(book)
                 .arg(dtpDate->date().toString("yyyyMMdd"))
                 .arg(IsVerifyEnabled() ? 1 : 0);
    return true;
}

void HostListPanel::Reload()
{
    if (!m_frame)
        return;
    // The list reloads itself through its refresh command; a list without one is made anew.
    if (auto* refresh = m_frame->findChild<TAction*>("acRefresh")) {
        refresh->Execute();
        return;
    }
    delete m_frame;
    m_frame = m_create ? m_create(m_listHost, 0, &HostListPanel::getParams, this) : nullptr;
    if (m_frame) {
        m_frame->setProperty("VerifyEnabled", IsVerifyEnabled());
        m_frame->show();
    }
    BindButtons();
}

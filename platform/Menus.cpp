/*
 * Holds a tree of menu items and turns it into a fresh QMenu each time a popup menu is shown. An
 * item takes each value from its action unless an own value overrides it, and passes changes on
 * through Change. Popup runs OnPopup, updates the actions, then builds the menu, whose entries
 * lead back to the items through Click. A table shared by the control functions links each control
 * to its popup menu, both for context-menu requests and for short-cuts looked up from a control
 * outwards to its window.
 */
#include "Menus.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QMenu>
#include <QWidget>

#include "ImgList.h"

namespace {

// Drops single "&" marks and turns "&&" into one "&", so "Save && E&xit" becomes "Save & Exit".
// Find compares captions in this form.
QString StripAccelerators(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&') {
            if (i + 1 < caption.size() && caption.at(i + 1) == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption.at(i);
    }
    return out;
}

// The menu is held weakly, so a destroyed menu reads as nullptr. The connection is kept so that a
// later SetControlPopupMenu can undo it.
struct PopupLink {
    QPointer<TPopupMenu> menu;
    QMetaObject::Connection connection;
};

QHash<const QWidget*, PopupLink>& PopupLinks()
{
    static QHash<const QWidget*, PopupLink> links;
    return links;
}

} // namespace

// --- TMenuItem ---

TMenuItem::TMenuItem(QObject* owner) : QObject(owner) {}

TMenuItem::~TMenuItem()
{
    // The parent holds plain pointers, so an item deleted directly has to take itself out of the
    // parent's list.
    if (m_parent)
        m_parent->m_items.removeAll(this);
    // Each child's parent link is cut before the child is deleted; otherwise its destructor would
    // reach back into this half-destroyed item.
    const QList<TMenuItem*> items = m_items;
    for (TMenuItem* item : items) {
        item->m_parent = nullptr;
        // Sub-items owned by this item go with it; others only leave the tree.
        if (item->parent() == this)
            delete item;
    }
}

void TMenuItem::SetAction(TAction* action)
{
    if (action == m_action)
        return;
    // Values that came from the old action are copied while it is still linked; own values are
    // already in the fields.
    if (m_action) {
        // The item keeps showing what it showed.
        if (!m_captionOwn)
            m_caption = m_action->Caption();
        if (!m_shortCutOwn)
            m_shortCut = m_action->ShortCut();
        if (!m_visibleOwn)
            m_visible = m_action->Visible();
        if (!m_enabledOwn)
            m_enabled = m_action->Enabled();
        if (!m_checkedOwn)
            m_checked = m_action->Checked();
        if (!m_imageIndexOwn)
            m_imageIndex = m_action->ImageIndex();
        if (!m_hintOwn)
            m_hint = m_action->Hint();
        disconnect(m_actionConnection);
    }
    m_action = action;
    // A new link starts with no overrides, so values set on the item earlier give way to the new
    // action's.
    m_captionOwn = m_shortCutOwn = m_visibleOwn = m_enabledOwn = m_checkedOwn = m_imageIndexOwn = m_hintOwn = false;
    if (action)
        m_actionConnection = connect(action, &QAction::changed, this, &TMenuItem::actionChanged);
    changed();
}

void TMenuItem::actionChanged()
{
    changed();
}

void TMenuItem::changed()
{
    emit Change();
}

QString TMenuItem::Caption() const
{
    return m_action && !m_captionOwn ? m_action->Caption() : m_caption;
}

void TMenuItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    // Only a value that differs from the action's becomes an override. Setting the action's
    // present caption returns the item to following it, so a later change of the action shows
    // again. The other setters work the same way.
    m_captionOwn = m_action && caption != m_action->Caption();
    changed();
}

TShortCut TMenuItem::ShortCut() const
{
    return m_action && !m_shortCutOwn ? m_action->ShortCut() : m_shortCut;
}

void TMenuItem::SetShortCut(TShortCut shortCut)
{
    m_shortCut = shortCut;
    m_shortCutOwn = m_action && shortCut != m_action->ShortCut();
    changed();
}

bool TMenuItem::Visible() const
{
    return m_action && !m_visibleOwn ? m_action->Visible() : m_visible;
}

void TMenuItem::SetVisible(bool visible)
{
    m_visible = visible;
    m_visibleOwn = m_action && visible != m_action->Visible();
    changed();
}

bool TMenuItem::Enabled() const
{
    return m_action && !m_enabledOwn ? m_action->Enabled() : m_enabled;
}

void TMenuItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    m_enabledOwn = m_action && enabled != m_action->Enabled();
    changed();
}

bool TMenuItem::Checked() const
{
    return m_action && !m_checkedOwn ? m_action->Checked() : m_checked;
}

void TMenuItem::SetChecked(bool checked)
{
    m_checked = checked;
    m_checkedOwn = m_action && checked != m_action->Checked();
    changed();
}

int TMenuItem::ImageIndex() const
{
    return m_action && !m_imageIndexOwn ? m_action->ImageIndex() : m_imageIndex;
}

void TMenuItem::SetImageIndex(int index)
{
    m_imageIndex = index;
    m_imageIndexOwn = m_action && index != m_action->ImageIndex();
    changed();
}

QString TMenuItem::Hint() const
{
    return m_action && !m_hintOwn ? m_action->Hint() : m_hint;
}

void TMenuItem::SetHint(const QString& hint)
{
    m_hint = hint;
    m_hintOwn = m_action && hint != m_action->Hint();
    changed();
}

void TMenuItem::SetDefault(bool on)
{
    if (on == m_default)
        return;
    // Siblings are cleared before this item is marked, so receivers of their Change never see two
    // defaults on the level.
    if (on && m_parent)
        for (TMenuItem* sibling : m_parent->m_items)
            if (sibling != this && sibling->m_default) {
                sibling->m_default = false;
                sibling->changed();
            }
    m_default = on;
    changed();
}

void TMenuItem::Click()
{
    if (m_action)
        m_action->Execute();
    else if (OnClick)
        OnClick(this);
}

void TMenuItem::InitiateAction()
{
    if (m_action)
        m_action->Update();
}

// When the item already sits in this level, Insert takes it out first and clamps the index: of 3
// items, index 3 becomes 2, still the end.
void TMenuItem::Add(TMenuItem* item)
{
    Insert(Count(), item);
}

void TMenuItem::Insert(int index, TMenuItem* item)
{
    if (!item || item == this)
        return;
    // An item has one parent at a time. Leaving the old one comes before the clamping below,
    // because Count() shrinks when both are the same item.
    if (item->m_parent)
        item->m_parent->Remove(item);
    index = qBound(0, index, Count());
    m_items.insert(index, item);
    item->m_parent = this;
    // The mark is taken off first because SetDefault returns early on an unchanged value and would
    // leave another default in this level.
    if (item->m_default) {
        item->m_default = false;
        item->SetDefault(true);
    }
    changed();
}

void TMenuItem::Remove(TMenuItem* item)
{
    if (!item || item->m_parent != this)
        return;
    m_items.removeAll(item);
    item->m_parent = nullptr;
    changed();
}

// The index must be in range. Remove comes first, so Change is emitted while the item still exists
// but is no longer in the list.
void TMenuItem::Delete(int index)
{
    TMenuItem* item = m_items.at(index);
    Remove(item);
    delete item;
}

void TMenuItem::Clear()
{
    while (!m_items.isEmpty())
        Delete(Count() - 1);
}

int TMenuItem::IndexOf(const TMenuItem* item) const
{
    return int(m_items.indexOf(const_cast<TMenuItem*>(item)));
}

TMenuItem* TMenuItem::Find(const QString& caption) const
{
    const QString wanted = StripAccelerators(caption);
    for (TMenuItem* item : m_items)
        if (StripAccelerators(item->Caption()).compare(wanted, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

// The index counts positions after the item is taken out: moving A of A, B, C to 2 gives B, C, A.
// Only the parent reports the change.
void TMenuItem::SetMenuIndex(int index)
{
    if (!m_parent)
        return;
    TMenuItem* parent = m_parent;
    parent->m_items.removeAll(this);
    parent->m_items.insert(qBound(0, index, parent->Count()), this);
    parent->changed();
}

// Only the root item carries the menu pointer, so the walk goes to the top; a tree that belongs to
// no popup menu gives nullptr.
TPopupMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* root = this;
    while (root->m_parent)
        root = root->m_parent;
    return root->m_menu;
}

// --- TPopupMenu ---

TPopupMenu::TPopupMenu(QObject* owner) : QObject(owner), m_items(new TMenuItem(this))
{
    m_items->m_menu = this;
}

TPopupMenu::~TPopupMenu()
{
    // The shown QMenu is a child of the popup component, not of this object, so it would otherwise
    // outlive the popup menu.
    delete m_shown;
}

void TPopupMenu::Popup(int x, int y)
{
    // The handler runs first because it may add, remove or change items, and the update and the
    // build below have to see the result.
    if (OnPopup)
        OnPopup(this);
    // The items show their actions' present state.
    std::function<void(TMenuItem*)> initiate = [&](TMenuItem* level) {
        for (int i = 0; i < level->Count(); ++i) {
            level->Items(i)->InitiateAction();
            initiate(level->Items(i));
        }
    };
    initiate(m_items);
    // A menu still open from an earlier call is replaced, and its entries are forgotten before
    // build fills the list again.
    delete m_shown;
    m_entries.clear();
    QMenu* menu = build(m_items, m_popupComponent);
    m_shown = menu;
    // The deletion waits for the event loop, so the menu is not destroyed inside its own signal;
    // m_shown then becomes nullptr by itself.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(QPoint(x, y));
}

// Copies the items' state into a new QMenu, one call per level. Later changes to an item do not
// reach the copy; they show at the next Popup. A hidden item is skipped together with its
// sub-items.
QMenu* TPopupMenu::build(TMenuItem* level, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    for (int i = 0; i < level->Count(); ++i) {
        TMenuItem* item = level->Items(i);
        if (!item->Visible())
            continue;
        QAction* entry = nullptr;
        if (item->IsLine()) {
            entry = menu->addSeparator();
        } else {
            QString text = item->Caption();
            // The text after the tab is only displayed by Qt in the short-cut column; key presses
            // are answered by IsShortCut.
            const QString keys = ShortCutToText(item->ShortCut());
            if (!keys.isEmpty())
                text += u'\t' + keys;
            if (item->Count() > 0) {
                // The submenu is a child of the menu above it and is freed with it. Its entry gets
                // no click handler; only items without sub-items do.
                QMenu* sub = build(item, menu);
                sub->setTitle(text);
                entry = menu->addMenu(sub);
            } else {
                entry = menu->addAction(text);
                // The item may be deleted while the menu is open, so the entry holds it weakly and
                // a late click does nothing.
                QPointer<TMenuItem> guarded(item);
                connect(entry, &QAction::triggered, this, [guarded] {
                    if (guarded)
                        CallEventHandler([&] { guarded->Click(); });
                });
            }
            entry->setEnabled(item->Enabled());
            if (item->Checked()) {
                // Only checked items are made checkable, so the others show no empty box. Qt's own
                // toggling on a click touches the entry, not the item.
                entry->setCheckable(true);
                entry->setChecked(true);
            }
            if (m_images && item->ImageIndex() >= 0)
                entry->setIcon(m_images->GetIcon(item->ImageIndex()));
            if (!item->Hint().isEmpty())
                entry->setStatusTip(GetLongHint(item->Hint()));
            if (item->Default()) {
                menu->setDefaultAction(entry);
                QFont bold = entry->font();
                bold.setBold(true);
                entry->setFont(bold);
            }
        }
        m_entries.append({QPointer<QAction>(entry), QPointer<TMenuItem>(item)});
    }
    return menu;
}

QAction* TPopupMenu::ShownEntry(const TMenuItem* item) const
{
    if (!m_shown)
        return nullptr;
    for (const auto& e : m_entries)
        if (e.second == item)
            return e.first;
    return nullptr;
}

// Searches depth first in menu order. A hidden item hides its whole branch, and an item with
// sub-items is never the match itself, though its sub-items can be.
TMenuItem* TPopupMenu::FindItemByShortCut(TShortCut shortCut) const
{
    if (shortCut == scNone)
        return nullptr;
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* level) -> TMenuItem* {
        for (int i = 0; i < level->Count(); ++i) {
            TMenuItem* item = level->Items(i);
            if (!item->Visible())
                continue;
            if (item->Count() == 0 && item->ShortCut() == shortCut)
                return item;
            if (TMenuItem* found = find(item))
                return found;
        }
        return nullptr;
    };
    return find(m_items);
}

// OnPopup does not run here; only the found item's action is updated, so that Enabled() is
// current. If that item turns out disabled, no further match is tried.
bool TPopupMenu::IsShortCut(TShortCut shortCut)
{
    TMenuItem* item = FindItemByShortCut(shortCut);
    if (!item)
        return false;
    item->InitiateAction();
    if (!item->Enabled())
        return false;
    // With an action the result is Execute's own, so an action that reports false leaves the
    // short-cut to the next menu in ControlChainIsShortCut.
    if (TAction* action = item->Action())
        return action->Execute();
    if (!item->OnClick)
        return false;
    item->OnClick(item);
    return true;
}

// --- controls ---

TPopupMenu* ControlPopupMenu(const QWidget* control)
{
    auto it = PopupLinks().constFind(control);
    return it == PopupLinks().constEnd() ? nullptr : it->menu.data();
}

void SetControlPopupMenu(QWidget* control, TPopupMenu* menu, bool showOnContextMenu)
{
    if (!control)
        return;
    auto& links = PopupLinks();
    auto it = links.find(control);
    // The old connection has to go first, or one right click would run two handlers after a menu
    // is replaced.
    if (it != links.end()) {
        QObject::disconnect(it->connection);
        links.erase(it);
    }
    if (!menu) {
        if (showOnContextMenu)
            control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    PopupLink link;
    link.menu = menu;
    if (showOnContextMenu) {
        control->setContextMenuPolicy(Qt::CustomContextMenu);
        // The handler looks the menu up at the time of the request, so a menu destroyed since then
        // is simply not shown.
        link.connection = QObject::connect(control, &QWidget::customContextMenuRequested, control, [control](const QPoint& pos) {
            TPopupMenu* m = ControlPopupMenu(control);
            if (!m || !m->AutoPopup)
                return;
            // Scroll areas report the position in their viewport.
            const auto* area = qobject_cast<const QAbstractScrollArea*>(control);
            const QPoint global = area ? area->viewport()->mapToGlobal(pos) : control->mapToGlobal(pos);
            // Set before Popup, which uses the component as the parent of the QMenu it builds.
            m->SetPopupComponent(control);
            CallEventHandler([&] { m->Popup(global.x(), global.y()); });
        });
    }
    links.insert(control, link);
    // The table is keyed by address, and a later control could get the same one; without this it
    // would inherit the old control's menu.
    QObject::connect(control, &QObject::destroyed, [control] { PopupLinks().remove(control); });
}

// The walk ends with the control's own window, so the menus of an owner window behind a dialog are
// not asked. A menu that answers false passes the short-cut on to the parent.
bool ControlChainIsShortCut(QWidget* control, TShortCut shortCut)
{
    for (QWidget* w = control; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        TPopupMenu* menu = ControlPopupMenu(w);
        if (menu && menu->IsShortCut(shortCut))
            return true;
    }
    return false;
}

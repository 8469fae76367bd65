#pragma once
// Menu items and popup menus. An item linked to an action shows the action's caption,
// short-cut, image, check mark, visibility and enabled state and runs the action when
// clicked; a value set on the item itself that differs from the action's (a caption, a
// short-cut) stays the item's own. A hidden action hides its items. One item per level may
// be the default item, drawn bold. A popup menu is shown on a right click of the controls
// it is attached to; before it shows, its OnPopup runs and its items' actions are updated.
// A control's popup menu also answers short-cuts while the focus is in that control or a
// control inside it, before the form's action lists.

#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ActnList.h"
#include "Classes.h"
#include "Keys.h"

class QAction;
class QWidget;
class TImageList;
class TPopupMenu;

class TMenuItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    explicit TMenuItem(QObject* owner = nullptr);
    ~TMenuItem() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // The linked action (nullptr: none). Unlinking keeps the values the item showed.
    TAction* Action() const { return m_action; }
    void SetAction(TAction* action);

    // Effective values: the item's own where it has one, else the action's.
    QString Caption() const;
    void SetCaption(const QString& caption);
    TShortCut ShortCut() const;
    void SetShortCut(TShortCut shortCut);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Checked() const;
    void SetChecked(bool checked);
    int ImageIndex() const;
    void SetImageIndex(int index);
    QString Hint() const;
    void SetHint(const QString& hint);
    // Setting one item of a level default clears the others of that level.
    bool Default() const { return m_default; }
    void SetDefault(bool on);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    bool IsLine() const { return Caption() == QLatin1String("-"); }

    TNotifyEvent OnClick;
    // The linked action's Execute, else OnClick.
    void Click();
    // Runs the linked action's update.
    void InitiateAction();

    // Sub-items.
    int Count() const { return int(m_items.size()); }
    TMenuItem* Items(int index) const { return m_items.at(index); }
    TMenuItem* operator[](int index) const { return m_items.at(index); }
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);   // the item is no longer a sub-item; not freed
    void Delete(int index);         // frees the sub-item
    void Clear();                   // frees every sub-item
    int IndexOf(const TMenuItem* item) const;
    // The sub-item with this caption, ignoring case and "&" marks; nullptr when none.
    TMenuItem* Find(const QString& caption) const;
    TMenuItem* Parent() const { return m_parent; }
    int MenuIndex() const { return m_parent ? m_parent->IndexOf(this) : -1; }
    void SetMenuIndex(int index);
    // The popup menu whose tree holds the item, or nullptr.
    TPopupMenu* GetParentMenu() const;

signals:
    void Change();

private:
    friend class TPopupMenu;
    void actionChanged();
    void changed();

    QPointer<TAction> m_action;
    QMetaObject::Connection m_actionConnection;
    TMenuItem* m_parent = nullptr;
    QList<TMenuItem*> m_items;
    TPopupMenu* m_menu = nullptr; // set on the root item
    // Own values and whether they override the action's.
    QString m_caption;
    bool m_captionOwn = false;
    TShortCut m_shortCut = scNone;
    bool m_shortCutOwn = false;
    bool m_visible = true;
    bool m_visibleOwn = false;
    bool m_enabled = true;
    bool m_enabledOwn = false;
    bool m_checked = false;
    bool m_checkedOwn = false;
    int m_imageIndex = -1;
    bool m_imageIndexOwn = false;
    QString m_hint;
    bool m_hintOwn = false;
    bool m_default = false;
    int m_tag = 0;
};

class TPopupMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
public:
    explicit TPopupMenu(QObject* owner = nullptr);
    ~TPopupMenu() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    TMenuItem* Items() const { return m_items; }
    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images) { m_images = images; }
    bool AutoPopup = true;

    // The control the menu was last shown for.
    QWidget* PopupComponent() const { return m_popupComponent; }
    void SetPopupComponent(QWidget* control) { m_popupComponent = control; }

    TNotifyEvent OnPopup;
    // Runs OnPopup, updates the items' actions and shows the menu at a screen position; it
    // returns at once, and a chosen item is clicked when the operator chooses it.
    void Popup(int x, int y);
    // The menu while it is shown, else nullptr (tests click its entries).
    QMenu* ShownMenu() const { return m_shown; }
    // The shown entry of an item, while the menu is shown.
    QAction* ShownEntry(const TMenuItem* item) const;

    // The first visible item (at any depth) with this short-cut is clicked when, after its
    // action's update, it is enabled; true when it was.
    bool IsShortCut(TShortCut shortCut);
    TMenuItem* FindItemByShortCut(TShortCut shortCut) const;

private:
    QMenu* build(TMenuItem* level, QWidget* parent);

    TMenuItem* m_items;
    TImageList* m_images = nullptr;
    QPointer<QWidget> m_popupComponent;
    QPointer<QMenu> m_shown;
    QList<QPair<QPointer<QAction>, QPointer<TMenuItem>>> m_entries;
};

// The popup menu of a control: shown on its context-menu request (right click, menu key)
// unless the control shows it itself (showOnContextMenu false).
TPopupMenu* ControlPopupMenu(const QWidget* control);
void SetControlPopupMenu(QWidget* control, TPopupMenu* menu, bool showOnContextMenu = true);
// The popup menus of the control and its parents, nearest first, asked for a short-cut.
bool ControlChainIsShortCut(QWidget* control, TShortCut shortCut);

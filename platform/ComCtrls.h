#pragma once
// Tool bars and tool buttons. A tool bar lays its buttons out from the left in creation
// order, skipping hidden ones, and shows the pictures of its image list (and, with
// ShowCaptions, the captions under them). A button linked to an action shows the action's
// caption, hint, picture, visibility, enabled and checked state and runs it when clicked; a
// value set on the button itself that differs from the action's stays the button's own.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include "ActnList.h"
#include "Classes.h"
#include "ExtCtrls.h"

class TImageList;
class TToolBar;

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(TToolButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
public:
    // A button on a tool bar is laid out by it, after the buttons made before it.
    explicit TToolButton(QWidget* parent = nullptr);
    ~TToolButton() override;

    TAction* Action() const { return m_action; }
    void SetAction(TAction* action); // nullptr unlinks; the button keeps what it showed

    QString Caption() const;
    void SetCaption(const QString& caption);
    QString Hint() const;
    void SetHint(const QString& hint);
    int ImageIndex() const;
    void SetImageIndex(int index);
    TToolButtonStyle Style() const { return m_style; }
    void SetStyle(TToolButtonStyle style);
    bool IsSeparator() const { return m_style == tbsSeparator || m_style == tbsDivider; }
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Down() const;
    void SetDown(bool down);

    // The linked action's Execute, else OnClick.
    void Click();
    TNotifyEvent OnClick;

    TToolBar* ToolBar() const;
    // Re-reads the action and the tool bar's pictures.
    void RefreshFromAction();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TToolBar;
    void apply();

    QPointer<TAction> m_action;
    QMetaObject::Connection m_actionConnection;
    TToolButtonStyle m_style = tbsButton;
    QString m_caption;
    bool m_captionOwn = false;
    QString m_hint;
    bool m_hintOwn = false;
    int m_imageIndex = -1;
    bool m_imageIndexOwn = false;
    bool m_visible = true;
    bool m_visibleOwn = false;
    bool m_enabled = true;
    bool m_enabledOwn = false;
    bool m_down = false;
    bool m_downOwn = false;
};

class TToolBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(bool EdgeBottom READ EdgeBottom WRITE SetEdgeBottom)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
public:
    explicit TToolBar(QWidget* parent = nullptr);
    ~TToolBar() override;

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign align) { SetControlAlign(this, align); }
    // With auto size the bar is as high as its buttons (plus the lower edge line).
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    bool Flat() const { return m_flat; }
    void SetFlat(bool on);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool on);
    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return m_buttonHeight; }
    void SetButtonHeight(int height);
    // A line along the lower edge.
    bool EdgeBottom() const { return m_edgeBottom; }
    void SetEdgeBottom(bool on);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // Width of a separator button.
    int SeparatorWidth = 8;

    TImageList* Images() const { return m_images; }
    void SetImages(TImageList* images);

    int ButtonCount() const { return int(m_buttons.size()); }
    TToolButton* Buttons(int index) const { return m_buttons.at(index); }

    // Places the buttons again (the bar does this itself when buttons change).
    void Realign();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TToolButton;
    void addButton(TToolButton* button);
    void removeButton(TToolButton* button);
    void refreshButtons();

    QList<TToolButton*> m_buttons;
    QPointer<TImageList> m_images;
    QMetaObject::Connection m_imagesConnection;
    bool m_autoSize = false;
    bool m_flat = true;
    bool m_showCaptions = false;
    int m_buttonWidth = 23;
    int m_buttonHeight = 22;
    bool m_edgeBottom = false;
    TColor m_color = clBtnFace;
    bool m_realigning = false;
};

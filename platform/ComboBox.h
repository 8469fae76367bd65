#pragma once
// The desktop combo box on QComboBox: Items as a string list, ItemIndex, Text, Style, the
// drop-down, the edit's selection, the events, and a message hook through which a derived
// control sees (and may drop) the mouse and keyboard input of the box, its edit and its list.

#include <QComboBox>
#include <QString>
#include <functional>
#include <memory>

#include "Classes.h"

class QLineEdit;
class QAbstractItemView;
class QKeyEvent;
class QInputMethodEvent;

enum TComboBoxStyle {
    csDropDown,          // editable text with a list
    csSimple,            // editable text, list always shown (here: editable text with a list)
    csDropDownList,      // choice from the list only
    csOwnerDrawFixed,    // choice from the list only, items drawn by the owner
    csOwnerDrawVariable, // choice from the list only, items drawn by the owner
};

// The window messages a combo box's message hook is told about.
namespace kvmsg {
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr unsigned WM_CUT = 0x0300;
inline constexpr unsigned WM_PASTE = 0x0302;
} // namespace kvmsg

// Virtual-key codes as the key events carry them (TCustomComboBox::KeyDown).
namespace vk {
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F4 = 0x73;
} // namespace vk

// Which window of the box a message is meant for.
enum class TComboWindow { Control, Edit, List };

struct TMessage {
    unsigned Msg = 0;
    // WM_KEYDOWN / WM_SYSKEYDOWN: the virtual-key code; WM_CHAR: the UTF-16 code unit (control
    // characters as their codes: Ctrl+C = 3, Backspace = 8, Enter = 13); otherwise 0.
    int WParam = 0;
    Qt::KeyboardModifiers Modifiers;
    TComboWindow Window = TComboWindow::Control;
};

class TCustomComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(quint32 Color READ Color WRITE SetColor)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)

public:
    explicit TCustomComboBox(QWidget* parent = nullptr);
    ~TCustomComboBox() override;

    // The display list. Changes show at once; a batch between BeginUpdate and EndUpdate
    // rebuilds the list once at the end. Its OnChange is the box's own.
    TStrings& Items();
    const TStrings& Items() const;

    // The chosen row (while the list is open: its highlighted row); -1 for none. Setting it
    // from code raises no change event; -1 also empties the edit.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // The edit's text (editable styles) or the chosen item's text (list styles). Setting it
    // from code raises no change event; in the list styles it chooses the item of that text.
    QString Text() const;
    virtual void SetText(const QString& text); // the caret goes to the start

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    bool IsEditableStyle() const { return m_style == csDropDown || m_style == csSimple; }

    int DropDownCount() const;
    void SetDropDownCount(int count);

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool enabled) { setEnabled(enabled); }
    // The edit's background, 0x00BBGGRR.
    quint32 Color() const;
    void SetColor(quint32 color);
    QFont Font() const { return font(); }
    void SetFont(const QFont& f) { setFont(f); }

    // Opens the list when a character is typed into a closed box.
    bool AutoDropDown = false;

    bool DroppedDown() const;
    void SetDroppedDown(bool down);
    // Fits the open list to its items: as many rows as there are items, at most
    // DropDownCount, at least one.
    void AdjustDropDown();
    // The open list's minimum width in pixels; the list is never narrower than the control,
    // so DroppedWidth() is at least the control's width.
    void SetDroppedWidth(int width);
    int DroppedWidth() const;
    // Width in pixels of a text drawn with the control's font.
    int TextWidth(const QString& text) const;
    // Makes the inner edit of the editable styles read-only or editable; kept for an edit
    // that a later change of style creates.
    void SetEditReadOnly(bool readOnly);

    // The edit's selection: start (the caret when nothing is selected) and length.
    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int start);
    void SetSelLength(int length);
    // Selects [start, end); the caret goes to end.
    void SetSel(int start, int end);
    int CaretPos() const;

    // Clears the items and the text.
    virtual void Clear();

    QLineEdit* EditWindow() const;        // nullptr in the list styles
    QAbstractItemView* ListWindow() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject* sender, QChar& key)> OnKeyPress;

    // Takes the next character that is queued for the box behind the one being handled (the
    // rest of a character typed as two code units, or of a committed input-method text), as
    // a window procedure takes the next WM_CHAR off the queue. False when none is queued.
    bool TakeQueuedChar(QChar& ch);

    void showPopup() override;
    void hidePopup() override;

protected:
    // A box built in the given style from the start. The list styles make no edit (and no
    // completer) only to throw it away again; the box ends up as one switched to that style
    // with SetStyle after the default constructor (same size, same list scroll bar).
    TCustomComboBox(QWidget* parent, TComboBoxStyle initialStyle);

    // The platform's change and click handling: they raise OnChange / OnClick.
    virtual void Change();
    virtual void Click();
    // The list is about to open: raises OnDropDown.
    virtual void DropDown();
    virtual void CloseUp();
    // key 0 on return: consumed.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    // key 0 on return: consumed. The base raises OnKeyPress and opens the list for a typed
    // character when AutoDropDown is on.
    virtual void KeyPress(QChar& key);

    // Every translated message of the control, its edit and its list passes here first;
    // false drops it (and the Qt event behind it) without any default processing.
    //   left button press / double click / release -> WM_LBUTTONDOWN / DBLCLK / UP
    //   wheel on the control                         -> WM_MOUSEWHEEL
    //   key press -> WM_KEYDOWN (WM_SYSKEYDOWN with Alt), then one WM_CHAR per code unit it
    //   types (a dropped key down drops its characters too); an input method's committed
    //   text -> WM_CHAR per code unit; Ctrl+V / Shift+Insert and Ctrl+X / Shift+Delete add
    //   WM_PASTE / WM_CUT after their characters; so do Paste and Cut of the edit's menu.
    // In the editable styles keys are the edit's (also while the open list has the keyboard,
    // except the keys that move in the list); in the list styles they are the control's.
    // Tab, and Enter / Escape of a closed box, reach KeyDown / KeyPress but not this hook:
    // they belong to the form. Tab with the list open closes the list, then moves on.
    virtual bool FilterMessage(TMessage& msg);
    // Called after WM_PASTE and WM_CUT of the edit have had their default processing.
    virtual void MessageHandled(const TMessage& msg);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Items_;
    friend class Items_;
    enum class KeyOutcome { Deliver, Dropped, ToParent };
    void mirrorInsert(int index, const QString& s);
    void mirrorDelete(int index);
    void mirrorPut(int index, const QString& s);
    void mirrorClear();
    void rebuildList();
    void syncItems() const;
    QWidget* popupWindow() const;
    KeyOutcome handleKey(QKeyEvent* ev, TComboWindow window);
    // Runs the characters through the message hook and KeyPress; true when all of them came
    // through unchanged. survived: the characters left for the edit.
    bool handleChars(const QString& text, Qt::KeyboardModifiers mods, TComboWindow window,
                     QString& survived);
    bool handleInputMethod(QInputMethodEvent* ev);
    // WM_PASTE / WM_CUT of the edit: through the hook, then the edit's own handling.
    void clipboardMessage(unsigned message, Qt::KeyboardModifiers mods);
    void showEditMenu(const QPoint& globalPos);
    void applyDroppedWidth();

    std::unique_ptr<Items_> m_items;
    TComboBoxStyle m_style = csDropDown;
    quint32 m_color = 0x00FFFFFF;
    int m_droppedWidth = 0;
    bool m_adjusting = false;
    bool m_rebuilding = false;
    bool m_openEmpty = false; // asked open while there were no rows to show
    bool m_editReadOnly = false;
    QString m_queue;     // code units queued behind the character being handled
    QChar m_pendingHigh; // a first half of a character that waits for its second half
};

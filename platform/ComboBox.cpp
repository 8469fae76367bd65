#include "ComboBox.h"
#include "Keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include "Colors.h"

// The display list. Single changes go to the Qt list as they happen (so the choice stays on
// its row when a line is added or inserted elsewhere); a batch, or a change the list makes by
// itself (Sort, Assign), rebuilds the Qt list once at its OnChange.
class TCustomComboBox::Items_ : public TStringList {
public:
    explicit Items_(TCustomComboBox* owner) : m_owner(owner)
    {
        Sender = owner;
        OnChange = [this](QObject*) {
            if (!m_direct)
                m_owner->rebuildList();
        };
    }

    void Insert(int index, const QString& s) override { InsertObject(index, s, nullptr); }
    void InsertObject(int index, const QString& s, void* object) override
    {
        Direct d(this);
        TStringList::InsertObject(index, s, object);
        if (d.live)
            m_owner->mirrorInsert(index, s);
    }
    void Delete(int index) override
    {
        Direct d(this);
        TStringList::Delete(index);
        if (d.live)
            m_owner->mirrorDelete(index);
    }
    void Put(int index, const QString& s) override
    {
        Direct d(this);
        TStringList::Put(index, s);
        if (d.live)
            m_owner->mirrorPut(index, s);
    }
    void Clear() override
    {
        Direct d(this);
        TStringList::Clear();
        if (d.live)
            m_owner->mirrorClear();
    }

private:
    // Outside update mode, the change is mirrored by the override and the OnChange that the
    // base raises on the way is skipped; inside update mode the rebuild at EndUpdate does it.
    struct Direct {
        explicit Direct(Items_* l) : list(l), live(l->UpdateCount() == 0 && !l->m_direct)
        {
            if (live)
                list->m_direct = true;
            else
                list->Pending = true;
        }
        ~Direct()
        {
            if (live)
                list->m_direct = false;
        }
        Items_* list;
        bool live;
    };
    TCustomComboBox* m_owner;
    bool m_direct = false;

public:
    bool Pending = false; // changed in update mode, not yet in the Qt list
};

namespace {

// The character codes a key event stands for, as WM_CHAR would carry them: Ctrl+letter as
// its control code, no character for Alt combinations or keys that type nothing.
QString CharsOfKey(const QKeyEvent* ev)
{
    const Qt::KeyboardModifiers mods = ev->modifiers();
    if (mods & Qt::AltModifier)
        return {};
    const int key = ev->key();
    if (key == Qt::Key_Delete)
        return {};
    if (mods & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QString(QChar(char16_t(key - Qt::Key_A + 1)));
        return {};
    }
    switch (key) {
    case Qt::Key_Backspace: return QString(QChar(u'\b'));
    case Qt::Key_Return:
    case Qt::Key_Enter: return QString(QChar(u'\r'));
    case Qt::Key_Escape: return QString(QChar(u'\x1b'));
    case Qt::Key_Tab: return QString(QChar(u'\t'));
    case Qt::Key_Backtab: return {};
    default: break;
    }
    QString text = ev->text();
    // Keys without a character of their own (arrows, F-keys) may still carry control text.
    if (text.size() == 1 && text[0].unicode() < 0x20)
        return {};
    if (text.size() == 1 && text[0].unicode() == 0x7f)
        return {};
    return text;
}

bool IsDialogKey(const QKeyEvent* ev)
{
    const int key = ev->key();
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

// Keys the open list handles itself; everything else belongs to the edit.
bool IsListKey(const QKeyEvent* ev)
{
    switch (ev->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

} // namespace

TCustomComboBox::TCustomComboBox(QWidget* parent) : TCustomComboBox(parent, csDropDown) {}

TCustomComboBox::TCustomComboBox(QWidget* parent, TComboBoxStyle initialStyle)
    : QComboBox(parent), m_items(new Items_(this))
{
    setMaxVisibleItems(8);
    setInsertPolicy(QComboBox::NoInsert);
    if (initialStyle == csDropDown || initialStyle == csSimple) {
        SetStyle(initialStyle);
    } else {
        // What making the box editable and then a list again leaves behind, without the edit:
        // the list's vertical scroll bar as the editable box sets it, and the size fitted once.
        m_style = initialStyle;
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        if (style()->styleHint(QStyle::SH_ComboBox_Popup, &opt, this))
            view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        if (!testAttribute(Qt::WA_Resized))
            adjustSize();
    }
    // A choice in the list by the user: click, then change.
    connect(this, &QComboBox::activated, this, [this](int) {
        Click();
        Change();
    });
    QAbstractItemView* list = view();
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    installEventFilter(this);
}

TCustomComboBox::~TCustomComboBox()
{
    // Qt's own teardown may touch the list and its windows; neither the string list nor the
    // message hook may call back by then.
    m_items->OnChange = nullptr;
    removeEventFilter(this);
    view()->removeEventFilter(this);
    view()->viewport()->removeEventFilter(this);
    if (lineEdit())
        lineEdit()->removeEventFilter(this);
}

TStrings& TCustomComboBox::Items() { return *m_items; }
const TStrings& TCustomComboBox::Items() const { return *m_items; }

void TCustomComboBox::syncItems() const
{
    // A change in update mode shows at EndUpdate; code that reads or sets the choice in the
    // middle of a batch sees the lines as they are now.
    if (m_items->UpdateCount() > 0 && (m_items->Pending || count() != m_items->Count()))
        const_cast<TCustomComboBox*>(this)->rebuildList();
}

int TCustomComboBox::ItemIndex() const
{
    syncItems();
    if (DroppedDown()) {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    return currentIndex();
}

void TCustomComboBox::SetItemIndex(int index)
{
    syncItems();
    if (index < 0 || index >= count())
        index = -1;
    setCurrentIndex(index);
    if (index < 0 && lineEdit())
        lineEdit()->setText(QString());
    if (DroppedDown())
        view()->setCurrentIndex(index >= 0 ? model()->index(index, modelColumn()) : QModelIndex());
}

QString TCustomComboBox::Text() const
{
    if (lineEdit())
        return lineEdit()->text();
    const int i = currentIndex();
    return i >= 0 ? itemText(i) : QString();
}

void TCustomComboBox::SetText(const QString& text)
{
    if (QLineEdit* edit = lineEdit()) {
        // The caret goes to the start of the new text, as the platform's edit puts it.
        edit->setText(text);
        edit->setCursorPosition(0);
        return;
    }
    const int i = m_items->IndexOf(text);
    if (i >= 0)
        SetItemIndex(i);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    const bool editable = style == csDropDown || style == csSimple;
    m_style = style;
    if (editable == (lineEdit() != nullptr))
        return;
    setEditable(editable);
    if (QLineEdit* edit = lineEdit()) {
        // The edit types and completes nothing on its own; the list is the box's Items.
        setCompleter(nullptr);
        edit->setAcceptDrops(false);
        // Nor does finishing an edit (focus leaving, Enter) turn the text into a choice.
        disconnect(edit, &QLineEdit::editingFinished, this, nullptr);
        disconnect(edit, &QLineEdit::returnPressed, this, nullptr);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString&) { Change(); });
        // A read-only box stays read-only when it gets an edit.
        edit->setReadOnly(m_editReadOnly);
    }
}

int TCustomComboBox::DropDownCount() const { return maxVisibleItems(); }
void TCustomComboBox::SetDropDownCount(int count) { setMaxVisibleItems(qMax(1, count)); }

quint32 TCustomComboBox::Color() const { return m_color; }

void TCustomComboBox::SetColor(quint32 color)
{
    m_color = color;
    // Every style paints the field with Base (the list styles too, see paintEvent).
    QPalette p = palette();
    p.setColor(QPalette::Base, ColorToQColor(color));
    setPalette(p);
}

void TCustomComboBox::paintEvent(QPaintEvent* event)
{
    if (IsEditableStyle()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The list styles look as the platform's do: a field in the box's colour showing the
    // chosen text, not a push button, so the grey of a read-only box shows in every style.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.editable = true;
    // Styles that fill an editable box's frame with Button leave the field to the edit,
    // which a list style has not: the field takes Base here.
    opt.palette.setColor(QPalette::Button, opt.palette.color(QPalette::Base));
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    opt.editable = false;
    opt.palette.setColor(QPalette::ButtonText, opt.palette.color(QPalette::Text));
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}

QWidget* TCustomComboBox::popupWindow() const
{
    return view()->parentWidget();
}

bool TCustomComboBox::DroppedDown() const
{
    const QWidget* popup = popupWindow();
    return m_openEmpty || (popup && popup->isVisible());
}

void TCustomComboBox::SetDroppedDown(bool down)
{
    if (down == DroppedDown())
        return;
    if (down)
        showPopup();
    else
        hidePopup();
}

void TCustomComboBox::AdjustDropDown()
{
    if (!DroppedDown() || count() == 0)
        return;
    m_openEmpty = false;
    // Lay the open list out again for its present rows, without announcing a new drop-down.
    const int row = ItemIndex();
    m_adjusting = true;
    auto reset = qScopeGuard([this] { m_adjusting = false; });
    QComboBox::showPopup();
    applyDroppedWidth();
    view()->setCurrentIndex(row >= 0 ? model()->index(row, modelColumn()) : QModelIndex());
}

void TCustomComboBox::SetDroppedWidth(int width)
{
    m_droppedWidth = qMax(0, width);
    if (QWidget* popup = popupWindow())
        popup->setMinimumWidth(m_droppedWidth);
    if (DroppedDown())
        applyDroppedWidth();
}

int TCustomComboBox::DroppedWidth() const
{
    return qMax(m_droppedWidth, width());
}

void TCustomComboBox::applyDroppedWidth()
{
    QWidget* popup = popupWindow();
    if (popup && popup->width() < m_droppedWidth)
        popup->resize(m_droppedWidth, popup->height());
}

int TCustomComboBox::SelStart() const
{
    const QLineEdit* edit = lineEdit();
    if (!edit)
        return 0;
    return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

int TCustomComboBox::SelLength() const
{
    const QLineEdit* edit = lineEdit();
    return edit && edit->hasSelectedText() ? edit->selectionLength() : 0;
}

void TCustomComboBox::SetSelStart(int start)
{
    SetSel(start, start);
}

void TCustomComboBox::SetSelLength(int length)
{
    const int start = SelStart();
    SetSel(start, start + qMax(0, length));
}

void TCustomComboBox::SetSel(int start, int end)
{
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    const int n = int(edit->text().size());
    start = qBound(0, start, n);
    end = qBound(0, end, n);
    if (start == end)
        edit->setCursorPosition(start);
    else
        edit->setSelection(start, end - start);
}

int TCustomComboBox::CaretPos() const
{
    const QLineEdit* edit = lineEdit();
    return edit ? edit->cursorPosition() : 0;
}

void TCustomComboBox::Clear()
{
    m_items->Clear();
    SetItemIndex(-1);
    if (lineEdit())
        lineEdit()->clear();
}

QLineEdit* TCustomComboBox::EditWindow() const { return lineEdit(); }

int TCustomComboBox::TextWidth(const QString& text) const
{
    return QFontMetrics(font()).horizontalAdvance(text);
}

void TCustomComboBox::SetEditReadOnly(bool readOnly)
{
    m_editReadOnly = readOnly;
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(readOnly);
}
QAbstractItemView* TCustomComboBox::ListWindow() const { return view(); }

bool TCustomComboBox::TakeQueuedChar(QChar& ch)
{
    if (m_queue.isEmpty())
        return false;
    ch = m_queue.front();
    m_queue.remove(0, 1);
    return true;
}

void TCustomComboBox::showPopup()
{
    if (m_adjusting) {
        QComboBox::showPopup();
        return;
    }
    if (m_openEmpty) {
        // Open with nothing to show (the button and F4 come here, as Qt sees no list): they
        // close it as they would close a shown list; rows that came meanwhile show now.
        if (count() == 0)
            hidePopup();
        else
            AdjustDropDown();
        return;
    }
    if (DroppedDown())
        return;
    DropDown();
    if (count() == 0) {
        // Qt shows no empty list; the list counts as open until it closes or gets rows.
        m_openEmpty = true;
        return;
    }
    if (QWidget* popup = popupWindow())
        popup->setMinimumWidth(m_droppedWidth);
    QComboBox::showPopup();
    applyDroppedWidth();
}

void TCustomComboBox::hidePopup()
{
    const bool wasDown = DroppedDown();
    m_openEmpty = false;
    QComboBox::hidePopup();
    if (wasDown)
        CloseUp();
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::Click()
{
    if (OnClick)
        OnClick(this);
}

void TCustomComboBox::DropDown()
{
    if (OnDropDown)
        OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TCustomComboBox::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TCustomComboBox::KeyPress(QChar& key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
    if (key.isNull() || !AutoDropDown)
        return;
    if (key == u'\t') {
        if (DroppedDown())
            SetDroppedDown(false);
    } else if (key.unicode() >= 0x20 && !DroppedDown()) {
        SetDroppedDown(true);
    }
}

bool TCustomComboBox::FilterMessage(TMessage&) { return true; }
void TCustomComboBox::MessageHandled(const TMessage&) {}

// ---- the Items mirror ----

namespace {

// The edit's text, caret and selection, put back after the Qt list changed under it (the
// list's own handling would move the caret or take the text of another row).
class EditStateScope {
public:
    explicit EditStateScope(QLineEdit* edit) : m_edit(edit)
    {
        if (!m_edit)
            return;
        m_text = m_edit->text();
        m_cursor = m_edit->cursorPosition();
        m_selStart = m_edit->hasSelectedText() ? m_edit->selectionStart() : -1;
        m_selLength = m_edit->selectionLength();
    }
    ~EditStateScope()
    {
        if (!m_edit)
            return;
        const bool same = m_edit->text() == m_text;
        if (!same)
            m_edit->setText(m_text);
        if (m_selStart >= 0) {
            // Keep the caret at whichever end of the selection it was.
            if (m_cursor == m_selStart)
                m_edit->setSelection(m_selStart + m_selLength, -m_selLength);
            else
                m_edit->setSelection(m_selStart, m_selLength);
        } else if (!same || m_edit->cursorPosition() != m_cursor) {
            m_edit->setCursorPosition(m_cursor);
        }
    }
    EditStateScope(const EditStateScope&) = delete;
    EditStateScope& operator=(const EditStateScope&) = delete;

private:
    QLineEdit* m_edit;
    QString m_text;
    int m_cursor = 0;
    int m_selStart = -1;
    int m_selLength = 0;
};

} // namespace

void TCustomComboBox::mirrorInsert(int index, const QString& s)
{
    // A new line chooses nothing (Qt would choose the first line of an empty list); a chosen
    // line stays chosen where it moves.
    QSignalBlocker block(this);
    EditStateScope keep(lineEdit());
    const int chosen = currentIndex();
    insertItem(index, s);
    setCurrentIndex(chosen < 0 ? -1 : (index <= chosen ? chosen + 1 : chosen));
}

void TCustomComboBox::mirrorDelete(int index)
{
    // Deleting the chosen line leaves no choice.
    QSignalBlocker block(this);
    EditStateScope keep(lineEdit());
    const int chosen = currentIndex();
    removeItem(index);
    setCurrentIndex(chosen < 0 || chosen == index ? -1 : (index < chosen ? chosen - 1 : chosen));
}

void TCustomComboBox::mirrorPut(int index, const QString& s)
{
    QSignalBlocker block(this);
    EditStateScope keep(lineEdit());
    setItemText(index, s);
}

void TCustomComboBox::mirrorClear()
{
    // Clearing the lines keeps the edit's text, as the platform's list does.
    QSignalBlocker block(this);
    EditStateScope keep(lineEdit());
    QComboBox::clear();
}

void TCustomComboBox::rebuildList()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    auto reset = qScopeGuard([this] { m_rebuilding = false; });
    QSignalBlocker block(this);
    EditStateScope keep(lineEdit());
    m_items->Pending = false;
    const int oldIndex = currentIndex();
    const QString oldItem = oldIndex >= 0 ? itemText(oldIndex) : QString();
    const QStringList lines = m_items->ToQStringList();
    QComboBox::clear();
    addItems(lines);
    // The choice stays only where its row still shows the same line.
    if (oldIndex >= 0 && oldIndex < lines.size() && lines[oldIndex] == oldItem)
        setCurrentIndex(oldIndex);
    else
        setCurrentIndex(-1);
}

// ---- messages ----

bool TCustomComboBox::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* edit = lineEdit();
    QAbstractItemView* list = view();
    const bool onControl = watched == this;
    const bool onEdit = edit && watched == edit;
    const bool onList = watched == list || watched == list->viewport();
    if (!onControl && !onEdit && !onList)
        return QComboBox::eventFilter(watched, event);
    const TComboWindow window = onControl ? TComboWindow::Control
                                : onEdit  ? TComboWindow::Edit
                                          : TComboWindow::List;

    if (event->type() == QEvent::FocusOut && onControl && m_openEmpty)
        hidePopup();

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton)
            break;
        TMessage msg;
        msg.Msg = event->type() == QEvent::MouseButtonPress      ? kvmsg::WM_LBUTTONDOWN
                  : event->type() == QEvent::MouseButtonDblClick ? kvmsg::WM_LBUTTONDBLCLK
                                                                 : kvmsg::WM_LBUTTONUP;
        msg.Modifiers = me->modifiers();
        msg.Window = window;
        if (!FilterMessage(msg))
            return true;
        break;
    }
    case QEvent::Wheel: {
        if (!onControl)
            break;
        TMessage msg;
        msg.Msg = kvmsg::WM_MOUSEWHEEL;
        msg.Window = window;
        if (!FilterMessage(msg))
            return true;
        break;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (onEdit) {
            // Keys belong to the box, which hands them on to its edit (and, when it passes
            // them on, to the form). Here the key has then been dealt with.
            QCoreApplication::sendEvent(this, event);
            event->accept();
            return true;
        }
        if (onList && edit) {
            // While the list is open the edit keeps the keyboard, as on the named platform:
            // the list moves and takes its highlight, everything else edits the text.
            if (watched != list)
                break;
            const KeyOutcome outcome = handleKey(ke, TComboWindow::Edit);
            if (outcome == KeyOutcome::Deliver && IsListKey(ke))
                return false;
            if (outcome == KeyOutcome::Deliver)
                edit->event(event);
            return true;
        }
        if (onList && watched != list)
            break;
        const TComboWindow keyWindow = edit && onControl ? TComboWindow::Edit : window;
        switch (handleKey(ke, keyWindow)) {
        case KeyOutcome::Deliver:
            return false;
        case KeyOutcome::ToParent:
            ke->ignore(); // held back from the box, passed on to the form
            return true;
        case KeyOutcome::Dropped:
            return true;
        }
        return true;
    }
    case QEvent::ContextMenu: {
        // Only the edit's standard menu; a menu of the owner's own stays as it is.
        if (!edit || (!onControl && !onEdit) ||
            static_cast<QWidget*>(watched)->contextMenuPolicy() != Qt::DefaultContextMenu)
            break;
        showEditMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::InputMethod: {
        if (!edit || (!onControl && !onEdit))
            break;
        auto* ie = static_cast<QInputMethodEvent*>(event);
        if (ie->commitString().isEmpty())
            break;
        return handleInputMethod(ie);
    }
    default:
        break;
    }
    return QComboBox::eventFilter(watched, event);
}

TCustomComboBox::KeyOutcome TCustomComboBox::handleKey(QKeyEvent* ev, TComboWindow window)
{
    QLineEdit* edit = lineEdit();
    const Qt::KeyboardModifiers mods = ev->modifiers();
    const int qtKey = ev->key();
    const bool enter = qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
    const bool escape = qtKey == Qt::Key_Escape;

    // Focus keys, and Enter / Escape of a closed box, are the form's: the box sees them in
    // KeyDown and KeyPress but holds none of them back.
    if (IsDialogKey(ev) || ((enter || escape) && !DroppedDown())) {
        int key = VirtualKeyFromQt(qtKey);
        KeyDown(key, mods);
        if (key == 0)
            return KeyOutcome::Dropped;
        const QString chars = CharsOfKey(ev);
        if (!chars.isEmpty()) {
            QChar ch = chars[0];
            KeyPress(ch);
        }
        if (IsDialogKey(ev) && DroppedDown()) {
            // Tab with the list open closes the list (keeping the choice as it was), then
            // moves on; the list would otherwise keep the keyboard for the next field's keys.
            hidePopup();
            focusNextPrevChild(qtKey == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return KeyOutcome::Dropped;
        }
        return IsDialogKey(ev) ? KeyOutcome::Deliver : KeyOutcome::ToParent;
    }

    TMessage down;
    down.Msg = (mods & Qt::AltModifier) ? kvmsg::WM_SYSKEYDOWN : kvmsg::WM_KEYDOWN;
    down.WParam = VirtualKeyFromQt(ev->key());
    down.Modifiers = mods;
    down.Window = window;
    if (!FilterMessage(down))
        return KeyOutcome::Dropped;
    int key = down.WParam;
    KeyDown(key, mods);
    const bool keyConsumed = key == 0 && down.WParam != 0;

    QString chars = CharsOfKey(ev);
    // A first half of a character waits for its second half from the next key.
    if (!m_pendingHigh.isNull()) {
        chars.prepend(m_pendingHigh);
        m_pendingHigh = QChar();
    }
    if (!chars.isEmpty() && chars.back().isHighSurrogate()) {
        m_pendingHigh = chars.back();
        chars.chop(1);
        if (chars.isEmpty())
            return KeyOutcome::Dropped;
    }

    QString survived;
    const bool unchanged = handleChars(chars, mods, window, survived);

    // Paste and cut are messages of their own, after the keys that ask for them.
    if (edit && !keyConsumed && unchanged &&
        (ev->matches(QKeySequence::Paste) || ev->matches(QKeySequence::Cut))) {
        clipboardMessage(ev->matches(QKeySequence::Paste) ? kvmsg::WM_PASTE : kvmsg::WM_CUT, mods);
        return KeyOutcome::Dropped;
    }

    if (enter || escape) {
        // The open list closes; Enter takes its highlighted item as the user's choice.
        const int row = ItemIndex();
        hidePopup();
        if (enter && !keyConsumed && row >= 0 && row != currentIndex()) {
            setCurrentIndex(row);
            emit activated(row);
        }
        return KeyOutcome::Dropped;
    }
    if (!keyConsumed && unchanged && chars == CharsOfKey(ev))
        return KeyOutcome::Deliver;
    if (!survived.isEmpty() && edit && !edit->isReadOnly())
        edit->insert(survived);
    return KeyOutcome::Dropped;
}

void TCustomComboBox::clipboardMessage(unsigned message, Qt::KeyboardModifiers mods)
{
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    TMessage msg;
    msg.Msg = message;
    msg.Modifiers = mods;
    msg.Window = TComboWindow::Edit;
    if (!FilterMessage(msg))
        return;
    if (!edit->isReadOnly()) {
        if (message == kvmsg::WM_PASTE)
            edit->paste();
        else
            edit->cut();
    }
    MessageHandled(msg);
}

void TCustomComboBox::showEditMenu(const QPoint& globalPos)
{
    // The edit's own menu, whose Paste and Cut become the messages a key would send.
    QLineEdit* edit = lineEdit();
    QMenu* menu = edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto takeOver = [edit](QAction* action, const char* slot, void (QLineEdit::*method)()) {
        return QObject::disconnect(action, SIGNAL(triggered()), edit, slot) ||
               QObject::disconnect(action, &QAction::triggered, edit, method);
    };
    for (QAction* action : menu->actions()) {
        if (takeOver(action, SLOT(paste()), &QLineEdit::paste))
            connect(action, &QAction::triggered, this, [this] { clipboardMessage(kvmsg::WM_PASTE, {}); });
        else if (takeOver(action, SLOT(cut()), &QLineEdit::cut))
            connect(action, &QAction::triggered, this, [this] { clipboardMessage(kvmsg::WM_CUT, {}); });
    }
    menu->popup(globalPos);
}

bool TCustomComboBox::handleChars(const QString& text, Qt::KeyboardModifiers mods,
                                  TComboWindow window, QString& survived)
{
    bool unchanged = true;
    m_queue = text;
    auto clear = qScopeGuard([this] { m_queue.clear(); });
    QChar ch;
    while (TakeQueuedChar(ch)) {
        TMessage msg;
        msg.Msg = kvmsg::WM_CHAR;
        msg.WParam = ch.unicode();
        msg.Modifiers = mods;
        msg.Window = window;
        if (!FilterMessage(msg)) {
            unchanged = false;
            continue;
        }
        const qsizetype queued = m_queue.size();
        QChar key = ch;
        KeyPress(key);
        if (m_queue.size() != queued)
            unchanged = false; // the handler took the rest of the character itself
        if (key.isNull()) {
            unchanged = false;
            continue;
        }
        if (key != ch)
            unchanged = false;
        survived.append(key);
    }
    return unchanged;
}

bool TCustomComboBox::handleInputMethod(QInputMethodEvent* ev)
{
    QLineEdit* edit = lineEdit();
    QString survived;
    const bool unchanged = handleChars(ev->commitString(), Qt::NoModifier, TComboWindow::Edit,
                                       survived);
    if (unchanged)
        return false; // the edit takes the committed text as it came
    if (!survived.isEmpty() && !edit->isReadOnly())
        edit->insert(survived);
    if (!ev->preeditString().isEmpty()) {
        QInputMethodEvent rest(ev->preeditString(), ev->attributes());
        edit->event(&rest);
    }
    return true;
}

/*
 * Keeps a combo box's items and its parallel list of codes in step, and turns typing, pasting and
 * programmatic choices into one chosen value. In the searchable box an edit of the text flows from
 * the key or message handler through an optional query into LoadItems and FillFromDataSet, then
 * the list opens with the typed text put back. Choosing by value goes through SetValue and
 * LocateValue instead. Two flags shared by both classes stop feedback: SettingValue while a choice
 * is being made, Syncing while the two lists may differ.
 */
#include "kvComboBoxValueEn.h"

#include <QScopeGuard>

namespace {

// Sets a re-entrancy flag for the length of one operation and clears it on every way out.
class FlagScope {
public:
    // The flag ends up false even if it was true before. Code that may run with the flag already
    // set saves and restores the old value instead, as LocateValue does.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    // A copy would clear the flag when it died, while the original operation was still running.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// In these styles the box has no free text, so GetValue can rely on the item index alone.
bool IsListStyle(TComboBoxStyle style)
{
    return style == csDropDownList || style == csOwnerDrawFixed || style == csOwnerDrawVariable;
}

} // namespace

// ---------------------------------------------------------------- TkvComboBoxValueW

TkvComboBoxValueW::TkvComboBoxValueW(QWidget* parent) : TCustomComboBox(parent)
{
    m_values.Sender = this;
    // Changes made directly through Values() reach the box by this hook, which chooses the item
    // anew.
    m_values.OnChange = [this](QObject*) { ValuesChanged(); };
    SetDropDownCount(16);
}

TkvComboBoxValueW::~TkvComboBoxValueW()
{
    // m_values outlives this body, so the hook is taken off first; a late notification would
    // otherwise call into a half-destroyed box.
    m_values.OnChange = nullptr;
}

bool TkvComboBoxValueW::LoadItems(const QString&)
{
    return true;
}

// With Values {"A", ""} and Items {"x", "y", "z"}, index 0 gives "A", 1 gives "y" and 2 gives "z".
// GetValue has no such fallback to the item's text.
QString TkvComboBoxValueW::GetItemValue(int index) const
{
    if (index >= 0 && index < m_values.Count() && !m_values[index].isEmpty())
        return m_values[index];
    if (index >= 0 && index < Items().Count())
        return Items()[index];
    return QString();
}

QString TkvComboBoxValueW::GetValue() const
{
    int k = -1;
    const int index = ItemIndex();
    if (IsListStyle(Style())) {
        k = index;
    } else {
        // With free text the text decides, not the index. The index is kept while its item still
        // shows that text, so of two items with equal texts the chosen one wins over the first
        // that IndexOf would find.
        const QString text = Text();
        if (text.isEmpty())
            k = -1;
        else if (index < 0 || index >= Items().Count() || Items()[index] != text)
            k = Items().IndexOf(text);
        else
            k = index;
    }
    // A chosen item without an entry in Values has no value.
    if (k < 0 || k >= m_values.Count())
        return QString();
    return m_values[k];
}

void TkvComboBoxValueW::SetValue(const QString& value)
{
    // The flag stays set through OnChange, so Change and Click return at once if moving the index
    // or the handler triggers them.
    FlagScope guard(SettingValue);
    const int current = ItemIndex();
    int k = current;
    // The present choice is tested first, so a value carried by several items does not jump to the
    // first of them. A value that no item carries ends as -1, no choice.
    if (k < 0 || GetItemValue(k) != value) {
        k = -1;
        for (int i = 0; i < Items().Count(); ++i) {
            if (GetItemValue(i) == value) {
                k = i;
                break;
            }
        }
    }
    if (k != current) {
        SetItemIndex(k);
        if (OnChange)
            OnChange(this);
    }
}

void TkvComboBoxValueW::ValuesChanged()
{
    // During a refill the lists have different lengths, and a value resolved then could belong to
    // the wrong item.
    if (Syncing)
        return;
    FlagScope guard(Syncing);
    SetValue(GetValue());
}

void TkvComboBoxValueW::Clear()
{
    // Items go before values, so a notification from the emptied values finds no item left to
    // choose.
    TCustomComboBox::Clear();
    m_values.Clear();
}

void TkvComboBoxValueW::Change()
{
    if (SettingValue || Syncing)
        return;
    // The inherited handling comes first. SetValue is virtual, so in the searchable box this also
    // fetches the chosen row; with index -1, as after hand editing, no value is looked up.
    TCustomComboBox::Change();
    const int index = ItemIndex();
    if (index >= 0)
        SetValue(GetItemValue(index));
}

void TkvComboBoxValueW::Click()
{
    if (SettingValue)
        return;
    TCustomComboBox::Click();
    const int index = ItemIndex();
    if (index >= 0)
        SetValue(GetItemValue(index));
}

void TkvComboBoxValueW::DropDown()
{
    // The reload precedes the width measurement below, so new items are measured too. The flag is
    // cleared after one use, and a search sets it again.
    if (ReloadOnDrop && Items().Count() == 0) {
        LoadItems(QString());
        ReloadOnDrop = false;
    }
    TCustomComboBox::DropDown();
    if (DropDownAutoWidth) {
        int w = width();
        // The list does not get narrower than the box: at width 120, a longest text of 150 gives
        // 160.
        for (int i = 0; i < Items().Count(); ++i)
            w = qMax(w, TextWidth(Items()[i]) + 10);
        SetDroppedWidth(w);
    }
}

void TkvComboBoxValueW::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    // Also in the list styles: an edit that a later change of style brings is read-only too.
    SetEditReadOnly(readOnly);
    update();
}

// Returning false swallows the message. A read-only box stays enabled, so focus, caret movement
// and copying must still get through while input that changes the choice does not.
bool TkvComboBoxValueW::FilterMessage(TMessage& msg)
{
    if (!m_readOnly)
        return TCustomComboBox::FilterMessage(msg);
    if (msg.Window == TComboWindow::Control) {
        switch (msg.Msg) {
        case kvmsg::WM_LBUTTONDOWN:
        case kvmsg::WM_LBUTTONDBLCLK:
        case kvmsg::WM_KEYDOWN:
        // The wheel and Alt+Down would change the choice or open the list of a box that
        // takes the keyboard itself (the list styles).
        case kvmsg::WM_MOUSEWHEEL:
            return false;
        case kvmsg::WM_SYSKEYDOWN:
            return msg.WParam == vk::VK_F4;
        default:
            return TCustomComboBox::FilterMessage(msg);
        }
    }
    switch (msg.Msg) {
    case kvmsg::WM_CHAR:
        return msg.WParam == 3; // Ctrl+C: the text can still be copied
    // These keys would move the choice or open the list; others, such as Left and Home, pass so
    // that the caret can move.
    case kvmsg::WM_KEYDOWN:
        switch (msg.WParam) {
        case vk::VK_PRIOR:
        case vk::VK_NEXT:
        case vk::VK_UP:
        case vk::VK_DOWN:
        case vk::VK_F4:
            return false;
        default:
            return TCustomComboBox::FilterMessage(msg);
        }
    case kvmsg::WM_SYSKEYDOWN:
        return msg.WParam == vk::VK_F4; // Alt+F4 still closes the window
    default:
        return TCustomComboBox::FilterMessage(msg);
    }
}

// ---------------------------------------------------------------- TkvComboBoxValueEn

TkvComboBoxValueEn::TkvComboBoxValueEn(QWidget* parent)
    : TkvComboBoxValueW(parent), m_dataSet(std::make_unique<TADODataSet>())
{
    SetText(QString());
}

TkvComboBoxValueEn::~TkvComboBoxValueEn() = default;

// Fields A and B with search "5%" give "(A like '%5[%]%') or (B like '%5[%]%')". An empty search
// gives an empty filter, which restricts nothing, and empty field names are skipped.
QString TkvComboBoxValueEn::SearchFilter(const QStringList& displayFields, const QString& search)
{
    if (search.isEmpty())
        return QString();
    QString literal;
    literal.reserve(search.size() + 8);
    for (QChar c : search) {
        switch (c.unicode()) {
        // A single quote would end the literal early and break the filter expression.
        case u'\'': literal += u"''"; break;
        case u'%': literal += u"[%]"; break;
        case u'*': literal += u"[*]"; break;
        case u'[': literal += u"[[]"; break;
        default: literal += c; break;
        }
    }
    QString filter;
    for (const QString& field : displayFields) {
        if (field.isEmpty())
            continue;
        if (!filter.isEmpty())
            filter += u" or ";
        filter += QStringLiteral("(") + field + QStringLiteral(" like '%") + literal + QStringLiteral("%')");
    }
    return filter;
}

bool TkvComboBoxValueEn::LoadItems(const QString& search)
{
    // In query mode the rows are listed as they stand, so queryRows has to run first. Local rows
    // are filtered here, with the filter off while its text is replaced.
    if (!ConnecttDBQuery) {
        m_dataSet->SetFiltered(false);
        m_dataSet->SetFilter(SearchFilter(DisplayFields, search));
        m_dataSet->SetFiltered(true);
    }
    FillFromDataSet();
    return true;
}

// The names are resolved once per fill; the field objects then read whichever row the data set
// stands on.
std::vector<TField*> TkvComboBoxValueEn::displayFieldObjects() const
{
    std::vector<TField*> fields;
    fields.reserve(size_t(DisplayFields.size()));
    for (const QString& name : DisplayFields)
        fields.push_back(m_dataSet->FieldByName(name));
    return fields;
}

QString TkvComboBoxValueEn::displayText(const std::vector<TField*>& fields) const
{
    QString text;
    for (const TField* field : fields) {
        const QString part = field->AsString();
        // The test is on the text so far, so leading empty parts add no space: "" and "B" give
        // "B", while "A" and "B" give "A B".
        if (text.isEmpty())
            text = part;
        else
            text += u' ' + part;
    }
    return text;
}

void TkvComboBoxValueEn::FillFromDataSet()
{
    Syncing = true;
    Items().BeginUpdate();
    Values().BeginUpdate();
    // Runs on the early return too. Syncing is cleared before the updates end, so a notification
    // sent by the values, which end last, meets two complete lists and can be acted on.
    auto done = qScopeGuard([this] {
        Syncing = false;
        Items().EndUpdate();
        Values().EndUpdate();
    });
    Items().Clear();
    Values().Clear();
    SetItemIndex(-1);
    SetValue(QString());
    if (!m_dataSet->Active() || m_dataSet->IsEmpty())
        return;
    TField* key = m_dataSet->FieldByName(KeyField);
    const std::vector<TField*> fields = displayFieldObjects();
    m_dataSet->First();
    for (int i = 0;; ++i) {
        Values().Add(key->AsString());
        Items().Add(displayText(fields));
        // The test comes after the row is added, so a limit of 0 still lists one row, and a limit
        // of 100 stops at i = 99 with 100 rows listed.
        if (i >= ViewRecordCount - 1)
            break;
        m_dataSet->Next();
        if (m_dataSet->Eof())
            break;
    }
}

void TkvComboBoxValueEn::LocateValue(const QString& value)
{
    // Locate also moves the data set to the row found, and the inserts below read their key and
    // text from it.
    if (!m_dataSet->Active() || !m_dataSet->Locate(KeyField, Variant(value)))
        return;
    if (Values().IndexOf(value) < 0) {
        // The two lists stay in step: the values' notification waits for the item.
        const bool wasSyncing = Syncing;
        Syncing = true;
        auto restore = qScopeGuard([this, wasSyncing] { Syncing = wasSyncing; });
        // Both inserts go to index 0 to keep the lists parallel. The list may thereby exceed
        // ViewRecordCount by one.
        Values().Insert(0, m_dataSet->FieldByName(KeyField)->AsString());
        Items().Insert(0, displayText(displayFieldObjects()));
    }
    // The base version is named explicitly; the override would run the query again and come back
    // here.
    TkvComboBoxValueW::SetValue(value);
}

void TkvComboBoxValueEn::queryRows(const QString& text, bool byKey)
{
    RecordsetPtr rows;
    // Callers test OnQuery first, because calling an empty std::function throws. A handler that
    // leaves rows untouched hands over a null record set.
    OnQuery(text, byKey, rows);
    m_dataSet->SetRecordset(rows);
}

void TkvComboBoxValueEn::SetValue(const QString& value)
{
    // An empty value is ignored, so this call cannot clear the choice. The flag test stops an
    // OnChange handler from starting another lookup while a choice is being made.
    if (value.isEmpty() || SettingValue)
        return;
    if (!ConnecttDBQuery && (!LocalSource || !m_dataSet->Active() || m_dataSet->IsEmpty()))
        return;
    // ValuesChanged may call this with Syncing already set, so the old state is restored rather
    // than cleared.
    const bool wasSyncing = Syncing;
    Syncing = true;
    auto restore = qScopeGuard([this, wasSyncing] { Syncing = wasSyncing; });
    // The query replaces the rows of the data set but not the listed items; LocateValue adds the
    // found row to them if needed.
    if (ConnecttDBQuery && OnQuery)
        queryRows(value, true);
    LocateValue(value);
}

void TkvComboBoxValueEn::search(int caret)
{
    // Read before the refill, because filling the list, opening it and highlighting a row can each
    // change the text.
    const QString s = Text();
    if (ConnecttDBQuery && OnQuery)
        queryRows(s, false);
    if (!LoadItems(s))
        return;
    // This opening shows the rows just found; an empty result must not reload every row.
    ReloadOnDrop = false;
    SetDroppedDown(true);
    AdjustDropDown();
    ReloadOnDrop = true;
    if (!s.isEmpty() && Items().Count() > 0)
        SetItemIndex(0);
    // Highlighting the first match puts that item's text in the edit, so the typed text goes back
    // afterwards, followed by the caret.
    SetText(s);
    if (caret > 0)
        SetSel(caret, caret);
}

void TkvComboBoxValueEn::KeyPress(QChar& key)
{
    if (Style() != csDropDown)
        return;
    const ushort code = key.unicode();
    // Control codes such as Ctrl+C (3) and Enter (13) keep their normal handling. Backspace (8)
    // and Tab (9) lie between the two ranges and are treated below.
    if ((code >= 1 && code <= 7) || (code >= 10 && code <= 29))
        return;
    if (code == 9) {
        if (AutoDropDown && DroppedDown())
            SetDroppedDown(false);
        return;
    }
    const QString text = Text();
    const int start = SelStart();
    const int end = start + SelLength();
    int caret = start;
    if (code == 8) {
        if (end > start) {
            // The old row no longer stands for the edited text. With the index at -1, the Change
            // call below looks up no value.
            SetItemIndex(-1);
            SetText(text.left(start) + text.mid(end));
            SetSel(start, start);
            caret = start;
        } else if (!text.isEmpty() && start > 0) {
            // Back over a whole character: a pair of code units goes together.
            int p = start;
            // For "a" followed by a surrogate pair and the caret at 3, p drops to 2, so left(1)
            // keeps "a" and the caret lands at 1.
            while (p > 1 && text[p - 1].isLowSurrogate() && text[p - 2].isHighSurrogate())
                --p;
            SetItemIndex(-1);
            SetText(text.left(p - 1) + text.mid(end));
            SetSel(p - 1, p - 1);
            caret = p - 1;
        } else if (!text.isEmpty()) {
            // At the start nothing goes, but the highlight does, as for any Backspace.
            SetItemIndex(-1);
            SetText(text);
            caret = 0;
        }
        // A null key marks the character as consumed; the edit would otherwise apply the Backspace
        // a second time.
        key = QChar();
        Change();
    } else if (code == 34 || code == 39) {
        // Quotes would only confuse the search; the box refreshes the list all the same.
        key = QChar();
        if (AutoDropDown && !DroppedDown())
            SetDroppedDown(true);
    } else {
        if (AutoDropDown && !DroppedDown())
            SetDroppedDown(true);
        QString typed(key);
        caret = start + 1;
        if (key.isHighSurrogate()) {
            QChar next;
            // The second half of the pair arrives as its own character. It is taken from the queue
            // now, so that the search does not run on half a character.
            while (TakeQueuedChar(next)) {
                typed += next;
                ++caret;
            }
        }
        // The typed text replaces the selection: "abcd" with "bc" selected and "x" typed becomes
        // "axd", with the caret at 2.
        SetText(text.left(start) + typed + text.mid(end));
        key = QChar();
    }
    search(caret);
}

void TkvComboBoxValueEn::KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    TkvComboBoxValueW::KeyDown(key, shift);
    if (key != vk::VK_RETURN || !DroppedDown() || Items().Count() == 0)
        return;
    // A search leaves its first match highlighted under the typed text. Enter accepts that row:
    // its full text replaces what was typed, then its value is chosen and Change runs. If the text
    // already matches, nothing is left to do.
    const int index = ItemIndex();
    if (index < 0 || index >= Items().Count() || Items()[index] == Text())
        return;
    SetText(Items()[index]);
    SetValue(Values()[index]);
    Change();
}

bool TkvComboBoxValueEn::FilterMessage(TMessage& msg)
{
    // The read-only rules decide first; a message they swallow must not disturb the choice.
    if (!TkvComboBoxValueW::FilterMessage(msg))
        return false;
    if ((msg.Msg == kvmsg::WM_PASTE || msg.Msg == kvmsg::WM_CUT) && msg.Window == TComboWindow::Edit &&
        !ReadOnly() && Style() == csDropDown && ItemIndex() >= 0) {
        // The operator is about to change the text by hand: the row a search highlighted no
        // longer stands for it, so the change that follows must not look its value up.
        const QString text = Text();
        const int start = SelStart();
        const int length = SelLength();
        // Dropping the choice can disturb the text and selection, which the coming cut or paste
        // works on, so both were saved and are put back.
        SetItemIndex(-1);
        SetText(text);
        SetSel(start, start + length);
    }
    return true;
}

void TkvComboBoxValueEn::MessageHandled(const TMessage& msg)
{
    TkvComboBoxValueW::MessageHandled(msg);
    if (ReadOnly() || Style() != csDropDown || msg.Window != TComboWindow::Edit)
        return;
    if (msg.Msg != kvmsg::WM_PASTE && msg.Msg != kvmsg::WM_CUT)
        return;
    // The edit has already carried out the cut or paste, so text and caret are the new ones. They
    // are saved because the refill and the opening list may change them.
    const int caret = SelStart();
    const int length = SelLength();
    const QString s = Text();
    // A paste asks the owner for rows; after a cut in query mode, the rows already held are
    // listed.
    if (msg.Msg == kvmsg::WM_PASTE && ConnecttDBQuery && OnQuery)
        queryRows(s, false);
    if (!LoadItems(s))
        return;
    ReloadOnDrop = false; // as for a typed search
    SetDroppedDown(true);
    ReloadOnDrop = true;
    if (!s.isEmpty() && Items().Count() > 0)
        SetItemIndex(0);
    SetText(s);
    if (caret > 0)
        SetSel(caret, caret + length);
}

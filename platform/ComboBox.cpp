#include "ComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>

class TCustomComboBox::Items_ : public TStringList {
public:
    explicit Items_(TCustomComboBox* owner) : m_owner(owner) {}
    TCustomComboBox* m_owner;
};

int QtKeyToVirtualKey(int) { return 0; }

TCustomComboBox::TCustomComboBox(QWidget* parent) : QComboBox(parent), m_items(new Items_(this)) {}
TCustomComboBox::~TCustomComboBox() = default;
TStrings& TCustomComboBox::Items() { return *m_items; }
const TStrings& TCustomComboBox::Items() const { return *m_items; }
int TCustomComboBox::ItemIndex() const { return currentIndex(); }
void TCustomComboBox::SetItemIndex(int index) { setCurrentIndex(index); }
QString TCustomComboBox::Text() const { return currentText(); }
void TCustomComboBox::SetText(const QString& text) { setEditText(text); }
void TCustomComboBox::SetStyle(TComboBoxStyle style) { m_style = style; }
int TCustomComboBox::DropDownCount() const { return maxVisibleItems(); }
void TCustomComboBox::SetDropDownCount(int count) { setMaxVisibleItems(count); }
unsigned TCustomComboBox::Color() const { return 0; }
void TCustomComboBox::SetColor(unsigned) {}
bool TCustomComboBox::DroppedDown() const { return false; }
void TCustomComboBox::SetDroppedDown(bool) {}
void TCustomComboBox::AdjustDropDown() {}
void TCustomComboBox::SetDroppedWidth(int width) { m_droppedWidth = width; }
int TCustomComboBox::DroppedWidth() const { return m_droppedWidth; }
int TCustomComboBox::SelStart() const { return 0; }
int TCustomComboBox::SelLength() const { return 0; }
void TCustomComboBox::SetSelStart(int) {}
void TCustomComboBox::SetSelLength(int) {}
void TCustomComboBox::SetSel(int, int) {}
int TCustomComboBox::CaretPos() const { return 0; }
void TCustomComboBox::Clear() { clear(); }
QLineEdit* TCustomComboBox::EditWindow() const { return lineEdit(); }
QAbstractItemView* TCustomComboBox::ListWindow() const { return view(); }
bool TCustomComboBox::TakeQueuedChar(QChar&) { return false; }
void TCustomComboBox::showPopup() { QComboBox::showPopup(); }
void TCustomComboBox::hidePopup() { QComboBox::hidePopup(); }
void TCustomComboBox::Change() {}
void TCustomComboBox::Click() {}
void TCustomComboBox::DropDown() {}
void TCustomComboBox::CloseUp() {}
void TCustomComboBox::KeyDown(int&, Qt::KeyboardModifiers) {}
void TCustomComboBox::KeyPress(QChar&) {}
bool TCustomComboBox::FilterMessage(TMessage&) { return true; }
void TCustomComboBox::MessageHandled(const TMessage&) {}
bool TCustomComboBox::eventFilter(QObject* w, QEvent* e) { return QComboBox::eventFilter(w, e); }

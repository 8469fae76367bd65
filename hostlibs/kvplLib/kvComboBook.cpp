/*
 * Fills a drop-down with the host's books and translates between list position and book number.
 * Reload is the one place that fetches: it keeps the listed books in m_listed, in the same order
 * as the combo items, and the rights of every fetched book in m_grants. Value, SetValue and
 * CurBookGrant rely on that shared order, so items and m_listed must change together.
 */
#include "kvComboBook.h"

#include "kvEditButton.h"

#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

TkvComboBook::TkvComboBook(QWidget* parent) : TkvCustomComboBox(parent, csDropDownList)
{
    m_button = new TkvEditButton(this);
    m_button->setVisible(false);
    m_button->OnClick = [this](QObject*) {
        if (!ReadOnly() && isEnabled())
            showPopup();
    };
}

void TkvComboBook::SetBookType(const QString& bookType)
{
    m_bookType = bookType;
    Reload();
}

void TkvComboBook::SetEntryID(int entryID)
{
    m_entryID = entryID;
    Reload();
}

void TkvComboBook::SetShowEditButton(bool show)
{
    m_showEditButton = show;
    m_button->setVisible(show);
    placeButton();
}

void TkvComboBook::Reload()
{
    // Must be read before m_listed is cleared, because Value() looks the number up there.
    const QString before = Value();
    m_listed.clear();
    m_grants.clear();
    if (const IHostServices* host = RegisteredHostServices()) {
        bool numeric = false;
        const int type = m_bookType.toInt(&numeric);
        for (const HostBook& b : host->Books(numeric ? type : 0)) {
            // Stored before the filter, so GetBookGrant also answers for books left out of the
            // list.
            m_grants.insert(b.number, b.grant);
            // Rights 6 lack bit 1 and are skipped; rights 5 have it and stay.
            if (m_entryID == 1 && !(b.grant & 1))
                continue;
            m_listed.append(b);
        }
    }
    int index = -1;
    Items().BeginUpdate();
    Items().Clear();
    for (int i = 0; i < m_listed.size(); ++i) {
        Items().Add(m_listed[i].name);
        if (!before.isEmpty() && QString::number(m_listed[i].number) == before)
            index = i;
    }
    Items().EndUpdate();
    SetItemIndex(index);
}

QString TkvComboBook::Value() const
{
    const int i = ItemIndex();
    return i >= 0 && i < m_listed.size() ? QString::number(m_listed[i].number) : QString();
}

void TkvComboBook::SetValue(const QString& bookNumber)
{
    bool ok = false;
    const int number = bookNumber.trimmed().toInt(&ok);
    int index = -1;
    if (ok)
        for (int i = 0; i < m_listed.size(); ++i)
            if (m_listed[i].number == number) {
                index = i;
                break;
            }
    // Choosing the same book again, or an unknown one while none is chosen, reports no change.
    if (index == ItemIndex())
        return;
    SetItemIndex(index);
    Change();
}

int TkvComboBook::CurBookGrant() const
{
    const int i = ItemIndex();
    // Check for -1 before testing bits: as a bit mask it has every right set.
    if (i < 0 || i >= m_listed.size())
        return -1;
    return m_listed[i].grant;
}

int TkvComboBook::GetBookGrant(int bookNumber) const { return m_grants.value(bookNumber, 0); }

int TkvComboBook::GetBookGrant(const QString& bookNumber) const
{
    bool ok = false;
    const int n = bookNumber.trimmed().toInt(&ok);
    return ok ? GetBookGrant(n) : 0;
}

void TkvComboBook::resizeEvent(QResizeEvent* event)
{
    TkvCustomComboBox::resizeEvent(event);
    placeButton();
}

void TkvComboBook::placeButton()
{
    if (!m_showEditButton)
        return;
    // Left of the drop-down arrow, inside the box.
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    // A height of 24 gives a button of 20, placed 2 from the top.
    const int side = qMax(12, height() - 4);
    m_button->setFixedSize(side, side);
    m_button->move(qMax(0, arrow.left() - side - 1), (height() - side) / 2);
    m_button->raise();
}

#pragma once
// The book picker: the books of one book type that the operator may see, from the host.
// Its value is the chosen book's number as text ("" when none), its text the book's name.
// Rights per book come with the list: 1 maintain, 2 delete, 4 verify.

#include <QHash>
#include <QList>

#include "HostServices.h"
#include "kvComboBox.h"

class TkvEditButton;

class TkvComboBook : public TkvCustomComboBox {
    Q_OBJECT
    Q_PROPERTY(QString BookType READ BookType WRITE SetBookType)
    Q_PROPERTY(int EntryID READ EntryID WRITE SetEntryID)
    Q_PROPERTY(bool ShowEditButton READ ShowEditButton WRITE SetShowEditButton)
    Q_PROPERTY(bool ShowAllSelect READ ShowAllSelect WRITE SetShowAllSelect)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)

public:
    explicit TkvComboBook(QWidget* parent = nullptr);

    // The host's name of the book kinds listed ("管理账套+MOM账套"). The host is asked for
    // Books(n) where n is the text read as a number, or 0 (every book the operator may see)
    // for a named kind. Setting it reloads the list.
    QString BookType() const { return m_bookType; }
    void SetBookType(const QString& bookType);

    // 0 view only: every book of the kind; 1 maintain: only books the operator may maintain
    // (rights bit 1). Setting it reloads the list; the chosen book stays when still listed.
    int EntryID() const { return m_entryID; }
    void SetEntryID(int entryID);

    bool ShowEditButton() const { return m_showEditButton; }
    void SetShowEditButton(bool show);
    bool ShowAllSelect() const { return m_showAllSelect; }
    void SetShowAllSelect(bool show) { m_showAllSelect = show; }
    // Kept for the descriptions that set it; the picker chooses one book.
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool multi) { m_multiSelect = multi; }

    QString Value() const override;
    // Chooses the book with that number ("5" and "05" alike); none when it is not listed.
    // A change of the chosen book is reported through OnChange.
    void SetValue(const QString& bookNumber) override;

    // Rights bits for the chosen book; -1 when none is chosen.
    int CurBookGrant() const;
    // Rights bits for any book of the kind (also one not listed under EntryID 1); 0 for a
    // book the operator may not see.
    int GetBookGrant(int bookNumber) const;
    int GetBookGrant(const QString& bookNumber) const;

    // Asks the host for the books again.
    void Reload();

    const QList<HostBook>& Books() const { return m_listed; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButton();

    QString m_bookType;
    int m_entryID = 0;
    bool m_showEditButton = false;
    bool m_showAllSelect = false;
    bool m_multiSelect = false;
    QList<HostBook> m_listed;
    QHash<int, int> m_grants; // book number -> rights bits, for every book of the kind
    TkvEditButton* m_button = nullptr;
};

#pragma once
// Combo boxes whose display items run parallel to a list of codes.
//
// TkvComboBoxValueW: item i shows Items[i] and stands for Values[i]; code reads and chooses
// by value. A read-only mode holds back the input that would open the list or change the text
// or the choice, without disabling or recolouring the box.
//
// TkvComboBoxValueEn: the searchable box for long code lists from the database. Its items are
// the rows of its own data set; what the user types rebuilds the list from the matching rows,
// either by asking the owner for rows (OnQuery, ConnecttDBQuery true) or by filtering rows the
// owner attached (ConnecttDBQuery false).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ADODataSet.h"
#include "Classes.h"
#include "ComboBox.h"

class TkvComboBoxValueW : public TCustomComboBox {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString Value READ GetValue WRITE SetValue)
    Q_PROPERTY(bool DropDownAutoWidth MEMBER DropDownAutoWidth)

public:
    explicit TkvComboBoxValueW(QWidget* parent = nullptr);
    ~TkvComboBoxValueW() override;

    // Value i belongs to item i.
    TStrings& Values() { return m_values; }
    const TStrings& Values() const { return m_values; }
    // Takes a copy of the lines.
    void SetValues(const TStrings& values) { m_values.Assign(values); }

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    QString Value() const { return GetValue(); }

    // Refills the lists for a filter; here nothing to do.
    virtual bool LoadItems(const QString& filter);
    // Values[i], or the item's own text when the value is missing or empty, or "".
    virtual QString GetItemValue(int index) const;
    // The value of the chosen item ("" when none).
    virtual QString GetValue() const;
    // Chooses the item with that value (an item that already carries it stays chosen);
    // OnChange follows when the choice moved.
    virtual void SetValue(const QString& value);

    // Clears the items, the text and the values.
    void Clear() override;

    // Widen the open list to its longest item.
    bool DropDownAutoWidth = false;

protected:
    void Change() override;
    void Click() override;
    void DropDown() override;
    bool FilterMessage(TMessage& msg) override;

    // The choice follows a new list of values.
    void ValuesChanged();

    bool SettingValue = false;
    // Reload through LoadItems("") at the next drop-down that finds the list empty.
    bool ReloadOnDrop = false;
    bool Syncing = false;

private:
    TStringList m_values;
    bool m_readOnly = false;
};

// Supplies rows for a text: a search text typed or pasted by the user (byKey false) or a
// value to look up by KeyField (byKey true). The record set it leaves in recordset (nullptr
// included) becomes the box's rows.
using TComboQueryEvent =
    std::function<void(const QString& text, bool byKey, RecordsetPtr& recordset)>;

class TkvComboBoxValueEn : public TkvComboBoxValueW {
    Q_OBJECT
    Q_PROPERTY(bool ConnecttDBQuery MEMBER ConnecttDBQuery)
    Q_PROPERTY(int ViewRecordCount MEMBER ViewRecordCount)

public:
    explicit TkvComboBoxValueEn(QWidget* parent = nullptr);
    ~TkvComboBoxValueEn() override;

    // The rows behind the lists, owned by the box.
    TADODataSet* DataSet() const { return m_dataSet.get(); }

    // The field whose text is an item's value.
    QString KeyField;
    // The fields whose texts, joined by one space, are an item's text; a local search looks
    // in them.
    QStringList DisplayFields;
    // Set by the owner once local rows are in DataSet; only tested for being set.
    const void* LocalSource = nullptr;
    bool ConnecttDBQuery = true;
    // Most rows listed at a time (at least one is listed when there are rows).
    int ViewRecordCount = 100;
    TComboQueryEvent OnQuery;

    // Rebuilds the lists for a search text (filtering the local rows when not querying).
    bool LoadItems(const QString& search) override;
    // Rebuilds the lists from the current rows of DataSet.
    void FillFromDataSet();
    // Finds the row of a value, shows it at the top of the list when it is not listed, and
    // chooses it. A value that no row carries leaves the choice as it was.
    void LocateValue(const QString& value);
    void SetValue(const QString& value) override;

    // The filter that finds search in the display fields; the typed text is a literal
    // ("'" doubled, wildcards and "[" written so that they match themselves).
    static QString SearchFilter(const QStringList& displayFields, const QString& search);

protected:
    void KeyDown(int& key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar& key) override;
    bool FilterMessage(TMessage& msg) override;
    void MessageHandled(const TMessage& msg) override;

private:
    QString displayText(const std::vector<TField*>& fields) const;
    std::vector<TField*> displayFieldObjects() const;
    void search(int caret);
    void queryRows(const QString& text, bool byKey);

    std::unique_ptr<TADODataSet> m_dataSet;
};

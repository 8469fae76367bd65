#pragma once
// TADODataSet: a data set fed with a record set (the business answers), with field objects
// for the visible columns, navigation, Locate, filter and sort texts, bookmarks and the
// change notifications that data sources pass on to data-aware controls.

#include "Classes.h"
#include "Recordset.h"
#include "Variant.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TADODataSet;
class TDataSource;

enum TFieldType {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftFMTBcd,
    ftDate,
    ftTime,
    ftDateTime,
};

enum TDataSetState { dsInactive, dsBrowse };

// What a data set tells its data sources.
enum TDataEvent {
    deDataSetChange,  // rows or their order changed (open, filter, sort, delete, reset)
    deDataSetScroll,  // the current record moved
    deRecordChange,   // a value of the current record changed
    deLayoutChange,   // the fields changed
    deUpdateState,    // the state changed (opened, closed)
};

enum TLocateOption { loCaseInsensitive, loPartialKey };

// A set of Locate options: {} or {loCaseInsensitive, loPartialKey}.
class TLocateOptions {
public:
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> options)
    {
        for (TLocateOption o : options)
            m_bits |= 1u << o;
    }
    bool Contains(TLocateOption o) const { return (m_bits >> o) & 1u; }
    TLocateOptions& operator<<(TLocateOption o) { m_bits |= 1u << o; return *this; }
    bool operator==(const TLocateOptions& other) const { return m_bits == other.m_bits; }

private:
    unsigned m_bits = 0;
};

// A bookmark identifies a row of the record set's store; empty = none.
using TBookmark = QByteArray;

// --- field definitions: every column of the record set, hidden ones included ---
class TFieldDef {
public:
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;        // text: maximum length; BCD: digits after the point
    int Precision = 0;
    int NumericScale = 0;
    int FieldNo = 0;     // 1-based column number in the record set
    bool Hidden = false; // no field object
};

class TFieldDefs {
public:
    int Count() const { return int(m_defs.size()); }
    const TFieldDef& operator[](int i) const { return m_defs.at(size_t(i)); }
    const TFieldDef& Items(int i) const { return m_defs.at(size_t(i)); }
    int IndexOf(const QString& name) const;            // ignoring case; -1 when missing
    const TFieldDef* FindDef(const QString& name) const; // nullptr when missing
    const TFieldDef& Find(const QString& name) const;  // EDatabaseError when missing
    void Clear() { m_defs.clear(); }
    void Add(const TFieldDef& def) { m_defs.push_back(def); }

private:
    std::vector<TFieldDef> m_defs;
};

// --- fields: one per visible column, reading the data set's current record ---
// Fields are made on Open and freed on Close (also by SetRecordset and by changing
// EnableBCD while open): look them up again after a refresh instead of keeping them.
class TField {
public:
    TField(TADODataSet* dataSet, const TFieldDef& def, int column);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TADODataSet* DataSet() const { return m_dataSet; }
    QString FieldName() const { return m_name; }
    TFieldType DataType() const { return m_dataType; }
    int FieldNo() const { return m_column + 1; }  // column in the record set, 1-based
    int Index() const { return m_index; }         // position among the fields
    int Size() const { return m_size; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    // Display format for numeric and date fields (FormatFloat / FormatDateTime), "" = plain.
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format) { m_displayFormat = format; }

    bool IsNull() const;
    // The value as this field kind holds it (a BCD field: four decimals).
    virtual Variant AsVariant() const;
    Variant Value() const { return AsVariant(); }
    virtual QString AsString() const;
    virtual int AsInteger() const;
    virtual qint64 AsLargeInt() const;
    virtual double AsFloat() const;
    virtual TDateTime AsDateTime() const;
    virtual bool AsBoolean() const;
    // The text a grid shows: AsString, or the value through DisplayFormat.
    virtual QString DisplayText() const;

protected:
    Variant raw() const; // the stored value of the current record
    friend class TADODataSet;
    TADODataSet* m_dataSet;
    QString m_name;
    TFieldType m_dataType;
    int m_column;
    int m_index = 0;
    int m_size = 0;
    QString m_displayLabel;
    QString m_displayFormat;
    bool m_visible = true;
};

class TIntegerField : public TField { public: using TField::TField; Variant AsVariant() const override; };
class TSmallintField : public TIntegerField { public: using TIntegerField::TIntegerField; };
class TLargeintField : public TField { public: using TField::TField; Variant AsVariant() const override; };
class TBooleanField : public TField {
public:
    using TField::TField;
    Variant AsVariant() const override;
    QString AsString() const override; // "True" / "False"
};
class TFloatField : public TField { public: using TField::TField; Variant AsVariant() const override; };
// Holds four decimals, as a currency value does.
class TBCDField : public TField { public: using TField::TField; Variant AsVariant() const override; };
// Keeps the full stored precision.
class TFMTBCDField : public TField { public: using TField::TField; Variant AsVariant() const override; };
class TStringField : public TField { public: using TField::TField; };
class TWideStringField : public TStringField { public: using TStringField::TStringField; };
// Text "yyyy-mm-dd", with " hh:nn:ss" only when the value has a time of day.
class TDateTimeField : public TField {
public:
    using TField::TField;
    Variant AsVariant() const override;
    QString AsString() const override;
    QString DisplayText() const override;
};

// A data-aware control's link to a data source (the grid implements one).
class TDataLink {
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TADODataSet* DataSet() const;
    bool Active() const; // linked to an open data set

    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}
    virtual void DataSetScrolled() {}
    virtual void RecordChanged(TField* /*field*/) {}
    virtual void LayoutChanged() {}

private:
    friend class TDataSource;
    TDataSource* m_dataSource = nullptr;
};

class TADODataSet : public QObject {
    Q_OBJECT
public:
    explicit TADODataSet(QObject* parent = nullptr);
    ~TADODataSet() override;

    // --- record set ---
    RecordsetPtr Recordset() const { return m_recordset; }
    // Takes the record set and opens on it (nullptr closes). The data set's Filter (when
    // Filtered) and Sort texts are applied to it.
    void SetRecordset(RecordsetPtr recordset);

    // Numeric columns: BCD fields (four decimals) when on, float fields when off.
    bool EnableBCD() const { return m_enableBCD; }
    void SetEnableBCD(bool on);

    // --- state ---
    void Open();   // EDatabaseError without a record set
    void Close();
    bool Active() const { return m_active; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return m_active ? dsBrowse : dsInactive; }

    // --- fields ---
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    int FieldCount() const { return int(m_fields.size()); }
    TField* Fields(int i) const;                   // EDatabaseError out of range
    TField* FieldByName(const QString& name) const; // EDatabaseError when missing
    TField* FindField(const QString& name) const;   // nullptr when missing
    QStringList FieldNames() const;

    // --- navigation ---
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const;
    bool Bof() const;
    int RecNo() const;          // 1-based; -1 when closed or empty
    void SetRecNo(int recNo);   // clamped to 1..RecordCount
    int RecordCount() const;    // rows in the view; 0 when closed
    bool IsEmpty() const;

    // key fields ";"-separated; a single value or an array with one element per field.
    bool Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options = {});

    // --- view ---
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& text);   // EDatabaseError (previous filter kept) when it does not read
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    // The record set's sort text: a new record set comes unsorted.
    QString Sort() const;
    void SetSort(const QString& text);     // EDatabaseError (previous sort kept; also when closed)

    void Delete(); // current record; then the following one (or the new last)
    // Deletes these records (record numbers of the present view) in one step, then stands on
    // the first record; one change notification.
    void DeleteRecords(const std::vector<int>& recNos);

    // --- bookmarks ---
    TBookmark Bookmark() const;             // empty when there is no current record
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    TBookmark GetBookmark() const { return Bookmark(); }
    void GotoBookmark(const TBookmark& bookmark); // EDatabaseError when not valid
    bool BookmarkValid(const TBookmark& bookmark) const;

    // --- controls ---
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // --- events ---
    TNotifyEvent AfterOpen;
    TNotifyEvent AfterClose;
    TNotifyEvent AfterScroll;

    // The current record as fields see it: the painted row while a TActiveRecordScope is
    // alive, else the cursor. 0-based view position, -1 when none.
    int ActivePosition() const;

    // Data sources register themselves.
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);

private:
    friend class TActiveRecordScope;
    friend class TField;
    void checkActive() const;
    void buildFields();
    void clearFields();
    int cursor() const;   // 0-based view position of the current record, -1 when none
    void syncCursor();
    void moveTo(int pos, bool bof, bool eof);
    void afterViewChange();
    void notify(TDataEvent event, TField* field = nullptr);

    RecordsetPtr m_recordset;
    bool m_active = false;
    bool m_enableBCD = true;
    QString m_filter;
    bool m_filtered = false;
    TFieldDefs m_fieldDefs;
    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<TDataSource*> m_sources;
    int m_disableCount = 0;
    bool m_heldEvent = false;
    TDataSetState m_disableState = dsInactive;
    int m_paintPos = -1; // painted row override, -1 = none
    // The cursor: a view position and its row id, so that it follows its row when the
    // view changes underneath; Bof / Eof as flags beside it.
    mutable int m_cur = -1;
    mutable int m_curRow = -1;
    mutable quint64 m_seenVersion = 0;
    mutable bool m_bof = true;
    mutable bool m_eof = true;
};

// While alive, the data set's current record (fields, RecNo) is the given record
// (1-based record number, as a grid row being painted); restored on every way out.
class TActiveRecordScope {
public:
    TActiveRecordScope(TADODataSet& dataSet, int recNo);
    ~TActiveRecordScope();
    TActiveRecordScope(const TActiveRecordScope&) = delete;
    TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

private:
    TADODataSet& m_dataSet;
    int m_saved;
};

#pragma once
// _Recordset: the ADO record set the business answers arrive in. Columns carry their ADO
// type, precision, scale and hidden flag; the rows live once in a store that every clone
// shares, so a delete through one clone is seen by all. Filter and sort are views (index
// vectors) over those rows, never copies.
//
// Cells are typed by column: integer kinds and currency (ten-thousandths) as 64-bit
// integers, float / numeric / date-time as doubles, text in one UTF-16 pool per column,
// plus a null flag. Values come back as Variants with their full stored precision.
//
// Text ordering (sort, <, >) is QString::compare(Qt::CaseInsensitive): case-folded UTF-16
// code units, locale-independent and the same on every machine.

#include "Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

// Errors of the data layer: a missing field, a filter or sort text that does not read,
// an operation on a closed data set or without a current record. Message() is Chinese,
// English() the same in English.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message, const QString& english = QString())
        : std::runtime_error(message.toStdString()), m_message(message),
          m_english(english.isEmpty() ? message : english) {}
    QString Message() const { return m_message; }
    QString English() const { return m_english; }

    // "未找到字段『X』" / "Field 'X' not found"
    static EDatabaseError FieldNotFound(const QString& fieldName);

private:
    QString m_message;
    QString m_english;
};

// ADO column types (values as in ADO's DataTypeEnum).
enum DataTypeEnum {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adGUID = 72,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
};

// How a column's cells are stored.
enum class CellKind { Integer, Boolean, Currency, Double, Decimal, Date, Text };
CellKind CellKindOf(DataTypeEnum type);
// Whether an integer fits a column of this integer type (i1, ui1, i2, ..., i8).
bool IntegerFits(DataTypeEnum type, qint64 value);

// AbsolutePosition outside the rows (values as in ADO's PositionEnum).
enum PositionEnum { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };

enum LockTypeEnum { adLockUnspecified = -1, adLockReadOnly = 1, adLockOptimistic = 3 };

struct RecordsetColumn {
    QString Name;
    DataTypeEnum Type = adVarWChar;
    int Precision = 0;      // numeric: total digits
    int NumericScale = 0;   // numeric: digits after the point
    int DefinedSize = 0;    // text: maximum length, 0 = not stated
    bool Hidden = false;    // rs:hidden: no field object in a data set
    CellKind Kind = CellKind::Text;
};

// One cell of a row handed over in bulk by a reader; Null unless isNull is cleared.
// Integer kinds, boolean and currency units go in i; float, decimal and date in d; text
// as UTF-8 bytes.
struct RawCell {
    bool isNull = true;
    qint64 i = 0;
    double d = 0;
    const char* utf8 = nullptr;
    qsizetype length = 0;
};

class _Recordset;
using RecordsetPtr = std::shared_ptr<_Recordset>;

struct RecordStore;   // the rows, shared by a record set and its clones
class RecordsetCriteria; // a compiled filter text
struct RecordsetIndexCache;

class _Recordset {
public:
    _Recordset();
    ~_Recordset();
    _Recordset(const _Recordset&) = delete;
    _Recordset& operator=(const _Recordset&) = delete;

    static RecordsetPtr Create() { return std::make_shared<_Recordset>(); }

    // --- columns (shared with clones) ---
    // Adds a column; existing rows get Null. Throws when the name is already taken.
    int AddColumn(const QString& name, DataTypeEnum type, int precision = 0, int numericScale = 0,
                  bool hidden = false, int definedSize = 0);
    int FieldCount() const;
    const RecordsetColumn& Column(int col) const;
    QString FieldName(int col) const { return Column(col).Name; }
    DataTypeEnum FieldType(int col) const { return Column(col).Type; }
    bool FieldHidden(int col) const { return Column(col).Hidden; }
    int FieldIndex(const QString& name) const;        // ignoring case; -1 when missing
    int FieldIndexOrThrow(const QString& name) const; // EDatabaseError when missing

    // --- rows ---
    // Appends a row; values are converted to the column types (Null / Unassigned = Null).
    // Throws EDatabaseError when the count differs or a value does not fit. Returns the row id.
    int AppendRow(const QList<Variant>& values);
    void Reserve(int rows);
    // Room for this many UTF-16 units of text in a text column (readers that know the
    // answer's size); pages that stay unused are never touched.
    void ReserveText(int col, qsizetype units);

    // --- clones ---
    // A clone shares rows and columns, starts unfiltered and unsorted on its first row.
    RecordsetPtr Clone(LockTypeEnum lock = adLockUnspecified) const;
    bool ReadOnly() const { return m_readOnly; }

    // --- view ---
    QString Filter() const { return m_filterText; }
    // Empty text clears the filter. A text that does not read, or names a missing field,
    // throws EDatabaseError and leaves the previous filter in place.
    void SetFilter(const QString& criteria);
    QString Sort() const { return m_sortText; }
    // "field [ASC|DESC], ..."; stable, Null first ascending. Throws like SetFilter.
    void SetSort(const QString& sortText);

    int RecordCount() const; // rows in the view
    // 1-based position in the view; adPosBOF / adPosEOF outside, adPosUnknown when empty.
    int AbsolutePosition() const;
    void SetAbsolutePosition(int position); // EDatabaseError outside 1..RecordCount
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    bool Bof() const;
    bool Eof() const;
    bool BOF() const { return Bof(); }
    // (EOF is a macro of <cstdio>, hence only Eof().)

    // Deletes the current row from the shared store: every clone loses it. The position
    // then stands on the following row (or EOF). Throws when there is no current row or
    // the set is a read-only clone.
    void Delete();
    // Deletes these rows (store row ids; unknown or already deleted ones are skipped) in one
    // step, so a view catches up once; the position stands as after Delete of the first of
    // them. Throws on a read-only clone.
    void DeleteRowIds(const std::vector<int>& rowIds);

    // --- values of the current row ---
    Variant Value(int col) const;                 // EDatabaseError at BOF/EOF
    Variant Value(const QString& name) const;     // also when the field is missing
    bool IsNull(int col) const;
    void SetValue(int col, const Variant& value); // converted to the column type

    // --- values by view position (0-based), without moving ---
    Variant ValueAt(int pos, int col) const;
    int RowIdAt(int pos) const;                   // row id in the store
    int PositionOfRow(int rowId) const;           // view position, -1 when not in the view
    bool RowAlive(int rowId) const;

    // --- cells by row id (fast paths for filters, sort, readers) ---
    int StoreRowCount() const;                    // ids 0..n-1, deleted ones included
    int AddNullRow();                             // all Null; returns the row id
    int AppendRawRow(const RawCell* cells);       // one cell per column; returns the row id
    bool CellIsNull(int rowId, int col) const;
    qint64 CellInt(int rowId, int col) const;     // integer kinds, boolean, currency units
    double CellDouble(int rowId, int col) const;  // float, decimal, date
    // A view into the column's text pool: valid until that column's texts change.
    QStringView CellText(int rowId, int col) const;
    Variant CellValue(int rowId, int col) const;
    void SetCellNull(int rowId, int col);
    void SetCellInt(int rowId, int col, qint64 v);
    void SetCellDouble(int rowId, int col, double v);
    void SetCellText(int rowId, int col, QStringView v);
    void SetCellTextUtf8(int rowId, int col, const char* utf8, qsizetype length);
    void SetCell(int rowId, int col, const Variant& v); // converts; EDatabaseError if it does not fit

    // --- look-up (used by the data set's Locate) ---
    // First view position whose cells equal the values (one per column; values converted
    // to the column types), or -1. Uses a hash index built on first use for this column
    // set and case option and dropped whenever the view or the rows change.
    int FindFirst(const std::vector<int>& cols, const QList<Variant>& values, bool caseInsensitive) const;
    // Same with partial text keys (prefix match on text columns); scans the view.
    int FindFirstPartial(const std::vector<int>& cols, const QList<Variant>& values, bool caseInsensitive) const;

    // Bumped whenever the view's rows or order change (delete, append, filter, sort).
    quint64 ViewVersion() const;

private:
    explicit _Recordset(std::shared_ptr<RecordStore> store);
    void sync() const;          // catches the view up with the shared store
    void rebuildView() const;
    void checkWritable() const;
    int currentRow() const;     // row id of the current row, throws at BOF/EOF

    std::shared_ptr<RecordStore> m_store;
    bool m_readOnly = false;
    QString m_filterText;
    QString m_sortText;
    std::shared_ptr<const RecordsetCriteria> m_filter;
    std::vector<std::pair<int, bool>> m_sortKeys; // column, descending

    // The view; mutable because it follows the shared store lazily.
    mutable std::vector<int> m_view;      // row ids in view order
    mutable int m_pos = 0;                // 0-based; -1 = BOF, m_view.size() = EOF
    mutable quint64 m_storeSeen = 0;      // store version the view was built for
    mutable int m_rowsSeen = 0;           // store rows the view has examined
    mutable quint64 m_viewVersion = 1;
    mutable std::vector<int> m_posOfRow;  // row id -> view position, built on demand
    mutable quint64 m_posOfRowVersion = 0;
    mutable std::unique_ptr<RecordsetIndexCache> m_indexes;
};

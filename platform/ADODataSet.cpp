/*
 * Puts a cursor, typed fields and change events on top of a record set. Open builds the fields and
 * stands on the first row; the fields hold no values but read the record set at ActivePosition on
 * each access. The cursor is a view position kept together with its row id and the view version
 * last seen, and cursor() repairs it when that version has moved on. Navigation ends in moveTo,
 * while filter, sort and bulk delete end in afterViewChange. Both report through notify, which
 * holds events back while controls are disabled.
 */
#include "ADODataSet.h"

#include "DataSource.h"
#include "DateUtils.h"
#include "FormatFloat.h"
#include "RecordsetFilter.h"

#include <algorithm>
#include <cmath>

namespace {

[[noreturn]] void closedError()
{
    throw EDatabaseError(QStringLiteral("数据集未打开，不能进行此操作"),
                         QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// Unsigned types go to a wider signed kind where needed: adUnsignedSmallInt reaches 65535, too
// much for 16 signed bits, so it becomes ftInteger. Types not listed are treated as wide text.
TFieldType fieldTypeOf(const RecordsetColumn& c, bool enableBCD)
{
    switch (c.Type) {
    case adSmallInt: case adTinyInt: case adUnsignedTinyInt: return ftSmallint;
    case adInteger: case adUnsignedSmallInt: return ftInteger;
    case adUnsignedInt: case adBigInt: case adUnsignedBigInt: return ftLargeint;
    case adSingle: case adDouble: return ftFloat;
    case adCurrency: return enableBCD ? ftBCD : ftCurrency;
    case adNumeric: case adDecimal:
        if (!enableBCD)
            return ftFloat;
        // Only the precision decides: 18 digits give ftBCD, 19 give ftFMTBcd.
        return c.Precision > 18 ? ftFMTBcd : ftBCD;
    case adBoolean: return ftBoolean;
    case adDBDate: return ftDate;
    case adDBTime: return ftTime;
    case adDate: case adDBTimeStamp: return ftDateTime;
    case adChar: case adVarChar: case adLongVarChar: case adGUID: return ftString;
    default: return ftWideString;
    }
}

// Has to keep step with fieldTypeOf: a kind without a case here gets a text field. ftCurrency
// shares the float field.
std::unique_ptr<TField> makeField(TADODataSet* ds, const TFieldDef& def, int col)
{
    switch (def.DataType) {
    case ftSmallint: return std::make_unique<TSmallintField>(ds, def, col);
    case ftInteger: return std::make_unique<TIntegerField>(ds, def, col);
    case ftLargeint: return std::make_unique<TLargeintField>(ds, def, col);
    case ftFloat: case ftCurrency: return std::make_unique<TFloatField>(ds, def, col);
    case ftBCD: return std::make_unique<TBCDField>(ds, def, col);
    case ftFMTBcd: return std::make_unique<TFMTBCDField>(ds, def, col);
    case ftBoolean: return std::make_unique<TBooleanField>(ds, def, col);
    case ftDate: case ftTime: case ftDateTime: return std::make_unique<TDateTimeField>(ds, def, col);
    case ftString: return std::make_unique<TStringField>(ds, def, col);
    default: return std::make_unique<TWideStringField>(ds, def, col);
    }
}

// Empty parts are dropped, so "ID; ;Name" gives ID and Name.
QStringList splitKeyFields(const QString& keyFields)
{
    QStringList out;
    for (const QString& part : keyFields.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace

// --- field definitions ---

int TFieldDefs::IndexOf(const QString& name) const
{
    for (size_t k = 0; k < m_defs.size(); ++k)
        if (m_defs[k].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(k);
    return -1;
}

// The pointer leads into the vector of definitions, so it is valid only until the next Add or
// Clear, and thus not beyond a Close.
const TFieldDef* TFieldDefs::FindDef(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_defs[size_t(i)];
}

const TFieldDef& TFieldDefs::Find(const QString& name) const
{
    const TFieldDef* d = FindDef(name);
    if (!d)
        throw EDatabaseError::FieldNotFound(name);
    return *d;
}

// --- fields ---

TField::TField(TADODataSet* dataSet, const TFieldDef& def, int column)
    : m_dataSet(dataSet), m_name(def.Name), m_dataType(def.DataType), m_column(column), m_size(def.Size)
{
}

TField::~TField() = default;

// Going through ActivePosition makes a row being painted take precedence over the cursor. An open
// data set without a current row gives Null; a closed one throws.
Variant TField::raw() const
{
    if (!m_dataSet->Active())
        closedError();
    const int pos = m_dataSet->ActivePosition();
    if (pos < 0)
        return Variant::Null();
    return m_dataSet->Recordset()->ValueAt(pos, m_column);
}

bool TField::IsNull() const { return raw().IsNullOrEmpty(); }

Variant TField::AsVariant() const { return raw(); }

namespace {
// Runs fn and returns its value. The two conversion errors leave their empty handlers and go on
// after the try, where a message with the field name is built; other exceptions pass through.
template <typename F>
auto converted(const TField& f, const char* kind, F&& fn) -> decltype(fn())
{
    try {
        return fn();
    } catch (const EVariantError&) {
    } catch (const EConvertError&) {
    }
    const QString v = f.AsVariant().IsString() ? f.AsVariant().ToString() : f.AsVariant().TypeName();
    throw EDatabaseError(QStringLiteral("字段『%1』的值『%2』不能转换为%3").arg(f.FieldName(), v, QString::fromUtf8(kind)),
                         QStringLiteral("Value '%2' of field '%1' cannot be converted").arg(f.FieldName(), v));
}
}

QString TField::AsString() const { return AsVariant().ToString(); }
int TField::AsInteger() const { return converted(*this, "整数", [&] { return AsVariant().ToInt(); }); }
qint64 TField::AsLargeInt() const { return converted(*this, "整数", [&] { return AsVariant().ToInt64(); }); }
double TField::AsFloat() const { return converted(*this, "数字", [&] { return AsVariant().ToDouble(); }); }
TDateTime TField::AsDateTime() const { return converted(*this, "日期", [&] { return AsVariant().ToDateTime(); }); }
bool TField::AsBoolean() const { return converted(*this, "逻辑值", [&] { return AsVariant().ToBool(); }); }

// A null value shows as empty text even when a format is set. The format is for numbers only;
// other values fall back to the virtual AsString, which gives a boolean field its "True" or
// "False".
QString TField::DisplayText() const
{
    const Variant v = AsVariant();
    if (v.IsNullOrEmpty())
        return QString();
    if (!m_displayFormat.isEmpty() && v.IsNumeric())
        return FormatFloat(m_displayFormat, v.ToDouble());
    return AsString();
}

// An Integer variant is passed on as it is; other stored kinds go through ToInt64, which may throw
// when the value is no number.
Variant TIntegerField::AsVariant() const
{
    const Variant v = raw();
    return v.IsNullOrEmpty() || v.Type() == VarType::Integer ? v : Variant(v.ToInt64());
}

Variant TLargeintField::AsVariant() const
{
    const Variant v = raw();
    return v.IsNullOrEmpty() || v.Type() == VarType::Integer ? v : Variant(v.ToInt64());
}

Variant TBooleanField::AsVariant() const
{
    const Variant v = raw();
    return v.IsNullOrEmpty() ? v : Variant(v.ToBool());
}

QString TBooleanField::AsString() const
{
    const Variant v = AsVariant();
    return v.IsNullOrEmpty() ? QString() : (v.ToBool() ? QStringLiteral("True") : QStringLiteral("False"));
}

Variant TFloatField::AsVariant() const
{
    const Variant v = raw();
    return v.IsNullOrEmpty() ? v : Variant(v.ToDouble());
}

Variant TBCDField::AsVariant() const
{
    const Variant v = raw();
    if (v.IsNullOrEmpty() || v.Type() == VarType::Currency)
        return v;
    // The limit test below is a negated "less than" on purpose: comparisons with NaN are false, so
    // NaN takes the decimal branch as well instead of reaching FromCurrency.
    const double d = v.ToDouble();
    // Beyond the money range (about ±9.2E14) a double holds no four decimals anyway: such a
    // value is given as it is stored, so that reading and painting it never fails.
    if (!(std::fabs(d) < 9.2e14))
        return Variant::FromDecimal(d);
    return Variant::FromCurrency(d); // four decimals
}

Variant TFMTBCDField::AsVariant() const
{
    const Variant v = raw();
    if (v.IsNullOrEmpty() || v.Type() == VarType::Decimal)
        return v;
    return Variant::FromDecimal(v.ToDouble());
}

Variant TDateTimeField::AsVariant() const
{
    const Variant v = raw();
    return v.IsNullOrEmpty() || v.IsDate() ? v : Variant::FromDate(v.ToDateTime());
}

// The field type decides, not the value: an ftTime column shows its time alone, without the date
// part.
QString TDateTimeField::AsString() const
{
    const Variant v = AsVariant();
    if (v.IsNullOrEmpty())
        return QString();
    if (m_dataType == ftTime)
        return FormatDateTime(QStringLiteral("hh:nn:ss"), v.ToDateTime());
    return DateTimeToStr(v.ToDateTime()); // "yyyy-mm-dd", with the time only when it has one
}

// Needed because the base version applies the format to numeric values only.
QString TDateTimeField::DisplayText() const
{
    const Variant v = AsVariant();
    if (v.IsNullOrEmpty())
        return QString();
    if (!m_displayFormat.isEmpty())
        return FormatDateTime(m_displayFormat, v.ToDateTime());
    return AsString();
}

// --- data links ---

TDataLink::~TDataLink()
{
    // Leaves the data source so that it keeps no pointer to a dead link. The derived part is
    // already gone here, so the ActiveChanged call reaches the empty base version and not the
    // control's.
    SetDataSource(nullptr);
}

// ActiveChanged comes last, so its handler already sees the new source. Setting the same source
// again does nothing and raises no call.
void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->removeLink(this);
    m_dataSource = source;
    if (m_dataSource)
        m_dataSource->addLink(this);
    ActiveChanged();
}

TADODataSet* TDataLink::DataSet() const { return m_dataSource ? m_dataSource->DataSet() : nullptr; }

// A disabled data source makes the link inactive even when its data set is open.
bool TDataLink::Active() const
{
    TADODataSet* ds = DataSet();
    return ds && ds->Active() && (!m_dataSource || m_dataSource->Enabled());
}

// --- data set ---

TADODataSet::TADODataSet(QObject* parent) : QObject(parent) {}

// Loops over a copy, because a source that detaches itself changes m_sources during the loop.
TADODataSet::~TADODataSet()
{
    const std::vector<TDataSource*> sources = m_sources;
    for (TDataSource* s : sources)
        s->SetDataSet(nullptr);
}

// Close and Open run with controls disabled, so the sources get one summary at the end instead of
// each step. The local struct calls EnableControls even when Open throws; the data set is then
// closed but already holds the new record set. AfterClose and AfterOpen are not held back and
// still fire in between.
void TADODataSet::SetRecordset(RecordsetPtr recordset)
{
    DisableControls();
    struct Enable { TADODataSet* d; ~Enable() { d->EnableControls(); } } enable{this};
    Close();
    m_recordset = std::move(recordset);
    if (m_recordset)
        Open();
}

void TADODataSet::SetEnableBCD(bool on)
{
    if (on == m_enableBCD)
        return;
    m_enableBCD = on;
    if (m_active) {
        // The field kinds depend on it: make the fields again.
        clearFields();
        buildFields();
        notify(deLayoutChange);
    }
}

void TADODataSet::checkActive() const
{
    if (!m_active)
        closedError();
}

void TADODataSet::clearFields()
{
    m_fields.clear();
    m_fieldDefs.Clear();
}

// Needs a record set and empty lists, or definitions would be added twice. Hidden columns get a
// definition but no field, so the two numberings part: with columns A, hidden B and C, field C has
// m_index 1 but reads column 2, and its FieldNo is 3.
void TADODataSet::buildFields()
{
    const _Recordset& rs = *m_recordset;
    for (int c = 0; c < rs.FieldCount(); ++c) {
        const RecordsetColumn& col = rs.Column(c);
        TFieldDef d;
        d.Name = col.Name;
        d.DataType = fieldTypeOf(col, m_enableBCD);
        d.Precision = col.Precision;
        d.NumericScale = col.NumericScale;
        // A BCD field holds at most four decimals: a scale of 6 gives size 4, a scale of 2 stays
        // 2.
        d.Size = d.DataType == ftBCD ? std::min(col.NumericScale, 4) : (d.DataType == ftFMTBcd ? col.NumericScale : col.DefinedSize);
        d.FieldNo = c + 1;
        d.Hidden = col.Hidden;
        m_fieldDefs.Add(d);
        if (col.Hidden)
            continue;
        auto f = makeField(this, d, c);
        f->m_index = int(m_fields.size());
        m_fields.push_back(std::move(f));
    }
}

void TADODataSet::Open()
{
    if (m_active)
        return;
    if (!m_recordset)
        throw EDatabaseError(QStringLiteral("数据集没有记录集，不能打开"), QStringLiteral("The dataset has no record set to open"));
    // The data set's filter goes onto the record set; a text that does not fit it keeps
    // the data set closed. Unfiltered, the record set's own view is left as it came.
    if (m_filtered && !m_filter.trimmed().isEmpty())
        m_recordset->SetFilter(m_filter);
    // Comes after the filter, which may throw, so that a failure there leaves no fields behind.
    buildFields();
    m_active = true;
    m_cur = m_recordset->RecordCount() > 0 ? 0 : -1;
    m_curRow = m_cur >= 0 ? m_recordset->RowIdAt(0) : -1;
    // Noting the version after the filter was set keeps cursor() from taking that change for a new
    // one.
    m_seenVersion = m_recordset->ViewVersion();
    m_bof = true;
    m_eof = m_cur < 0;
    syncCursor();
    // Events go out only now, when fields and cursor are complete, since handlers may read both at
    // once.
    notify(deUpdateState);
    notify(deDataSetChange);
    if (AfterOpen)
        AfterOpen(this);
}

// The flag drops and the fields are freed before the event, so handlers find a closed data set and
// must not touch TField pointers they kept. The record set is kept, so Open can be called again.
void TADODataSet::Close()
{
    if (!m_active)
        return;
    m_active = false;
    clearFields();
    m_cur = -1;
    m_curRow = -1;
    m_paintPos = -1;
    notify(deUpdateState);
    if (AfterClose)
        AfterClose(this);
}

TField* TADODataSet::Fields(int i) const
{
    if (i < 0 || i >= FieldCount())
        throw EDatabaseError(QStringLiteral("字段序号 %1 超出范围").arg(i), QStringLiteral("Field index %1 out of range").arg(i));
    return m_fields[size_t(i)].get();
}

// Knows visible columns only, as hidden ones have no field. Among equal names the first wins.
TField* TADODataSet::FindField(const QString& name) const
{
    for (const auto& f : m_fields)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

TField* TADODataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        throw EDatabaseError::FieldNotFound(name);
    return f;
}

QStringList TADODataSet::FieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->FieldName();
    return out;
}

// The position follows the current row when the view changes underneath (a delete
// through a clone, a filter set on the record set directly).
int TADODataSet::cursor() const
{
    if (!m_active)
        return -1;
    // Comparing versions makes the usual call cheap; the row is searched for only after the view
    // has changed. The members written here are mutable because const readers such as Eof and
    // RecNo come through this method.
    const quint64 v = m_recordset->ViewVersion();
    if (v != m_seenVersion) {
        const int n = m_recordset->RecordCount();
        int p = m_curRow >= 0 ? m_recordset->PositionOfRow(m_curRow) : -1;
        // The row has left the view: stay at the old position as far as it still exists. With
        // m_cur 4 and three rows left, the cursor goes to 2, the last one.
        if (p < 0)
            p = n == 0 ? -1 : std::clamp(m_cur, 0, n - 1);
        m_cur = p;
        m_curRow = p >= 0 ? m_recordset->RowIdAt(p) : -1;
        m_seenVersion = v;
        if (n == 0)
            m_bof = m_eof = true;
    }
    return m_cur;
}

// The record set counts positions from 1, the cursor from 0. On an empty view the record set is
// left alone.
void TADODataSet::syncCursor()
{
    if (m_cur >= 0 && m_recordset)
        m_recordset->SetAbsolutePosition(m_cur + 1);
}

// Callers pass a position that exists in the view, or -1 when it is empty, and decide both flags
// themselves. The event and AfterScroll come after all members are set, and only when the position
// differs; a change of flags alone is silent.
void TADODataSet::moveTo(int pos, bool bof, bool eof)
{
    const int before = cursor();
    m_cur = pos;
    m_curRow = pos >= 0 ? m_recordset->RowIdAt(pos) : -1;
    m_bof = bof;
    m_eof = eof;
    syncCursor();
    if (pos != before) {
        notify(deDataSetScroll);
        if (AfterScroll)
            AfterScroll(this);
    }
}

void TADODataSet::First()
{
    checkActive();
    const int n = RecordCount();
    // An empty view sets both flags, so a loop that runs until Eof does not start.
    moveTo(n > 0 ? 0 : -1, true, n == 0);
}

void TADODataSet::Last()
{
    checkActive();
    const int n = RecordCount();
    moveTo(n > 0 ? n - 1 : -1, n == 0, true);
}

// On the last row the cursor stays and only the Eof flag is set. This is what lets a loop of Next
// until Eof handle each row: with three rows the first two calls move, and the third ends the
// loop.
void TADODataSet::Next()
{
    checkActive();
    const int p = cursor();
    const int n = RecordCount();
    if (p < 0 || p >= n - 1) {
        m_eof = true;
        return;
    }
    moveTo(p + 1, false, false);
}

void TADODataSet::Prior()
{
    checkActive();
    const int p = cursor();
    // Includes -1, the empty view.
    if (p <= 0) {
        m_bof = true;
        return;
    }
    moveTo(p - 1, false, false);
}

// Returns the distance really moved. From position 3 of 5 rows, MoveBy(5) aims at 8, is clamped to
// 4, sets Eof and returns 1. Landing exactly on the first or last row sets no flag.
int TADODataSet::MoveBy(int distance)
{
    checkActive();
    const int p = cursor();
    const int n = RecordCount();
    if (p < 0 || distance == 0)
        return 0;
    const int target = std::clamp(p + distance, 0, n - 1);
    const bool bof = p + distance < 0, eof = p + distance > n - 1;
    moveTo(target, bof, eof);
    return target - p;
}

bool TADODataSet::Eof() const
{
    if (!m_active)
        return true;
    // Called for its side effect: if the view has become empty meanwhile, it sets m_eof before it
    // is read.
    cursor();
    return m_eof;
}

bool TADODataSet::Bof() const
{
    if (!m_active)
        return true;
    cursor();
    return m_bof;
}

// Gives the painted row while a TActiveRecordScope is alive, not the cursor.
int TADODataSet::RecNo() const
{
    const int p = ActivePosition();
    return p < 0 ? -1 : p + 1;
}

void TADODataSet::SetRecNo(int recNo)
{
    checkActive();
    const int n = RecordCount();
    if (n == 0)
        return;
    // Both flags end up false, even when this lands on the first or last record.
    moveTo(std::clamp(recNo, 1, n) - 1, false, false);
}

int TADODataSet::RecordCount() const { return m_active ? m_recordset->RecordCount() : 0; }

bool TADODataSet::IsEmpty() const { return RecordCount() == 0; }

int TADODataSet::ActivePosition() const
{
    if (!m_active)
        return -1;
    // The range test drops the override when the view has shrunk below the painted row; the cursor
    // then counts again.
    if (m_paintPos >= 0 && m_paintPos < m_recordset->RecordCount())
        return m_paintPos;
    return cursor();
}

// The names are resolved by the record set and not through the field objects. The current position
// plays no part in the search, and when nothing is found the cursor stays where it was.
bool TADODataSet::Locate(const QString& keyFields, const Variant& keyValues, TLocateOptions options)
{
    checkActive();
    const QStringList names = splitKeyFields(keyFields);
    if (names.isEmpty())
        throw EDatabaseError(QStringLiteral("没有指定查找的字段"), QStringLiteral("No key fields to locate on"));
    std::vector<int> cols;
    for (const QString& n : names)
        cols.push_back(m_recordset->FieldIndexOrThrow(n));
    QList<Variant> values;
    if (cols.size() == 1) {
        // For one key field a plain value and an array of one element mean the same.
        values << (keyValues.IsArray() && keyValues.ArrayCount() == 1 ? keyValues[0] : keyValues);
        if (values[0].IsArray())
            throw EDatabaseError(QStringLiteral("查找一个字段时只能给一个值"), QStringLiteral("One key field takes one value"));
    } else {
        if (!keyValues.IsArray() || keyValues.ArrayCount() != int(cols.size()))
            throw EDatabaseError(QStringLiteral("查找 %1 个字段需要 %1 个值").arg(cols.size()),
                                 QStringLiteral("%1 key fields need an array of %1 values").arg(cols.size()));
        values = keyValues.Elements();
    }
    const bool ci = options.Contains(loCaseInsensitive);
    const int pos = options.Contains(loPartialKey) ? m_recordset->FindFirstPartial(cols, values, ci)
                                                   : m_recordset->FindFirst(cols, values, ci);
    if (pos < 0)
        return false;
    moveTo(pos, false, false);
    return true;
}

// Open and filtered, the text takes effect at once. Open but unfiltered, it is only parsed, so
// that a bad text throws before it is stored. Closed, there is nothing to check it against, and a
// bad text shows up in Open.
void TADODataSet::SetFilter(const QString& text)
{
    if (m_active) {
        if (m_filtered) {
            m_recordset->SetFilter(text); // throws before anything changes
            m_filter = text;
            afterViewChange();
            return;
        }
        if (!text.trimmed().isEmpty())
            RecordsetCriteria::Parse(text.trimmed(), *m_recordset); // validate now
    }
    m_filter = text;
}

void TADODataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (m_active) {
        // Comes before m_filtered is set, so the flag keeps its old value if the record set
        // refuses the text.
        m_recordset->SetFilter(filtered ? m_filter : QString());
        m_filtered = filtered;
        afterViewChange();
        return;
    }
    m_filtered = filtered;
}

QString TADODataSet::Sort() const
{
    return m_active ? m_recordset->Sort() : QString();
}

void TADODataSet::SetSort(const QString& text)
{
    checkActive();
    m_recordset->SetSort(text);
    afterViewChange();
}

// Unlike cursor(), this does not follow the old row but goes to the first one. Storing the new
// version stops cursor() from repairing the position again. AfterScroll is not called.
void TADODataSet::afterViewChange()
{
    const int n = m_recordset->RecordCount();
    m_cur = n > 0 ? 0 : -1;
    m_curRow = m_cur >= 0 ? m_recordset->RowIdAt(0) : -1;
    m_seenVersion = m_recordset->ViewVersion();
    m_bof = true;
    m_eof = n == 0;
    syncCursor();
    notify(deDataSetChange);
}

void TADODataSet::DeleteRecords(const std::vector<int>& recNos)
{
    checkActive();
    if (recNos.empty())
        return;
    const int n = m_recordset->RecordCount();
    // Record numbers are turned into row ids before anything is deleted, because they shift with
    // each deletion: taking 2 and then 3 out of four rows one by one would remove the second and
    // the fourth. Numbers outside the view are skipped.
    std::vector<int> rows;
    rows.reserve(recNos.size());
    for (int r : recNos)
        if (r >= 1 && r <= n)
            rows.push_back(m_recordset->RowIdAt(r - 1));
    m_recordset->DeleteRowIds(rows);
    afterViewChange();
}

void TADODataSet::Delete()
{
    checkActive();
    const int p = cursor();
    if (p < 0)
        throw EDatabaseError(QStringLiteral("数据集为空，没有可删除的记录"), QStringLiteral("Cannot perform this operation on an empty dataset"));
    // The record set deletes its own current row, so it is first placed on the cursor's row.
    m_recordset->SetAbsolutePosition(p + 1);
    m_recordset->Delete();
    const int n = m_recordset->RecordCount();
    // The following row has moved up into position p, so the cursor stays there. After deleting
    // the last of 5 rows, p is 4 and n is 4: the cursor goes to 3 and Eof is set.
    m_cur = n == 0 ? -1 : std::min(p, n - 1);
    m_curRow = m_cur >= 0 ? m_recordset->RowIdAt(m_cur) : -1;
    m_seenVersion = m_recordset->ViewVersion();
    m_bof = m_cur <= 0;
    m_eof = n == 0 || p >= n;
    syncCursor();
    notify(deDataSetChange);
}

// Stores the row id as decimal text, not the position, so the bookmark still finds its row after a
// new sort. During painting it marks the painted row.
TBookmark TADODataSet::Bookmark() const
{
    const int p = ActivePosition();
    if (p < 0)
        return TBookmark();
    return QByteArray::number(m_recordset->RowIdAt(p));
}

// A row that exists but has no position in the present view makes the bookmark invalid too.
bool TADODataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!m_active || bookmark.isEmpty())
        return false;
    bool ok = false;
    const int row = bookmark.toInt(&ok);
    return ok && m_recordset->PositionOfRow(row) >= 0;
}

void TADODataSet::GotoBookmark(const TBookmark& bookmark)
{
    checkActive();
    if (!BookmarkValid(bookmark))
        throw EDatabaseError(QStringLiteral("书签指向的记录不存在"), QStringLiteral("Record not found"));
    moveTo(m_recordset->PositionOfRow(bookmark.toInt()), false, false);
}

// Calls nest; only the outermost one notes the state and clears the held mark, so that
// EnableControls can compare with the state before the whole block.
void TADODataSet::DisableControls()
{
    if (m_disableCount++ == 0) {
        m_disableState = State();
        m_heldEvent = false;
    }
}

// However many events were held, at most two go out: deUpdateState if the state differs, then
// deDataSetChange if the data set is open. A close and reopen within the block therefore sends
// only deDataSetChange, and so does a mere scroll. A call without a matching DisableControls is
// ignored.
void TADODataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    const bool stateChanged = m_disableState != State();
    const bool held = m_heldEvent;
    m_heldEvent = false;
    if (stateChanged)
        notify(deUpdateState);
    if (m_active && (held || stateChanged))
        notify(deDataSetChange);
}

// A source is listed once, so attaching it again does not double its events.
void TADODataSet::AttachDataSource(TDataSource* source)
{
    if (source && std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TADODataSet::DetachDataSource(TDataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

void TADODataSet::notify(TDataEvent event, TField* field)
{
    // A held event leaves only a mark; its kind and field are lost.
    if (m_disableCount > 0) {
        m_heldEvent = true;
        return;
    }
    const std::vector<TDataSource*> sources = m_sources; // a handler may detach one
    for (TDataSource* s : sources)
        if (std::find(m_sources.begin(), m_sources.end(), s) != m_sources.end())
            s->DataEvent(event, field);
}

// --- painting override ---

TActiveRecordScope::TActiveRecordScope(TADODataSet& dataSet, int recNo)
    : m_dataSet(dataSet), m_saved(dataSet.m_paintPos)
{
    // The check comes before the override is set, because the destructor does not run when a
    // constructor throws and nothing would restore it. A closed data set counts 0 records, so
    // every number is refused.
    const int n = dataSet.RecordCount();
    if (recNo < 1 || recNo > n)
        throw EDatabaseError(QStringLiteral("记录号 %1 超出范围（共 %2 条）").arg(recNo).arg(n),
                             QStringLiteral("Record number %1 out of range (%2 records)").arg(recNo).arg(n));
    dataSet.m_paintPos = recNo - 1;
}

TActiveRecordScope::~TActiveRecordScope()
{
    // Puts back the value found at the start and not -1, so an inner scope hands back to the outer
    // one. Nested scopes must end in reverse order.
    m_dataSet.m_paintPos = m_saved;
}

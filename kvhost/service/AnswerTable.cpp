/*
 * Collects a business method's answer in a record set and turns it into rowset XML. The
 * constructor fixes the columns; rows are then added whole, or as Null rows whose cells are set
 * one by one. The static helpers convert Qt dates and stored date texts into the day numbers that
 * date cells hold.
 */
#include "AnswerTable.h"

#include "Recordset.h"
#include "RowsetXml.h"

namespace {
// Date and DateTime share one column type, so a pure date is simply a value without a day
// fraction. Text leaves the switch and takes the string type below.
DataTypeEnum columnType(AnswerTable::Kind kind)
{
    switch (kind) {
    case AnswerTable::Integer: return adInteger;
    case AnswerTable::Number: return adDouble;
    case AnswerTable::Date:
    case AnswerTable::DateTime: return adDBTimeStamp;
    case AnswerTable::Text: break;
    }
    return adVarWChar;
}

// Day zero of TDateTime, so 1900-01-01 is day 2 and 2024-01-01 is day 45292.
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
} // namespace

AnswerTable::AnswerTable(const QList<Column>& columns) : m_rs(std::make_unique<_Recordset>())
{
    for (const Column& c : columns)
        m_rs->AddColumn(c.name, columnType(c.kind));
}

// The destructor and the moves are defined here because unique_ptr needs the complete _Recordset,
// which the header only declares.
AnswerTable::~AnswerTable() = default;
AnswerTable::AnswerTable(AnswerTable&&) noexcept = default;
AnswerTable& AnswerTable::operator=(AnswerTable&&) noexcept = default;

void AnswerTable::AddRow(const QList<Variant>& values) { m_rs->AppendRow(values); }
void AnswerTable::Reserve(int rows) { m_rs->Reserve(rows); }
int AnswerTable::NewRow() { return m_rs->AddNullRow(); }
void AnswerTable::SetNull(int row, int col) { m_rs->SetCellNull(row, col); }
void AnswerTable::SetInt(int row, int col, qint64 value) { m_rs->SetCellInt(row, col, value); }
void AnswerTable::SetNumber(int row, int col, double value) { m_rs->SetCellDouble(row, col, value); }
void AnswerTable::SetDate(int row, int col, TDateTime value) { m_rs->SetCellDouble(row, col, value); }
void AnswerTable::SetText(int row, int col, const QString& value) { m_rs->SetCellText(row, col, value); }
int AnswerTable::RowCount() const { return m_rs->RecordCount(); }

QString AnswerTable::ToRowsetXml() const { return WriteRowsetXml(*m_rs); }

TDateTime AnswerTable::ToDateTime(const QDate& d) { return TDateTime(d.toJulianDay() - kEpochJulianDay); }

TDateTime AnswerTable::ToDateTime(const QDateTime& dt)
{
    // The time becomes a fraction of the 86400000 milliseconds in a day: 18:00 adds 0.75.
    return ToDateTime(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

bool AnswerTable::IsoDateToDateTime(const QString& text, TDateTime& out)
{
    // The length check comes first, so the fixed positions read below exist.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < lengths[p]; ++i) {
            const QChar c = text[starts[p] + i];
            if (!c.isDigit())
                return false;
            parts[p] = parts[p] * 10 + c.digitValue();
        }
    const QDate d(parts[0], parts[1], parts[2]);
    // Catches texts of the right shape that name no real day, such as 2024-02-30. On every failure
    // out keeps its previous value.
    if (!d.isValid())
        return false;
    out = ToDateTime(d);
    return true;
}

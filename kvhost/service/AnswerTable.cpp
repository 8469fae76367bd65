#include "AnswerTable.h"

#include "Recordset.h"
#include "RowsetXml.h"

namespace {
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
} // namespace

QString AnswerTable::ToRowsetXml() const
{
    _Recordset rs;
    for (const Column& c : m_columns)
        rs.AddColumn(c.name, columnType(c.kind));
    rs.Reserve(int(m_rows.size()));
    for (const QList<Variant>& row : m_rows)
        rs.AppendRow(row);
    return WriteRowsetXml(rs);
}

Variant AnswerTable::TextOrNull(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? Variant::Null() : Variant(v.toString());
}

TDateTime AnswerTable::ToDateTime(const QDate& d)
{
    static const QDate epoch(1899, 12, 30);
    return TDateTime(epoch.daysTo(d));
}

TDateTime AnswerTable::ToDateTime(const QDateTime& dt)
{
    const QTime t = dt.time();
    return ToDateTime(dt.date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

Variant AnswerTable::DateOrNull(const QString& isoDate)
{
    if (isoDate.isEmpty())
        return Variant::Null();
    const QDate d = QDate::fromString(isoDate, Qt::ISODate);
    return d.isValid() ? Variant::FromDate(ToDateTime(d)) : Variant::Null();
}

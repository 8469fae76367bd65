/*
 * Moves a recordset to the row whose key columns hold given values. The column names outlive a
 * change of recordset: SetRecordset resolves them again, and Locate uses the resulting column
 * numbers.
 */
#include "psADOData.h"

void TpsADOData::SetRecordset(RecordsetPtr recordset)
{
    m_recordset = std::move(recordset);
    // Cleared first, so a name the new recordset lacks leaves no column numbers of the old one
    // behind.
    m_cols.clear();
    if (m_recordset && !m_names.isEmpty())
        SetIndexFields(m_names.join(u','));
}

void TpsADOData::SetIndexFields(const QString& fields)
{
    QStringList names;
    for (const QString& n : fields.split(u',', Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            names.append(n.trimmed());
    std::vector<int> cols;
    if (m_recordset)
        for (const QString& n : names)
            cols.push_back(m_recordset->FieldIndexOrThrow(n));
    // Assigned only after every name was found; an exception above keeps the former key.
    m_names = names;
    m_cols = std::move(cols);
}

bool TpsADOData::Locate(const Variant& keyValues)
{
    if (!m_recordset || m_cols.empty())
        return false;
    QList<Variant> values;
    // A single key column also takes a plain value; two columns need an array of exactly two.
    if (m_cols.size() == 1 && !keyValues.IsArray()) {
        values.append(keyValues);
    } else {
        if (!keyValues.IsArray() || keyValues.ArrayCount() != int(m_cols.size()))
            return false;
        values = keyValues.Elements();
    }
    int pos = -1;
    try {
        pos = m_recordset->FindFirst(m_cols, values, false);
    } catch (const EDatabaseError&) {
        return false; // a key value that does not fit the column matches no row
    }
    if (pos < 0)
        return false;
    // FindFirst counts rows from 0, AbsolutePosition from 1.
    m_recordset->SetAbsolutePosition(pos + 1);
    return true;
}

Variant TpsADOData::GetFieldValue(const _Recordset& recordset, int col) { return recordset.Value(col); }

Variant TpsADOData::GetFieldValue(const _Recordset& recordset, const QString& fieldName)
{
    return recordset.Value(recordset.FieldIndexOrThrow(fieldName));
}

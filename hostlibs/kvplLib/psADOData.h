#pragma once
// Keyed access to a record set: set the key fields once, then move to a row by its key
// values through the record set's hash index.

#include <QString>
#include <QStringList>
#include <vector>

#include "Recordset.h"
#include "Variant.h"

class TpsADOData {
public:
    void SetRecordset(RecordsetPtr recordset);
    RecordsetPtr Recordset() const { return m_recordset; }

    // Comma-separated key field names; a name the record set lacks throws EDatabaseError.
    void SetIndexFields(const QString& fields);
    QStringList IndexFields() const { return m_names; }

    // Moves the record set to the first row with these key values (one key: the value; several:
    // a Variant array in key order). False, and the position unchanged, when there is none.
    bool Locate(const Variant& keyValues);

    // A record-set field's value with its full stored precision.
    static Variant GetFieldValue(const _Recordset& recordset, int col);
    static Variant GetFieldValue(const _Recordset& recordset, const QString& fieldName);

private:
    RecordsetPtr m_recordset;
    QStringList m_names;
    std::vector<int> m_cols;
};

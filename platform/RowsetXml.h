#pragma once
// The record set's XML persistence format, the form every business answer takes:
// root `xml`, an `s:Schema` with one `s:AttributeType` per column, then `rs:data` with
// one `z:row` per row. Namespaces are matched by URI, never by prefix. An absent
// attribute is Null, "" an empty text; dates are yyyy-mm-ddThh:mm:ss (with or without Z)
// or yyyy-mm-dd; a column without a type is text.

#include "Recordset.h"

#include <QByteArray>
#include <QString>

// nullptr and a clear message in *error (when given) for: not XML, a wrong root, a row
// attribute that no column declares, a value that does not fit its column's type.
RecordsetPtr ReadRowsetXml(const QString& xml, QString* error = nullptr);
RecordsetPtr ReadRowsetXml(const QByteArray& utf8, QString* error = nullptr);
// The same reading with the rows taken from pugixml's full document tree: what the reader
// does for answers of an unusual shape. Both ways must give the same record set and the
// same message; tests and fuzzing hold them to it.
RecordsetPtr ReadRowsetXmlThroughDocument(const QByteArray& utf8, QString* error = nullptr);

// The record set's view (its filter and sort order), every column, hidden ones flagged.
// Everything is escaped; Null (no attribute) and "" stay apart.
QString WriteRowsetXml(const _Recordset& recordset);
QByteArray WriteRowsetXmlUtf8(const _Recordset& recordset);

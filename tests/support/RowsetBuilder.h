#pragma once
// Record sets and rowset answers from a few lines.
//
//   RecordsetPtr rs = MakeRecordset({"vc_code:string", "vc_name:string"},
//                                   {{"101", "现金"}, {"102", "银行存款"}});
//   QString answer = MakeRowsetXml({"l_id:int", "d_ksrq:date", "en_nll:decimal"},
//                                  {{1, "2024-01-02", 1.5}, {2, Variant::Null(), 3}});
//
// Column kinds: string (default when no ":kind"), int, double, currency, decimal, date, bool;
// a trailing "!" (e.g. "l_xgbz:int!") makes the column hidden. Row values are Variants; a
// text in a date column is read as "yyyy-mm-dd" or "yyyy-mm-ddThh:mm:ss", Variant::Null() is
// Null. A row with fewer values than columns is padded with Null.

#include <QList>
#include <QString>
#include <QStringList>

#include "Variant.h"

#include <memory>

class _Recordset;
using RecordsetPtr = std::shared_ptr<_Recordset>;

RecordsetPtr MakeRecordset(const QStringList& columns, const QList<QList<Variant>>& rows);
QString MakeRowsetXml(const QStringList& columns, const QList<QList<Variant>>& rows);

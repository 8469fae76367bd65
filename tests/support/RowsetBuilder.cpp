/*
 * Turns short column specs and rows of Variants into a record set, and on request into rowset XML.
 * Parse decides each column's name, type and visibility; MakeRecordset adds all the columns first,
 * then fits every row to them. Bad input throws std::invalid_argument, so a mistyped fixture
 * doesn't pass as data.
 */
#include "RowsetBuilder.h"

#include "DateUtils.h"
#include "Recordset.h"
#include "RowsetXml.h"

#include <stdexcept>

namespace {
struct ColumnSpec {
    QString name;
    DataTypeEnum type = adVarWChar;
    bool hidden = false;
};

ColumnSpec Parse(const QString& spec)
{
    ColumnSpec c;
    QString s = spec.trimmed();
    // The mark comes off before the split, or it would end up in the kind: "l_xgbz:int!" gives
    // name "l_xgbz", kind "int", hidden.
    if (s.endsWith(u'!')) {
        c.hidden = true;
        s.chop(1);
    }
    const int colon = s.indexOf(u':');
    c.name = colon < 0 ? s : s.left(colon);
    // Only a missing colon means string. "vc_code:" has an empty kind and throws, as does a space
    // after the colon.
    const QString kind = colon < 0 ? QStringLiteral("string") : s.mid(colon + 1).toLower();
    if (kind == u"string" || kind == u"text")
        c.type = adVarWChar;
    else if (kind == u"int" || kind == u"integer")
        c.type = adInteger;
    else if (kind == u"double" || kind == u"float")
        c.type = adDouble;
    else if (kind == u"currency")
        c.type = adCurrency;
    else if (kind == u"decimal" || kind == u"number" || kind == u"numeric")
        c.type = adNumeric;
    else if (kind == u"date" || kind == u"datetime")
        c.type = adDBTimeStamp;
    else if (kind == u"bool" || kind == u"boolean")
        c.type = adBoolean;
    else
        throw std::invalid_argument(("unknown column kind in " + spec).toStdString());
    return c;
}
} // namespace

RecordsetPtr MakeRecordset(const QStringList& columns, const QList<QList<Variant>>& rows)
{
    RecordsetPtr rs = _Recordset::Create();
    QList<ColumnSpec> specs;
    for (const QString& col : columns) {
        const ColumnSpec c = Parse(col);
        specs.append(c);
        if (c.type == adNumeric)
            rs->AddColumn(c.name, c.type, 19, 4, c.hidden);
        else
            rs->AddColumn(c.name, c.type, 0, 0, c.hidden);
    }
    for (const QList<Variant>& row : rows) {
        // Short rows are padded below, but surplus values have no column to go to.
        if (row.size() > specs.size())
            throw std::invalid_argument("row has more values than columns");
        QList<Variant> values;
        for (int i = 0; i < specs.size(); ++i) {
            Variant v = i < row.size() ? row[i] : Variant::Null();
            // Only text is converted here; Null and values that are already dates pass through
            // unchanged.
            if (specs[i].type == adDBTimeStamp && v.IsString()) {
                TDateTime dt = 0;
                if (!TryStrToDateTime(v.ToString(), dt))
                    throw std::invalid_argument(("unreadable date " + v.ToString()).toStdString());
                v = Variant::FromDate(dt);
            }
            values.append(v);
        }
        rs->AppendRow(values);
    }
    // Hands the record set out positioned at its start, not wherever the appends left it.
    rs->MoveFirst();
    return rs;
}

QString MakeRowsetXml(const QStringList& columns, const QList<QList<Variant>>& rows)
{
    return WriteRowsetXml(*MakeRecordset(columns, rows));
}

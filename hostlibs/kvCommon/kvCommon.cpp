// libkvCommon.so: dictionaries and the database date, answered by the host's business
// service. Plug-ins find these routines by name at each call.

#include "Classes.h"
#include "DateUtils.h"
#include "Dllinterface.h"
#include "XMLOperator.h"

#include <QString>

#define KV_EXPORT extern "C" __attribute__((visibility("default")))

// Appends the dictionary's codes to values and their display names to items (a list that is
// nullptr is skipped) and returns how many entries the dictionary has; 0 when the host
// cannot answer.
KV_EXPORT int FillDictionaryToItems(const char16_t* name, TStrings* values, TStrings* items)
{
    if (!name)
        return 0;
    const QString dictionary = QString::fromUtf16(name);
    Variant answer;
    QString error;
    const QString params = QStringLiteral("<Param Name=\"%1\"/>").arg(XmlAttrEscape(dictionary));
    if (BussinessMethod(QStringLiteral("Get_Dictionary"), params, answer, error) < 0)
        return 0;
    const RecordsetPtr rs = XmlToRecordSet(answer);
    if (!rs)
        return 0;
    const int code = rs->FieldIndex(QStringLiteral("vc_code"));
    const int text = rs->FieldIndex(QStringLiteral("vc_name"));
    if (code < 0 || text < 0)
        return 0;
    int n = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        if (values)
            values->Add(rs->Value(code).ToString());
        if (items)
            items->Add(rs->Value(text).ToString());
        ++n;
    }
    return n;
}

// The database server's current date and time; the local clock when the host cannot say.
KV_EXPORT double GetDatabaseDate()
{
    Variant answer;
    QString error;
    if (BussinessMethod(QStringLiteral("Get_DatabaseDate"), QStringLiteral("<Param/>"), answer, error) >= 0) {
        const RecordsetPtr rs = XmlToRecordSet(answer);
        const int col = rs ? rs->FieldIndex(QStringLiteral("d_date")) : -1;
        if (col >= 0 && rs->RecordCount() > 0) {
            rs->MoveFirst();
            const Variant v = rs->Value(col);
            if (v.IsDate() || v.IsNumeric())
                return v.ToDouble();
            TDateTime dt = 0;
            if (v.IsString() && TryStrToDateTime(v.ToString(), dt))
                return dt;
        }
    }
    return Now();
}

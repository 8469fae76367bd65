// Business answers are outside text: the rowset reader must refuse or accept any bytes
// without crashing, and whatever it accepts must survive a write and a second read. Rows
// read straight from the text must match the full document's reading, message included.
#include "Recordset.h"
#include "RowsetXml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    RecordsetPtr rs = ReadRowsetXml(text, &error);
    QString documentError;
    RecordsetPtr viaDocument = ReadRowsetXmlThroughDocument(text, &documentError);
    if (bool(rs) != bool(viaDocument) || error != documentError
        || (rs && WriteRowsetXmlUtf8(*rs) != WriteRowsetXmlUtf8(*viaDocument)))
        std::abort();
    if (!rs) {
        if (error.isEmpty())
            std::abort(); // refused without saying why
        return 0;
    }
    const QByteArray again = WriteRowsetXmlUtf8(*rs);
    RecordsetPtr back = ReadRowsetXml(again, &error);
    if (!back || back->RecordCount() != rs->RecordCount() || back->FieldCount() != rs->FieldCount())
        std::abort();
    for (int p = 0; p < rs->RecordCount(); ++p)
        for (int c = 0; c < rs->FieldCount(); ++c) {
            const Variant a = rs->ValueAt(p, c), b = back->ValueAt(p, c);
            if (a.IsNull() != b.IsNull() || !(a == b))
                std::abort();
        }
    return 0;
}

// Filter and sort texts come from the operator's filter dialog and the host's settings
// file: any text must either parse or fail with EDatabaseError, and evaluation must stay
// bounded (no exponential LIKE matching).
#include "Recordset.h"
#include "RecordsetFilter.h"

#include <cstdint>

namespace {
RecordsetPtr fixture()
{
    auto rs = _Recordset::Create();
    rs->AddColumn("l_id", adInteger);
    rs->AddColumn("vc_code", adVarWChar);
    rs->AddColumn("vc_name", adVarWChar);
    rs->AddColumn("en_nll", adNumeric, 18, 6);
    rs->AddColumn("d_ksrq", adDBTimeStamp);
    rs->AddColumn("b_ok", adBoolean);
    rs->AddColumn("m_je", adCurrency);
    rs->AppendRow({1, "A10", "甲公司", 0.015, Variant::FromDate(45000), true, Variant::FromCurrency(1.5)});
    rs->AppendRow({2, "%x", QString(300, 'a'), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    rs->AppendRow({3, "", "[x]*", -1, Variant::FromDate(-1.25), false, Variant::FromCurrency(-2)});
    return rs;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordsetPtr rs = fixture();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        rs->SetFilter(text);
        (void)rs->RecordCount();
    } catch (const EDatabaseError&) {
    }
    rs->SetFilter(QString());
    try {
        rs->SetSort(text);
    } catch (const EDatabaseError&) {
    }
    rs->SetSort(QString());
    const qsizetype half = text.size() / 2;
    try {
        (void)RecordsetCriteria::LikeMatch(text.left(half).repeated(8), text.mid(half));
    } catch (const EDatabaseError&) {
    }
    return 0;
}

// libkvSUBINTR.so: the entry points the host calls, and the library's start-up.
#include "kvSUBINTR.h"

#include <unistd.h>

#include "kvPubUtils.h"
#include "kvSUBINTRList_Edit.h"
#include "kvSUBINTRSet.h"

namespace {

// Loading the library opens the host's shared settings block (the host's handle is its process
// id) before any list or dialog exists, since their colours and skin come from it; unloading
// closes it. A host without the block leaves the lists and dialogs with their own colours.
struct LibraryLifetime {
    LibraryLifetime()
    {
        try {
            OpenSharedSettings(getpid());
        } catch (const ESharedSettingsError&) {
        }
    }
    ~LibraryLifetime() { CloseSharedSettings(); }
};

const LibraryLifetime g_lifetime;

} // namespace

extern "C" {

__attribute__((visibility("default"))) QWidget* Show_SUBINTR(const QString& /*AParam*/, int /*AValue*/, int* AResult)
{
    if (AResult)
        *AResult = 0;
    // The host decides when to show, close and free the window.
    return new TFrmSUBINTRSet(nullptr);
}

__attribute__((visibility("default"))) QWidget* SHOW_SUBINTRSZ(QWidget* AOwner, int AValue, TGetParamsCode ACode, void* AData)
{
    return CreateSUBINTRListFrame(AOwner, AValue, ACode, AData);
}

__attribute__((visibility("default"))) bool dbsx(int /*AReserved1*/, Variant AKey, int /*AReserved2*/, int /*AReserved3*/)
{
    return VerifySetting(AKey);
}

}

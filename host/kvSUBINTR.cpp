// libkvSUBINTR.so: the entry points the host calls, and the library's start-up.
#include "kvSUBINTR.h"

#include <unistd.h>

#include "kvPubUtils.h"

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

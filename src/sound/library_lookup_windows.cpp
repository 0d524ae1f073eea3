/*
 * Windows side of the run-time lookups: there is no ALSA here, so its two calls do nothing, and
 * the libmpg123 interface version is asked of the loaded DLL that holds mpg123_init.
 */
#include "sound/library_lookup.h"

#include <mpg123.h>
#include <windows.h>

void* silenceAlsa() { return nullptr; }

void releaseAlsa(void*) {}

bool loadedMpg123ApiVersion(unsigned int& version) {
    // The DLL that holds mpg123_init, whatever its file is called.
    HMODULE library = nullptr;
    // The module is found from an address inside it, with its reference count unchanged, so the
    // handle needs no release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&mpg123_init)),
                            &library))
        return false;
    using VersionQuery = unsigned int (*)(unsigned int*);
    auto query = reinterpret_cast<VersionQuery>(
        reinterpret_cast<void*>(GetProcAddress(library, "mpg123_libversion")));
    if (!query) return false;
    unsigned int patch = 0;
    version = query(&patch);
    return true;
}

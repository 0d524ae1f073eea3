#include "sound/library_lookup.h"

#include <dlfcn.h>

namespace {

// ALSA prints its own lines on standard error when it finds no sound card, before SDL
// reports the failure that our one-line warning names.
void silentAlsaError(const char*, int, const char*, int, const char*, ...) {}

} // namespace

void* silenceAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return nullptr;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&silentAlsaError);
    return alsa;
}

void releaseAlsa(void* alsa) {
    if (alsa != nullptr) dlclose(alsa);
}

bool loadedMpg123ApiVersion(unsigned int& version) {
    // The dynamic linker has already found every function we call.
    using VersionQuery = unsigned int (*)(unsigned int*);
    auto query = reinterpret_cast<VersionQuery>(dlsym(RTLD_DEFAULT, "mpg123_libversion"));
    if (!query) return false;
    unsigned int patch = 0;
    version = query(&patch);
    return true;
}

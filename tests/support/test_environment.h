// setenv and unsetenv for the tests, under the names POSIX gives them; Windows' C runtime
// has _putenv_s instead, which changes the process's environment as seen by SDL too.
#pragma once

#include <cstdlib>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

// Functions looked up at run time in libraries already loaded, one implementation per
// system (library_lookup_posix.cpp, library_lookup_windows.cpp).
#pragma once

// Gives ALSA an error handler that prints nothing, in the copy SDL loads; returns what
// keeps that library loaded, or null where there is no ALSA.
void* silenceAlsa();
void releaseAlsa(void* alsa);

// The interface version the loaded libmpg123 reports; false when it cannot be asked
// (libraries before 1.32).
bool loadedMpg123ApiVersion(unsigned int& version);

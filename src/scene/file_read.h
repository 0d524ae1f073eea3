// Whole-file reads for the LightWave readers.
#pragma once

#include <string>

// Reads the file at `path` into `data`. On failure `error` is "PATH: cannot open" (also
// for a folder) or "PATH: cannot read". Named apart from the script's whole-file read,
// whose messages differ: one name for both would let the linker pick either.
bool readLightWaveFile(const std::string& path, std::string& data, std::string& error);

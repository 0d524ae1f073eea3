// Whole-file reads, byte for byte (no line-end translation), for every reader of the
// production's text and scene files.
#pragma once

#include "imagefile/regular_file.h"

#include <string>

// Scene and object files: far beyond the largest LightWave scene or mesh a show needs.
inline constexpr FileSizeLimit kSceneFileLimit{"a scene or object file", 64 * kMegabyte};

// Reads the regular file at `path`, at most `limit` bytes, into `data`. On failure `error`
// is "PATH: REASON", e.g. "PATH: cannot open: No such file or directory" or
// "PATH: a folder, not a file".
bool readWholeFile(const std::string& path, const FileSizeLimit& limit, std::string& data,
                   std::string& error);

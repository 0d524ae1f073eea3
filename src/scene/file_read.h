// Whole-file reads, byte for byte (no line-end translation), for every reader of the
// production's files.
#pragma once

#include <string>

// Reads the file at `path` into `data`. On failure `error` is "PATH: cannot open" (also
// for a folder) or "PATH: cannot read".
bool readWholeFile(const std::string& path, std::string& data, std::string& error);

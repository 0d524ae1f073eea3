// Where the production comes from: the script text (built in, or a file named on the
// command line) and the folder its relative asset paths are read from.
#pragma once

#include "scene/file_read.h"

#include <string>

// A script is text typed by hand; a few megabytes is far beyond any show's.
inline constexpr FileSizeLimit kScriptFileLimit{"a script file", 4 * kMegabyte};

// The script compiled into the program.
std::string builtinScriptText();

// The script to play: the built-in one when `scriptFile` is empty, else that file read
// byte for byte (a regular file within kScriptFileLimit). A file whose lines end with LF
// alone, that holds a NUL byte (the passes would stop there) or that holds no command
// (empty, blank or comments only) is refused with a message that names the file (and the
// line of the NUL).
bool loadScriptText(const std::string& scriptFile, std::string& text, std::string& error);

// Makes the production's folder the working directory, so that the script's relative
// paths find their files: `dataDir` when given; else the folder of `scriptFile` when a
// script file is given; else "production" next to the executable. Call it after
// loadScriptText, since it changes what a relative script path means.
bool enterProductionFolder(const std::string& scriptFile, const std::string& dataDir,
                           std::string& error);

// Both of the above, in that order.
bool openProduction(const std::string& scriptFile, const std::string& dataDir,
                    std::string& scriptText, std::string& error);

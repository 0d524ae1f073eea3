// Paths written for a case-insensitive file system with backslashes, as the script and the
// LightWave files hold them, turned into paths that open here.
#pragma once

#include <string>

// Backslashes become '/'. When the path does not exist as written, it is tried with
// trailing blanks removed, then each component is matched without regard to case in its
// directory. Returns the path to open; when nothing matches, the mapped path itself, so
// that opening it fails under the name the file gave.
std::string resolveAssetPath(const std::string& scriptPath);

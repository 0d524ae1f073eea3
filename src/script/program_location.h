// Where the program file lies, and changing the working folder: one implementation per
// system (program_location_posix.cpp, program_location_windows.cpp).
#pragma once

#include <string>

// The characters that end a folder's name in a path: '/', and '\' on Windows too.
extern const char* const kFolderSeparators;

// The folder holding the running program's file, without a separator at the end.
bool programFolder(std::string& folder, std::string& error);
// Makes `folder` the working folder; false with the system's reason.
bool enterFolder(const std::string& folder, std::string& reason);

// One command-line string for a list of arguments, as Windows starts a process with it:
// each argument quoted so that the C runtime's parsing (CommandLineToArgvW's rules) gives
// it back unchanged, whatever spaces, quotes and backslashes it holds.
#pragma once

#include <string>
#include <vector>

std::string commandLineText(const std::vector<std::string>& args);

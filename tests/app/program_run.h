// Starts the built program through the system's shell from `folder`, with `arguments`
// (words without quotes), and waits for it: its exit status, or -1 when it did not exit.
// What it wrote to standard output and error is left in out.txt and err.txt there.
#pragma once

#include <filesystem>
#include <string>

int runProgram(const std::filesystem::path& folder, const std::string& arguments);

// A text file the program wrote, with Windows' CR LF line ends read as LF.
std::string readProgramText(const std::filesystem::path& path);

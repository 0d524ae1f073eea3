/*
 * Windows runs the program through cmd.exe, using cd /d so the drive changes along with the folder
 * and double quotes around both paths. The status comes back as std::system returns it, and
 * readProgramText drops each CR that sits directly before an LF.
 */
#include "program_run.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

int runProgram(const std::filesystem::path& folder, const std::string& arguments) {
    // Through cmd.exe, whose status is the program's.
    const std::string command = "cd /d \"" + folder.string() + "\" && \"" + DEMO_BINARY_DIR +
                                "/demo.exe\" " + arguments + " > out.txt 2> err.txt";
    return std::system(command.c_str());
}

std::string readProgramText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string lines = text.str(), result;
    // A CR that is alone or ends the file is kept.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!(lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n')) result += lines[i];
    return result;
}

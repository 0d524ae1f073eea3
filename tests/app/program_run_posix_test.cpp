/*
 * Runs the built program through std::system from a shell that first changes into `folder`, with
 * the folder and binary path in single quotes so spaces in them survive. The raw wait status is
 * decoded, and output files are read back byte for byte.
 */
#include "program_run.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

int runProgram(const std::filesystem::path& folder, const std::string& arguments) {
    const std::string command = "cd '" + folder.string() + "' && '" + DEMO_BINARY_DIR +
                                "/demo' " + arguments + " > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readProgramText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

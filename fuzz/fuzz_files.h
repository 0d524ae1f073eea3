// Files for the fuzz targets: readers that take a path get the input through a file in a
// folder of the process's own, which also holds the images and objects the input may name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzfiles {

// Paths on the command line taken as relative to the folder the run started in, since the
// target moves to a folder of its own before libFuzzer reads them. Findings are written
// there too, unless -artifact_prefix says otherwise.
inline void anchorArguments(int* argc, char*** argv, const std::filesystem::path& start) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') {
            arg = (start / arg).string();
        } else {
            for (const char* flag : {"-dict=", "-artifact_prefix=", "-exact_artifact_path="}) {
                const std::string name = flag;
                if (arg.rfind(name, 0) == 0 && arg.size() > name.size() && arg[name.size()] != '/')
                    arg = name + start.string() + "/" + arg.substr(name.size());
            }
            prefixGiven |= arg.rfind("-artifact_prefix=", 0) == 0;
        }
        args.push_back(arg);
    }
    if (!prefixGiven) args.push_back("-artifact_prefix=" + start.string() + "/");
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
}

// A fresh folder under the system's temporary folder, made the current folder so that
// relative names in the input resolve inside it. Removed when the process exits.
inline const std::filesystem::path& enterFolder(const std::string& target, int* argc,
                                                char*** argv) {
    anchorArguments(argc, argv, std::filesystem::current_path());
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("demo_fuzz_" + target + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

inline std::string write(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Ends the run with a report when a reader breaks its own promise.
inline void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// With FUZZ_VERBOSE set, shows why an input was refused (to check the seeds).
inline void show(const std::string& error) {
    if (std::getenv("FUZZ_VERBOSE")) std::fprintf(stderr, "refused: %s\n", error.c_str());
}

// One line naming the file.
inline bool isOneLineNaming(const std::string& error, const std::string& path) {
    show(error);
    return error.rfind(path, 0) == 0 && error.find('\n') == std::string::npos &&
           error.find('\r') == std::string::npos;
}

} // namespace fuzzfiles

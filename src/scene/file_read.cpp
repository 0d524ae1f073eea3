#include "scene/file_read.h"

#include <cstdio>
#include <memory>

bool readLightWaveFile(const std::string& path, std::string& data, std::string& error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        error = path + ": cannot open";
        return false;
    }
    data.clear();
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        data.append(buffer, got);
    if (std::ferror(file.get())) {
        // A folder opens but cannot be read; say what a user would see.
        error = path + (data.empty() ? ": cannot open" : ": cannot read");
        return false;
    }
    return true;
}

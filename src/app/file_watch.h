// --watch: notices when the script or a file of the production folder changes, by
// comparing each file's modification time and size with those of the last look.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

class FileWatch {
public:
    // Watches `scriptFile` (none when empty) and every regular file under `folder`.
    FileWatch(std::string scriptFile, std::filesystem::path folder);
    // True when a file was added, removed or changed since the last look (or since the
    // watch began); a file that cannot be read counts as removed.
    bool changed();

private:
    using Stamps = std::map<std::string, std::pair<int64_t, uintmax_t>>; // time, size
    Stamps look() const;

    std::string scriptFile_;
    std::filesystem::path folder_;
    Stamps last_;
};

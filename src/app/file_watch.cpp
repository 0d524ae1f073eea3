/*
 * Builds a map from each path to its modification time and size, covering the script and the
 * folder tree, and reports a change whenever a new map differs from the kept one. The constructor
 * takes the first map.
 */
#include "app/file_watch.h"

namespace fs = std::filesystem;

namespace {

void stamp(const fs::path& path, std::map<std::string, std::pair<int64_t, uintmax_t>>& stamps) {
    std::error_code ec;
    // Directories, and files whose time or size cannot be read, get no entry, so they compare as
    // absent.
    if (!fs::is_regular_file(path, ec)) return;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return;
    stamps[path.string()] = {int64_t(time.time_since_epoch().count()), size};
}

} // namespace

FileWatch::FileWatch(std::string scriptFile, fs::path folder)
    : scriptFile_(std::move(scriptFile)), folder_(std::move(folder)), last_(look()) {}

FileWatch::Stamps FileWatch::look() const {
    Stamps stamps;
    if (!scriptFile_.empty()) stamp(scriptFile_, stamps);
    std::error_code ec;
    // An error opening or stepping the walk ends it, keeping the files stamped so far.
    for (fs::recursive_directory_iterator
             it(folder_, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec))
        stamp(it->path(), stamps);
    return stamps;
}

bool FileWatch::changed() {
    Stamps now = look();
    if (now == last_) return false;
    last_ = std::move(now);
    return true;
}

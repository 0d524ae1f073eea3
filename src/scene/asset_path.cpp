/*
 * Maps paths written with backslashes for a case-insensitive file system onto paths that exist
 * here. resolveAssetPath tries the slash-converted path, then the same path with trailing blanks
 * and tabs removed, then a case-insensitive walk of each of those two; the first that exists is
 * used. matchIgnoringCase builds its result one component at a time. It keeps a component as
 * written when it exists, and otherwise scans the directory built so far for an entry equal to it
 * ignoring case.
 */
#include "scene/asset_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool exists(const std::string& path) {
    std::error_code error;
    // The error_code overload stops a permission or I/O failure from throwing; such a path then
    // counts as not existing, as does an empty one.
    return !path.empty() && fs::exists(fs::path(path), error);
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // Bytes go through unsigned char because tolower needs a value representable as
               // unsigned char; case is folded byte by byte.
               return std::tolower(x) == std::tolower(y);
           });
}

// Walks the components of `path`, keeping each one that exists as written and otherwise
// taking the first directory entry that equals it ignoring case. Empty when a component
// has no match.
std::string matchIgnoringCase(const std::string& path) {
    // A leading slash is kept as the root and the scan starts after it; a relative path is matched
    // from the current directory.
    const bool absolute = !path.empty() && path[0] == '/';
    std::string result = absolute ? "/" : "";
    size_t start = absolute ? 1 : 0;
    // The <= lets the last component, which has no slash after it, be read: for "a/b" the pass
    // with start 2 finds no slash and takes end = 3.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string component = path.substr(start, end - start);
        start = end + 1;
        // Empty components from doubled or trailing slashes are skipped, so "a//b" maps like
        // "a/b".
        if (component.empty()) continue;
        const std::string directory = result.empty() ? "." : result;
        const std::string joined =
            result.empty() || result.back() == '/' ? result + component : result + "/" + component;
        // Dot components are kept as written, with no directory scan.
        if (component == "." || component == ".." || exists(joined)) {
            result = joined;
            continue;
        }
        std::error_code error;
        // An unreadable directory leaves error set, the loop below does nothing, and the whole
        // match fails.
        fs::directory_iterator it(fs::path(directory), error);
        std::string found;
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string entry = it->path().filename().string();
            // The first case-insensitive match in directory order is taken, so with both "Tex" and
            // "TEX" present the choice follows iteration order.
            if (equalIgnoringCase(entry, component)) {
                found = entry;
                break;
            }
        }
        if (found.empty()) return {};
        result = result.empty() || result.back() == '/' ? result + found : result + "/" + found;
    }
    return result;
}

} // namespace

std::string resolveAssetPath(const std::string& scriptPath) {
    std::string mapped = scriptPath;
    std::replace(mapped.begin(), mapped.end(), '\\', '/');
    if (exists(mapped)) return mapped;

    std::string trimmed = mapped;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        trimmed.pop_back();
    if (exists(trimmed)) return trimmed;

    // The untrimmed path is matched first, so a name that really ends in blanks wins over its
    // trimmed form.
    for (const std::string& candidate : {mapped, trimmed}) {
        const std::string matched = matchIgnoringCase(candidate);
        if (!matched.empty()) return matched;
    }
    // Falls back to the slash-converted, untrimmed path, so a failed open names the file as
    // written.
    return mapped;
}

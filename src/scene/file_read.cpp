/*
 * Reads a whole regular file within a size limit, putting the path before any failure reason.
 */
#include "scene/file_read.h"

bool readWholeFile(const std::string& path, const FileSizeLimit& limit, std::string& data,
                   std::string& error) {
    std::string reason;
    if (readRegularFile(path, limit, data, reason)) return true;
    error = path + ": " + reason;
    return false;
}

// The few calls on files that the regular-file checks make, one implementation per system
// (file_access_posix.cpp, file_access_windows.cpp). Reasons read "cannot open: ..." or
// "cannot read: ...", without the path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class FileKind { Regular, Folder, Fifo, Device, Socket, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    uint64_t size = 0; // of a regular file
};

// What `path` names, without opening it.
bool pathStatus(const std::string& path, FileStatus& status, std::string& reason);

// A file opened for reading, closed with the object. The open never blocks, whatever it
// finds (a FIFO with no writer included).
class ReadableFile {
public:
    ReadableFile() = default;
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    bool open(const std::string& path, std::string& reason);
    // What was opened, which may differ from what the path named before.
    bool status(FileStatus& status, std::string& reason);
    // Up to `size` bytes into `into`; `got` is 0 at the end of the file.
    bool read(void* into, size_t size, size_t& got, std::string& reason);

private:
    intptr_t handle_ = -1; // a descriptor, or a Windows handle
};

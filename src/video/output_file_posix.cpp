/*
 * Implements the output-file calls with POSIX descriptors: open, write and pwrite directly,
 * mkstemps for temporary names, and a per-thread SIGPIPE mask that a pipe-writing thread sets on
 * entry and drains on exit.
 */
#include "video/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>

int createOutputFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor from being inherited across exec.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

long long writeOutput(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

long long writeOutputAt(int fd, const void* bytes, size_t size, uint64_t offset) {
    return pwrite(fd, bytes, size, off_t(offset));
}

int closeOutput(int fd) { return ::close(fd); }

bool createTemporaryFile(const std::string& prefix, const std::string& suffix, std::string& path) {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string name = (folder / (prefix + "XXXXXX" + suffix)).string();
    // mkstemps fills in the six X characters in place, leaves the last suffix.size() characters
    // untouched, and creates the file exclusively.
    const int fd = mkstemps(name.data(), int(suffix.size()));
    path = name;
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

sigset_t pipeOnly() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

} // namespace

void holdBrokenPipeSignals() {
    // Blocked, SIGPIPE stays pending at this thread and never reaches the program.
    const sigset_t set = pipeOnly();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void dropBrokenPipeSignals() {
    const sigset_t set = pipeOnly();
    timespec zero{};
    // A zero timeout makes sigtimedwait only poll: it returns SIGPIPE while one is pending and
    // fails with EAGAIN once none is, which ends the loop; an interrupted wait is retried.
    while (sigtimedwait(&set, nullptr, &zero) > 0 || errno == EINTR) {}
}

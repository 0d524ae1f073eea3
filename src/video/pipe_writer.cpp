/*
 * Runs a writer thread that passes frames between three equal-sized buffers by swapping them under
 * one mutex: the caller fills next_, queue() swaps it into queued_, and run() swaps queued_ into
 * writing_ and writes it outside the lock. One condition variable wakes every side on each change,
 * and after the first failed write later frames are still taken but not written, so neither
 * queue() nor drain() blocks forever.
 */
#include "video/pipe_writer.h"

#include "video/output_file.h"

#include <cerrno>

PipeWriter::PipeWriter(int fd, size_t frameBytes)
    : fd_(fd), next_(frameBytes), queued_(frameBytes), writing_(frameBytes) {
    thread_ = std::thread([this] { run(); });
}

PipeWriter::~PipeWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool PipeWriter::queue(int& writeErrno) {
    std::unique_lock lock(mutex_);
    // Waits for run() to take the pending frame; the swap then hands the caller back a buffer no
    // one is using.
    changed_.wait(lock, [this] { return !hasQueued_ || writeErrno_ != 0; });
    if (writeErrno_ != 0) {
        writeErrno = writeErrno_;
        return false;
    }
    next_.swap(queued_);
    hasQueued_ = true;
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool PipeWriter::drain(int& writeErrno) {
    std::unique_lock lock(mutex_);
    // busy_ covers the frame still being written after it has left queued_.
    changed_.wait(lock, [this] { return (!hasQueued_ && !busy_) || writeErrno_ != 0; });
    writeErrno = writeErrno_;
    return writeErrno_ == 0;
}

void PipeWriter::run() {
    // A write to a pipe whose reader has gone fails here and never ends the program.
    holdBrokenPipeSignals();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return hasQueued_ || stopping_; });
        if (!hasQueued_) break; // stopping with nothing left
        queued_.swap(writing_);
        hasQueued_ = false;
        busy_ = true;
        const bool failed = writeErrno_ != 0;
        lock.unlock();
        changed_.notify_all();
        int error = 0;
        const uint8_t* bytes = writing_.data();
        // After an earlier failure the frame is only consumed, so a waiting queue() or drain()
        // still wakes.
        size_t left = failed ? 0 : writing_.size();
        while (left > 0) {
            const long long n = writeOutput(fd_, bytes, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            bytes += n;
            left -= size_t(n);
        }
        lock.lock();
        busy_ = false;
        if (error != 0 && writeErrno_ == 0) writeErrno_ = error;
        changed_.notify_all();
    }
    lock.unlock();
    dropBrokenPipeSignals();
}

// Writes frames into a pipe on a thread of its own, so the caller draws the next frame
// while the reader takes this one. At most one frame waits beside the one being written:
// when the reader falls behind, queue() waits, and frames never pile up in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class PipeWriter {
public:
    // Starts the thread writing into `fd`, which the caller keeps open until the writer
    // is gone. A write after the reader has gone fails with EPIPE instead of ending the
    // program (on Linux, SIGPIPE is blocked in that thread).
    PipeWriter(int fd, size_t frameBytes);
    ~PipeWriter(); // writes what is queued and ends the thread
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    // The buffer to fill with the next frame before queue().
    std::vector<uint8_t>& nextFrame() { return next_; }
    // Hands nextFrame() to the thread, waiting while a frame still waits. False once a
    // write has failed, with its errno.
    bool queue(int& writeErrno);
    // Waits until every queued frame is written. False when a write failed, with its errno.
    bool drain(int& writeErrno);

private:
    void run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> next_, queued_, writing_;
    bool hasQueued_ = false, busy_ = false, stopping_ = false;
    int writeErrno_ = 0; // the first failed write's errno; later frames are dropped
    std::thread thread_;
};

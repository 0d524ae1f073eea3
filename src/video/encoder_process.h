// ffmpeg's process, started with a pipe on its standard input: one implementation per
// system (encoder_process_posix.cpp, encoder_process_windows.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one line shown when ffmpeg cannot be found, naming what to install.
extern const char* const kFfmpegMissing;

struct EncoderProcess {
    intptr_t id = -1; // a process id, or a Windows process handle
    int pipe = -1;    // the write end of its standard input
};

// Starts args[0], searched on PATH, with the read end of a new pipe as its standard input
// and no other file of ours. False with `error` naming the program and the reason.
bool startEncoderProcess(const std::vector<std::string>& args, EncoderProcess& process,
                         std::string& error);
// Asks the process to stop at once; a write it is blocked in then fails.
void stopEncoderProcess(const EncoderProcess& process);
// Waits for the process to end; the process is no longer held after it. False when it
// cannot be waited for (`error` says why); else `failure` is empty when it ended well,
// or says how it ended: " (status 1)", " (ended by signal 9)".
bool waitEncoderProcess(EncoderProcess& process, std::string& failure, std::string& error);

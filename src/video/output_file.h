// The files a capture writes, through descriptors: one implementation per system
// (output_file_posix.cpp, output_file_windows.cpp). Failures leave errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Creates or empties `path` for writing; -1 on failure.
int createOutputFile(const std::string& path);
// Writes some of `bytes`: how many, or -1.
long long writeOutput(int fd, const void* bytes, size_t size);
// Writes `size` bytes at `offset` without moving on: how many, or -1.
long long writeOutputAt(int fd, const void* bytes, size_t size, uint64_t offset);
int closeOutput(int fd);

// A new empty file in the temporary folder, named prefix, something unique, suffix.
bool createTemporaryFile(const std::string& prefix, const std::string& suffix, std::string& path);

// For a thread writing into a pipe: a write whose reader has gone then fails with EPIPE
// instead of ending the program. On Linux the signal it raises is blocked in the calling
// thread; dropBrokenPipeSignals, at the thread's end, takes back one still pending.
void holdBrokenPipeSignals();
void dropBrokenPipeSignals();

/*
 * Starts ffmpeg on Windows with a pipe as its standard input, then stops it and waits for it
 * through its process handle. startEncoderProcess quotes the arguments into one command line, lets
 * the child inherit only the pipe's read end, and wraps the write end in a C runtime descriptor.
 * The process handle stays in EncoderProcess::id until waitEncoderProcess closes it.
 */
#include "video/encoder_process.h"

#include "imagefile/windows_text.h"
#include "video/command_line_text.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

const char* const kFfmpegMissing =
    "ffmpeg.exe was not found; install ffmpeg for Windows and put the folder holding "
    "ffmpeg.exe on PATH";

bool startEncoderProcess(const std::vector<std::string>& args, EncoderProcess& process,
                         std::string& error) {
    // The read end alone is inherited, and only by this child: the write end stays ours.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
        error = "cannot make a pipe for ffmpeg: " + windowsErrorText(GetLastError());
        return false;
    }
    // Were the write end inherited too, the child would hold its own input open, and ffmpeg would
    // not see the input end when we close ours.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring line;
    if (!toWide(commandLineText(args), line)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        error = "cannot start " + args[0] + ": the arguments are not valid UTF-8";
        return false;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    // No application name: the first argument is searched on PATH (".exe" added), never
    // through cmd.exe.
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
    // Read at once, before CloseHandle can change the last error.
    const DWORD code = GetLastError();
    // The child now holds its own copy of the read end, or never started, so ours is closed on
    // both paths.
    CloseHandle(readEnd);
    if (!ok) {
        CloseHandle(writeEnd);
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                    ? std::string(kFfmpegMissing)
                    : "cannot start " + args[0] + ": " + windowsErrorText(code);
        return false;
    }
    CloseHandle(started.hThread);
    process.id = reinterpret_cast<intptr_t>(started.hProcess);
    // The descriptor takes over writeEnd: from here on, closing process.pipe also closes the
    // handle.
    process.pipe = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (process.pipe < 0) {
        CloseHandle(writeEnd);
        TerminateProcess(started.hProcess, 1);
        std::string failure, ignored;
        // Waiting here reaps the terminated child and closes its process handle.
        waitEncoderProcess(process, failure, ignored);
        error = "cannot write to ffmpeg's pipe";
        return false;
    }
    return true;
}

void stopEncoderProcess(const EncoderProcess& process) {
    if (process.id != -1) TerminateProcess(reinterpret_cast<HANDLE>(process.id), 1);
}

bool waitEncoderProcess(EncoderProcess& process, std::string& failure, std::string& error) {
    const HANDLE handle = reinterpret_cast<HANDLE>(process.id);
    process.id = -1;
    DWORD status = 0;
    if (WaitForSingleObject(handle, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handle, &status)) {
        error = windowsErrorText(GetLastError());
        CloseHandle(handle);
        return false;
    }
    CloseHandle(handle);
    // Windows has no separate way for a process to be ended by a signal, so a process stopped by
    // TerminateProcess shows as " (status 1)".
    failure = status == 0 ? "" : " (status " + std::to_string(status) + ")";
    return true;
}

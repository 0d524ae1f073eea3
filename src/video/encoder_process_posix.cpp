#include "video/encoder_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

const char* const kFfmpegMissing =
    "ffmpeg was not found; install Debian's ffmpeg package (apt-get install ffmpeg)";

bool startEncoderProcess(const std::vector<std::string>& args, EncoderProcess& process,
                         std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe for ffmpeg: ") + std::strerror(errno);
        return false;
    }
    // The child gets the read end as its standard input and nothing else of ours: both ends
    // are close-on-exec (so no other child of ours holds the write end open either).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // ffmpeg starts with no blocked signals and the default action for SIGPIPE, whatever
    // the calling thread has.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipeOnly;
    sigemptyset(&none);
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipeOnly);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        error = rc == ENOENT ? std::string(kFfmpegMissing)
                             : "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    process.id = pid;
    process.pipe = fds[1];
    // A pipe that holds a whole frame or more lets ffmpeg take it in a few reads; the
    // system may give less, which only costs more of them.
    fcntl(process.pipe, F_SETPIPE_SZ, 1 << 20);
    return true;
}

void stopEncoderProcess(const EncoderProcess& process) {
    if (process.id > 0) kill(pid_t(process.id), SIGTERM);
}

bool waitEncoderProcess(EncoderProcess& process, std::string& failure, std::string& error) {
    const pid_t pid = pid_t(process.id);
    process.id = -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
    }
    failure.clear();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    failure = WIFSIGNALED(status) ? " (ended by signal " + std::to_string(WTERMSIG(status)) + ")"
                                  : " (status " + std::to_string(WEXITSTATUS(status)) + ")";
    return true;
}

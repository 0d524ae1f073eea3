// Replays inputs through a fuzz target's entry point without libFuzzer, so that the test
// suite runs every corpus input and every fixed finding with the normal compiler:
//
//   <target>_replay [-timeout=SECONDS] FILE_OR_FOLDER...
//
// Folders are read one level deep, their files in name order. A crash, a sanitizer report,
// a broken promise of the target (fuzzfiles::require aborts) or an input still running
// after the timeout (default 120 s) ends the run with the input's path on standard error.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Not every target has one.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// Present only in a build with a sanitizer: called after AddressSanitizer's report, before
// the exit.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

// The input being replayed, for the handlers below (which may only write and exit).
char currentInput[4096] = "";
int timeoutSeconds = 120;
struct sigaction previousActions[NSIG];

void writeError(const char* text) {
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
}

// Once: a sanitizer's report may end in an abort too.
void nameInput(const char* what) {
    if (!currentInput[0]) return;
    writeError("replay failed: ");
    writeError(what);
    writeError(" on ");
    writeError(currentInput);
    writeError("\n");
    currentInput[0] = '\0';
}

void onDeath() { nameInput("sanitizer report"); }

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGFPE: return "arithmetic exception";
    case SIGILL: return "illegal instruction";
    default: return "abort";
    }
}

// Names the input, then puts back the handler found before (the sanitizer's, or the default)
// and returns: a fault runs again into that handler, an abort() raises the signal again.
void onFatalSignal(int signal) {
    nameInput(signalName(signal));
    sigaction(signal, &previousActions[signal], nullptr);
}

void onAlarm(int) {
    nameInput("timeout");
    _exit(1);
}

void installHandlers() {
    // A stack of its own, so that an input that overflows the stack is named too.
    static std::vector<char> handlerStack(1 << 16);
    stack_t stack = {};
    stack.ss_sp = handlerStack.data();
    stack.ss_size = handlerStack.size();
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, &previousActions[signal]);
    std::signal(SIGALRM, onAlarm);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(onDeath);
}

bool collectInputs(const std::vector<std::string>& arguments, std::vector<std::string>& inputs) {
    namespace fs = std::filesystem;
    for (const std::string& argument : arguments) {
        std::error_code error;
        const fs::path path = fs::absolute(argument, error).lexically_normal();
        if (fs::is_regular_file(path, error)) {
            inputs.push_back(path.string());
        } else if (fs::is_directory(path, error)) {
            std::vector<std::string> files;
            for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
                if (entry.is_regular_file()) files.push_back(entry.path().string());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else {
            std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", argument.c_str());
            return false;
        }
        if (error) {
            std::fprintf(stderr, "replay: %s: %s\n", argument.c_str(), error.message().c_str());
            return false;
        }
    }
    return true;
}

bool readInput(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

// g++ links UndefinedBehaviorSanitizer as a runtime of its own, whose end does not call the
// callback above: it aborts instead, so that the handler of SIGABRT names the input.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1:print_stacktrace=1"; }

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("-timeout=", 0) == 0) {
            timeoutSeconds = std::atoi(argument.c_str() + 9);
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "usage: %s [-timeout=SECONDS] FILE_OR_FOLDER...\n", argv[0]);
            return 2;
        } else {
            arguments.push_back(argument);
        }
    }
    std::vector<std::string> inputs;
    if (arguments.empty() || !collectInputs(arguments, inputs)) return 2;

    installHandlers();
    // The target may move to a folder of its own and rewrite its arguments; the inputs'
    // paths are absolute by now.
    if (LLVMFuzzerInitialize) {
        int initArgc = 1;
        char* initArgv[] = {argv[0], nullptr};
        char** initArgvPointer = initArgv;
        LLVMFuzzerInitialize(&initArgc, &initArgvPointer);
    }

    std::vector<uint8_t> bytes;
    for (const std::string& input : inputs) {
        std::snprintf(currentInput, sizeof currentInput, "%s", input.c_str());
        if (!readInput(input, bytes)) {
            std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
            return 1;
        }
        // A buffer of exactly the input's size, as libFuzzer gives, so that a read past its
        // end is a read past the allocation.
        const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        alarm(static_cast<unsigned>(timeoutSeconds));
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
        alarm(0);
    }
    currentInput[0] = '\0';
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (Debug, in
# build-asan/) and runs the tests not labelled "slow", then the slow corpus replays (every
# file of fuzz/corpus/ and fuzz/findings/). Any sanitizer report fails its test. Prints the
# time it took at the end. Expects the packages scripts/test.sh installs.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
start=$SECONDS

# Leaks that third-party libraries leave are named in lsan.supp; any other leak fails the
# test. Undefined behaviour is reported with its stack and ends the test.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDEMO_TESTS=ON -DDEMO_SANITIZE=address \
    >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
status=0
# The quick tests record whole allocation stacks, through libraries built without frame
# pointers, so that lsan.supp can name a function inside them; it costs those tests little.
ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 ctest --output-on-failure -j2 -LE slow ||
    status=1
# The replays allocate far more (three times slower with whole stacks) and reach no library
# with a leak.
ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2 -L slow -R '^FuzzCorpus\.' || status=1
echo "sanitized build and tests: $((SECONDS - start)) s"
exit $status

#!/usr/bin/env bash
# One round of fuzzing that keeps its gains: builds the fuzz targets (clang, ASan + UBSan),
# runs each for SECONDS of CPU time, one after another at the lowest priority, and merges
# every input that reached new coverage into fuzz/corpus/<target>/ (libFuzzer -merge=1).
# Stops at the first finding (crash, leak, timeout or out-of-memory) and names the saved
# reproducer; the round's new inputs stay in the work folder for the next round.
#
#   fuzz/run.sh SECONDS [TARGET...]     e.g. fuzz/run.sh 600   or   fuzz/run.sh 60 key_map
#
# SECONDS counts CPU time, not wall time: at nice 19 on a busy machine a target may take
# far longer than SECONDS to get them. Environment: BUILD (build folder, default
# build-fuzz), FUZZ_TIMEOUT (seconds one input may take, default 60), FUZZ_JOBS (1 or 2
# processes fuzzing the same target side by side, sharing their finds; default 1), TMPDIR
# (where the targets write their files; default /dev/shm when there is one).
# Figures of each target are printed at the end and kept in $BUILD/fuzz-work/summary.md.
set -euo pipefail

usage() {
    echo "usage: $0 SECONDS [TARGET...]  (targets: fuzz/*_fuzz.cpp without _fuzz.cpp)" >&2
    exit 2
}
[[ $# -ge 1 && $1 =~ ^[1-9][0-9]*$ ]] || usage
seconds=$1
shift

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-fuzz}
timeout=${FUZZ_TIMEOUT:-60}
jobs=${FUZZ_JOBS:-1}
[[ $jobs == 1 || $jobs == 2 ]] || { echo "$0: FUZZ_JOBS is 1 or 2" >&2; exit 2; }
work=$build/fuzz-work
# The targets whose readers take a path write every input to a file in a folder under
# TMPDIR: on a disk those writes cost them about a third of their time, in memory next to
# nothing.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
    export TMPDIR=/dev/shm
fi
if [[ $# -gt 0 ]]; then
    targets=("$@")
else
    targets=()
    for source in "$root"/fuzz/*_fuzz.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name%_fuzz}")
    done
fi
for target in "${targets[@]}"; do
    [[ -f $root/fuzz/${target}_fuzz.cpp ]] || { echo "$0: no fuzz target '$target'" >&2; usage; }
done

if [[ ! -f $build/CMakeCache.txt ]]; then
    CC=clang CXX=clang++ nice -n 19 cmake -S "$root" -B "$build" -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
build_targets=()
for target in "${targets[@]}"; do build_targets+=(--target "${target}_fuzz"); done
nice -n 19 cmake --build "$build" -j2 "${build_targets[@]}" >/dev/null

ticks=$(getconf CLK_TCK)
fuzzers=()
trap '((${#fuzzers[@]})) && kill -TERM "${fuzzers[@]}" 2>/dev/null; exit 130' INT TERM

# CPU seconds used so far by a running process (user + system, all threads).
cpu_seconds() {
    local stat fields
    stat=$(<"/proc/$1/stat") || return 1
    # After the command name (which may hold spaces) come the fields from "state" (field 3)
    # on; utime and stime are fields 14 and 15.
    read -ra fields <<<"${stat##*) }"
    echo $(((fields[11] + fields[12]) / ticks))
}

# "files bytes" of a corpus folder.
corpus_size() {
    local files bytes
    files=$(find "$1" -type f | wc -l)
    bytes=$(find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
    echo "$files $bytes"
}

# "cov ft" reached by a corpus folder, from a run that only loads it.
corpus_coverage() {
    local binary=$1 folder=$2
    nice -n 19 "$binary" -runs=0 -rss_limit_mb=2048 -timeout="$timeout" "$folder" 2>&1 |
        awk '/INITED/ {for (i = 1; i < NF; ++i) {if ($i == "cov:") c = $(i + 1); if ($i == "ft:") f = $(i + 1)}}
             END {print (c == "" ? "?" : c), (f == "" ? "?" : f)}'
}

mkdir -p "$work"
summary=$work/summary.md
{
    echo "Round of $(date -u +%F), $seconds CPU seconds per target"
    echo
    echo "| target | CPU s | executions | cov before → after | ft before → after | files before → after | bytes before → after |"
    echo "| --- | --: | --: | --- | --- | --- | --- |"
} >"$summary"

for target in "${targets[@]}"; do
    binary=$build/${target}_fuzz
    corpus=$root/fuzz/corpus/$target
    found=$work/$target                # inputs with new coverage found this round
    findings=$work/findings/$target    # reproducers
    log=$work/$target.log              # one per job: .1, .2
    mkdir -p "$corpus" "$found" "$findings"
    rm -f "$log".*
    touch "$work/$target.start"        # reproducers of earlier rounds are older
    dict=()
    [[ -f $root/fuzz/$target.dict ]] && dict=(-dict="$root/fuzz/$target.dict")

    read -r files_before bytes_before < <(corpus_size "$corpus")
    read -r cov_before ft_before < <(corpus_coverage "$binary" "$corpus")
    echo "== $target: $files_before files, $bytes_before bytes, cov $cov_before ft $ft_before; fuzzing for $seconds CPU seconds, $jobs job(s) (logs $log.*)"

    fuzzers=()
    for ((job = 1; job <= jobs; ++job)); do
        # In a session of its own whose scheduling group gets the lowest weight too: the
        # kernel shares the processors between session groups before nice counts, so nice
        # alone would still give the fuzzer a fair share against other sessions' work.
        # (setsid does not fork here, a background job being no group leader: $! stays the
        # fuzzer's process.)
        setsid bash -c 'echo 19 2>/dev/null >/proc/self/autogroup; exec nice -n 19 "$@"' _ \
            "$binary" -rss_limit_mb=2048 -timeout="$timeout" -print_final_stats=1 \
            -artifact_prefix="$findings/" "${dict[@]}" "$found" "$corpus" >"$log.$job" 2>&1 &
        fuzzers+=($!)
    done
    # Poll the CPU time of all jobs; stop them together at the budget or when one ends
    # by itself (a finding).
    declare -A cpu=()
    used=0
    while true; do
        ended=0
        for pid in "${fuzzers[@]}"; do
            cpu[$pid]=$(cpu_seconds "$pid" 2>/dev/null) || { ended=1; break; }
        done
        used=0
        for pid in "${fuzzers[@]}"; do used=$((used + ${cpu[$pid]:-0})); done
        ((ended || used >= seconds)) && break
        sleep 2
    done
    unset cpu
    kill -TERM "${fuzzers[@]}" 2>/dev/null || true
    statuses=()
    for pid in "${fuzzers[@]}"; do
        status=0
        wait "$pid" || status=$?
        statuses+=("$status")
    done
    fuzzers=()

    # slow-unit-* files only note inputs that took over 10 s; they end no run.
    reproducer=$(find "$findings" -type f -newer "$work/$target.start" \
        \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | head -n 1)
    # libFuzzer exits 0 when its own limits end the run, 72 when told to stop.
    failed=""
    for status in "${statuses[@]}"; do
        [[ $status -eq 0 || $status -eq 72 ]] || failed=$status
    done
    if [[ -n $reproducer || -n $failed ]]; then
        echo "$target: finding${failed:+ (exit status $failed)}, see $log.*" >&2
        if [[ -n $reproducer ]]; then
            echo "$target: reproducer saved as $reproducer" >&2
            echo "replay: $binary $reproducer" >&2
        fi
        exit 1
    fi
    executions=$(cat "$log".* | awk '/stat::number_of_executed_units/ {n += $NF} END {print n + 0}')

    nice -n 19 "$binary" -merge=1 -rss_limit_mb=2048 -timeout="$timeout" \
        -artifact_prefix="$findings/" "$corpus" "$found" >"$work/$target.merge.log" 2>&1 || {
        echo "$target: merge failed, see $work/$target.merge.log" >&2
        exit 1
    }
    find "$found" -type f -delete

    read -r files_after bytes_after < <(corpus_size "$corpus")
    read -r cov_after ft_after < <(corpus_coverage "$binary" "$corpus")
    echo "   done: ${executions:-?} executions; now $files_after files, $bytes_after bytes, cov $cov_after ft $ft_after"
    echo "| $target | $used | ${executions:-?} | $cov_before → $cov_after | $ft_before → $ft_after | $files_before → $files_after | $bytes_before → $bytes_after |" >>"$summary"
done

echo
cat "$summary"

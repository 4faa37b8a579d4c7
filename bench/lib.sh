# Shared by the window, headless and pacing benchmarks: the packages they
# need, the game's build, a virtual display, the watcher and the figures.
# Sourced, not run; sets `root`, `build`, `work` and `game`.
# shellcheck shell=bash
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/perf"
# shellcheck disable=SC2034  # for the benchmarks that source this
game="$build/keglarix"
work=$(mktemp -d "${TMPDIR:-/tmp}/keglarix-bench.XXXXXX")
started=""

# Ends what the benchmark started (by process id) and removes its files.
finish() {
    for file in "$work"/*.pid; do
        if [ -s "$file" ]; then kill -KILL "$(cat "$file")" 2>/dev/null || true; fi
    done
    for pid in $started; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

# Installs the Debian packages of the list that are missing (through sudo
# when not root).
install_missing() {
    missing=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    echo "installing$missing" >&2
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update >&2
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing >&2
}

# Builds the game (without its tests) and the watcher beside the main build:
# the build ./build.sh makes, Release with debug information.
build_game() {
    install_missing cmake make g++ pkg-config libsdl2-dev libpng-dev libx11-dev
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKEGLARIX_TESTS=OFF >"$work/cmake.log" 2>&1 ||
        { cat "$work/cmake.log" >&2; exit 1; }
    cmake --build "$build" -j "$(jobs_to_use)" --target keglarix >"$work/build.log" 2>&1 ||
        { cat "$work/build.log" >&2; exit 1; }
    cc -O2 -o "$build/watch_run" "$root/bench/watch_run.c" -lX11
}

# As many build jobs as the machine gives this process cores (nproc follows
# taskset and OMP_NUM_THREADS, for a share of a busy machine).
jobs_to_use() {
    nproc 2>/dev/null || echo 2
}

# Starts Xvfb on a display number nobody holds and points DISPLAY at it.
start_display() {
    install_missing xvfb xauth xdotool
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    started="$started $!"
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
}

# Runs a command under the watcher in the background: NAME.out, .cpu, .pid
# (see watch_run.c) and NAME.res, its figures once it has ended.
watch() {
    name=$1
    shift
    rm -f "$name".*
    "$build/watch_run" "$name" "$@" >"$name.tmp" &
    started="$started $!"
    for _ in $(seq 100); do
        [ -s "$name.pid" ] && break
        sleep 0.05
    done
}

# Waits for a watched run to end by itself (at most SECONDS).
await_end() {
    name=$1 seconds=$2
    for _ in $(seq $((seconds * 20))); do
        [ -s "$name.tmp" ] && break
        sleep 0.05
    done
    [ -s "$name.tmp" ] || { echo "$name did not end in $seconds s" >&2; exit 1; }
    mv "$name.tmp" "$name.res"
}

# Ends a watched run as closing its window does, then by force.
stop() {
    name=$1
    kill -TERM "$(cat "$name.pid")" 2>/dev/null || true
    for _ in $(seq 60); do
        [ -s "$name.tmp" ] && break
        sleep 0.05
    done
    [ -s "$name.tmp" ] || kill -KILL "$(cat "$name.pid")" 2>/dev/null || true
    await_end "$name" 10
}

# A figure of a watched run that has ended (map_ms, peak_rss_kb, ...).
figure() { awk -v key="$2" '$1 == key { print $2 }' "$1.res"; }

# The monotonic time of the run's first and latest samples.
first_sample() { head -n 1 "$1.cpu" | cut -d' ' -f1; }
latest_sample() { tail -n 1 "$1.cpu" | cut -d' ' -f1; }

# The share of one core (%) the run used between two monotonic times, from
# its threads' schedstat nanoseconds.
cpu_between() {
    awk -v a="$2" -v b="$3" '
        $1 <= a { t0 = $1; c0 = $3 }
        $1 >= b && !done { t1 = $1; c1 = $3; done = 1 }
        END { if (!done || t0 == "") print "nan"; else printf "%.3f\n", 100 * (c1 - c0) / 1e9 / (t1 - t0) }' "$1.cpu"
}

# The times a second the run's threads were put on a processor (woke up)
# between two monotonic times.
wakes_between() {
    awk -v a="$2" -v b="$3" '
        $1 <= a { t0 = $1; c0 = $4 }
        $1 >= b && !done { t1 = $1; c1 = $4; done = 1 }
        END { if (!done || t0 == "") print "nan"; else printf "%.2f\n", (c1 - c0) / (t1 - t0) }' "$1.cpu"
}

# A + B (times SCALE when given), for times in seconds or nanoseconds.
plus() { awk -v a="$1" -v b="$2" -v s="${3:-1}" 'BEGIN { printf "%.6f\n", (a + b) * s }'; }

# Sleeps until the monotonic clock (as the samples of a run show it) reaches T.
sleep_until() {
    name=$1 t=$2
    while awk -v now="$(latest_sample "$name")" -v t="$t" 'BEGIN { exit !(now < t) }'; do sleep 0.05; done
}

# Waits until a game log has a line with the event (at most 60 s).
await_event() {
    for _ in $(seq 1200); do
        grep -q "\"event\": \"$2\"" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "no $2 event in $1" >&2
    exit 1
}

# N one-player games in a row (Ann at speed factor 5, no practice, every ball
# from the middle, Enter at every prompt). After Game Over the game asks again
# how many play: the Enters a game leaves over answer that (Enter: one player)
# and are refused as names until "Ann" is typed; one Enter more makes sure that
# the question is answered even when none is left over.
games_script() {
    echo "key N N"
    echo "key 1"
    for number in $(seq "$1"); do
        [ "$number" -gt 1 ] && echo "key Enter"
        echo "type Ann"
        echo "key Enter"
        echo "key 5"
        echo "key N"
        for _ in 1 2 3; do echo "key$(printf ' Enter%.0s' $(seq 20))"; done
    done
    echo quit
}
# "median [min - max]" of the numbers on standard input.
spread() {
    sort -g | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "-"; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%s [%s - %s]\n", m, v[1], v[NR] }'
}

# The median alone.
median() { spread | cut -d' ' -f1; }

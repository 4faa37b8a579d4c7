#!/bin/sh
# Builds KEGLARIX on Debian, then plays it or runs its tests.
#   ./build.sh play [OPTIONS]   build, then start the game (in a window by default)
#   ./build.sh test             build, then run every test
#   ./build.sh                  build only
set -eu
cd "$(dirname "$0")"

build_packages="cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev"
# The window tests run the game under a virtual X display with a small window
# manager (for fullscreen) and take screenshots of it.
test_packages="xvfb xauth xdotool imagemagick evilwm"

# Installs the Debian packages of the lists that are missing (through sudo
# when not root); nothing but Debian packages is ever fetched.
install_missing() {
    missing=""
    # shellcheck disable=SC2068  # each list is split into its package names
    for package in $@; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -z "$missing" ] && return 0
    echo "build.sh: installing$missing"
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update
    # shellcheck disable=SC2086
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 8 ] && jobs=8

# Configures the build folder, then builds the targets named (all without).
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build build -j "$jobs" "$@"
}

command=${1:-build}
[ $# -gt 0 ] && shift
case "$command" in
    play)
        install_missing "$build_packages"
        # The game alone: the test programs wait for ./build.sh test.
        build --target keglarix
        exec ./build/keglarix "$@"
        ;;
    test)
        install_missing "$build_packages" "$test_packages"
        build
        exec ctest --test-dir build --output-on-failure -j "$jobs"
        ;;
    build)
        install_missing "$build_packages"
        build
        ;;
    *)
        echo "usage: ./build.sh [play [OPTIONS] | test | build]" >&2
        exit 2
        ;;
esac

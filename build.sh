#!/bin/sh
# Builds KEGLARIX on Debian, then plays it or runs its tests.
#   ./build.sh play [OPTIONS]   build, then start the game (in a window by default)
#   ./build.sh test             build, then run every test
#   ./build.sh serve [OPTIONS]  build, then start keglarix-server (rooms to play together)
#   ./build.sh web              build the web edition, serve it at http://localhost:8080/
#   ./build.sh web-test         build both editions, run the web tests in Chromium
#   ./build.sh                  build only
set -eu
cd "$(dirname "$0")"

# Playing together: Boost.Beast and Asio for HTTP and WebSocket, nlohmann's
# JSON for the messages; the server keeps its rooms in SQLite or, shared by
# several servers, in PostgreSQL (libpq), and hashes the seats' tokens with
# OpenSSL.
network_packages="libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev"
build_packages="cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev $network_packages"
# The window tests run the game under a virtual X display with a small window
# manager (for fullscreen), take screenshots of it and read its icon
# (x11-utils' xprop); shellcheck checks the scripts, clang-format the
# sources and mandoc the manual pages; bash-completion runs the completion.
# The servers' tests start a PostgreSQL of their own, and nginx in front of
# three servers.
test_packages="xvfb xauth xdotool imagemagick evilwm x11-utils shellcheck clang-format mandoc bash-completion
    postgresql nginx"
# The web edition: Debian's emscripten (which wants acorn from node-acorn) and
# python3 to serve the site; its tests drive Debian's Chromium from Node.
web_packages="emscripten node-acorn python3"
web_test_packages="chromium"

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

# Configures the build folder, then builds the targets named (all without):
# the fastest build, optimised as Release with debug information kept.
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
    cmake --build build -j "$jobs" "$@"
}

# The site, built into build-web/site/ with emscripten.
build_web() {
    NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release
    NODE_PATH=/usr/share/nodejs cmake --build build-web -j "$jobs"
}

# Node and npm for the web tests, from Debian when the machine has none; the
# tests' own packages from the npm registry, as package-lock.json pins them
# (playwright-core, which never fetches a browser).
web_test_setup() {
    command -v npm >/dev/null 2>&1 || install_missing nodejs npm
    (cd tests/web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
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
    serve)
        install_missing "$build_packages"
        build --target keglarix keglarix-server
        # The web edition's site too, when it has been built (./build.sh web).
        if [ -f build-web/site/index.html ]; then
            exec ./build/keglarix-server --site build-web/site "$@"
        fi
        exec ./build/keglarix-server "$@"
        ;;
    test)
        # Every test: the native programs', and the web edition's in the browser.
        install_missing "$build_packages" "$test_packages" "$web_packages" "$web_test_packages"
        web_test_setup
        build_web
        build
        exec ctest --test-dir build --output-on-failure -j "$jobs"
        ;;
    web)
        install_missing "$web_packages"
        build_web
        echo "build.sh: serving the web edition at http://localhost:8080/ (Ctrl+C ends)"
        exec python3 -m http.server 8080 --bind localhost --directory build-web/site
        ;;
    web-test)
        install_missing "$build_packages" "$web_packages" "$web_test_packages"
        web_test_setup
        build_web
        # The native build's ctest holds the web tests once the site is there.
        build
        exec ctest --test-dir build --output-on-failure -R '^Web\.'
        ;;
    build)
        install_missing "$build_packages"
        build
        ;;
    *)
        echo "usage: ./build.sh [play [OPTIONS] | serve [OPTIONS] | test | web | web-test | build]" >&2
        exit 2
        ;;
esac

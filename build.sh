#!/usr/bin/env bash
# Installs what is missing, builds, then runs the program, the tests or the benchmark.
#   bash build.sh run     build and start Clipvario
#   bash build.sh test    build and run every test, on Linux and then for Windows under Wine
#   bash build.sh linux-test    the Linux part of the tests alone
#   bash build.sh bench   build and run the benchmark
#   bash build.sh deb     build dist/clipvario_<version>_amd64.deb (see packaging/)
#   bash build.sh windows       cross-build dist/Clipvario-<version>-windows-x64.zip (see windows/)
#   bash build.sh windows-test  cross-build the tests and run them under Wine
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}
start=$(date +%s)

packages=(cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins libgl-dev ffmpeg fonts-liberation
          fontconfig findutils util-linux clang-format clang-tidy appstream desktop-file-utils
          pkg-config libavformat-dev libavcodec-dev libavutil-dev)
case "$mode" in
  deb) packages+=(dpkg-dev) ;;
  bench) packages+=(xvfb xauth) ;;
  test | linux-test) packages+=(dpkg-dev lintian xvfb xauth xdotool dbus-daemon at-spi2-core
                                python3-pyatspi perl) ;;
esac
source scripts/packages.sh
source scripts/sources.sh
install_missing "${packages[@]}"

# Each library compiles as one file, so Qt's headers are read once a library rather than once
# a file (here and in the sanitizer build). The Windows build compiles file by file, so each
# file that builds there still has to include what it uses.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCLIPVARIO_WERROR=ON \
  -DCMAKE_UNITY_BUILD=ON >/dev/null
case "$mode" in
  windows*) cmake --build build --target clipvario_art ;;  # draws the art for the cross build
  *) cmake --build build ;;
esac
# Where the time goes: each part's seconds since the last.
lap=$start
took() {
  echo "[time] $1: $(( $(date +%s) - lap )) s"
  lap=$(date +%s)
}

# The Debian package of the build, by CPack; prints its path.
deb() {
  cpack --config build/CPackConfig.cmake >&2 || return 1
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/CMakeCache.txt)
  echo "dist/clipvario_${version}_$(dpkg --print-architecture).deb"
}

case "$mode" in
  run) exec build/clipvario ;;
  test | linux-test)
    took "packages and build"
    # The code stays formatted as .clang-format says.
    project_files | grep -E '\.(cpp|h)$' | xargs -d '\n' clang-format --dry-run -Werror
    ctest --test-dir build --output-on-failure -j "$(nproc)"
    bash tests/skips.sh print build
    took "tests"
    # The Debian package of that build: lintian, then installed, started from its menu entry to
    # convert the samples, and purged.
    package=$(deb)
    bash packaging/deb-test.sh "$package" build
    took "package and its check"
    # Again under the address and undefined-behaviour sanitizers, but for the tests that
    # convert with the real encoder (the sanitizers watch our code; that build leaves them
    # out). Leaks are not checked: the libraries below Qt keep caches until exit.
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCLIPVARIO_WERROR=ON \
      -DCLIPVARIO_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON >/dev/null
    cmake --build build-sanitize
    took "sanitizer build"
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
    bash tests/skips.sh print build-sanitize
    took "sanitizer tests"
    echo "[time] Linux part (packages, build, tests): $(( $(date +%s) - start )) s"
    # Then the Windows program from the same source: cross-built, packed, tested under Wine.
    [ "$mode" = linux-test ] || bash windows/build.sh all ;;
  bench)
    # Offscreen first, then the batch again in a real window on a virtual screen.
    build/bench/clipvario_bench "${@:2}"
    if [ $# -lt 2 ] || [[ " ${*:2} " == *" batch "* ]]; then
      xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/clipvario_bench window
    fi ;;
  deb) deb >/dev/null ;;
  windows) exec bash windows/build.sh package ;;
  windows-test) exec bash windows/build.sh test ;;
  *) echo "usage: bash build.sh run|test|linux-test|bench|deb|windows|windows-test" >&2; exit 2 ;;
esac

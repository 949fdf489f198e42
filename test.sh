#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the Linux build, its
# regional tests under cs_CZ.UTF-8, its unit tests under sanitizers, and the Windows build with
# its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

tools/install-deps

echo "== formatting (.clang-format)"
tools/check-format

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON \
  -DVX_WINDOWS_BUILD_DIR="$root/build-win" >/dev/null
cmake --build build -j "$jobs"

echo "== unit and integration tests"
ctest --test-dir build --output-on-failure -j "$jobs" -LE wine

echo "== regional tests under cs_CZ.UTF-8"
LC_ALL=cs_CZ.UTF-8 LANG=cs_CZ.UTF-8 ctest --test-dir build --output-on-failure -L regional

echo "== unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_BUILD_APP=OFF \
  -DVX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

echo "== Windows build and its release zip, its unit tests under Wine"
tools/package "$root/build-win" -DVX_WERROR=ON
export WINEPREFIX="$root/build-win/wine"
tools/windows/wine-prefix start
trap 'tools/windows/wine-prefix stop' EXIT
ctest --test-dir build-win --output-on-failure -j "$jobs"

echo "== the Windows programs under Wine against the sample server"
ctest --test-dir build --output-on-failure -L wine

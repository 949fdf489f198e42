#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the Linux build, its
# regional tests under cs_CZ.UTF-8, its unit tests under sanitizers, and the Windows build with
# its tests under Wine. Each "==" line says when its phase began; the last one, how long each
# took.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

phases=()
phase_start=0
# phase NAME: ends the phase before (its time noted) and begins NAME.
phase() {
  if ((${#phases[@]})); then phases[-1]+=" $((SECONDS - phase_start)) s"; fi
  phase_start=$SECONDS
  phases+=("$1:")
  printf '== [%4d s] %s\n' "$SECONDS" "$1"
}
# The end: the phases' times, or where it failed.
finish() {
  local status=$?
  [[ -n ${WINEPREFIX:-} ]] && tools/windows/wine-prefix stop
  if ((status == 0)); then
    phase "done"
    unset 'phases[-1]'
    local IFS=','
    printf '== [%4d s] done (%s)\n' "$SECONDS" "${phases[*]}"
  else
    printf '== [%4d s] failed in: %s\n' "$SECONDS" "${phases[-1]%:*}"
  fi
}
trap finish EXIT

jobs=$(nproc)
# Most tests wait on a server, on Wine or on a clock of their own, hardly on the CPU: several
# at a time per core.
test_jobs=$((4 * jobs))

phase "packages"
tools/install-deps

phase "formatting (.clang-format)"
tools/check-format

phase "Linux build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON \
  -DVX_WINDOWS_BUILD_DIR="$root/build-win" >/dev/null
cmake --build build -j "$jobs"

phase "unit and integration tests"
ctest --test-dir build --output-on-failure -j "$test_jobs" -LE wine

phase "regional tests under cs_CZ.UTF-8"
LC_ALL=cs_CZ.UTF-8 LANG=cs_CZ.UTF-8 ctest --test-dir build --output-on-failure -L regional

# The unit tests alone are built: the sanitizers run no other.
phase "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_BUILD_APP=OFF \
  -DVX_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs" --target unit-tests
ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

phase "Windows build and its release zip"
tools/package "$root/build-win" -DVX_WERROR=ON

phase "Windows unit tests under Wine"
export WINEPREFIX="$root/build-win/wine"
tools/windows/wine-prefix start
ctest --test-dir build-win --output-on-failure -j "$test_jobs"
tools/windows/wine-prefix stop
unset WINEPREFIX

# Each test program has a prefix of its own, copied from build-win/wine-fresh.
phase "the Windows programs under Wine against the sample server"
ctest --test-dir build --output-on-failure -j "$test_jobs" -L wine

#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs every test: the Linux build, its
# regional tests under cs_CZ.UTF-8, its unit tests under sanitizers, the fuzz targets over their
# seed corpora, and the Windows build with its tests under Wine. Each "==" line says when its
# phase began; the last one, how long each took.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

phases=() took=() unit_prefix='' sanitizers_pid= silent_pids=()
# phase NAME: ends the phase before (its time noted) and begins NAME.
phase() {
  if ((${#phases[@]})); then took+=($((SECONDS - phase_start))); fi
  phase_start=$SECONDS
  phases+=("$1")
  printf '== [%4d s] %s\n' "$SECONDS" "$1"
}
# The end: how long each phase took, or the one that failed.
finish() {
  local status=$? i
  if [[ -n $unit_prefix ]]; then WINEPREFIX=$unit_prefix tools/windows/wine-prefix stop; fi
  if [[ -n $sanitizers_pid ]]; then kill -- "-$sanitizers_pid" 2>/dev/null || true; fi
  if ((${#silent_pids[@]})); then kill "${silent_pids[@]}" 2>/dev/null || true; fi
  if ((status != 0)); then
    ((${#phases[@]})) && printf '== [%4d s] failed in: %s\n' "$SECONDS" "${phases[-1]}"
    return
  fi
  took+=($((SECONDS - phase_start)))
  printf '== [%4d s] done; the phases took:\n' "$SECONDS"
  for i in "${!phases[@]}"; do printf '   %4d s  %s\n' "${took[i]}" "${phases[i]}"; done
}
trap finish EXIT

jobs=$(nproc)
# Most of the Linux build's tests wait on a server, on Wine or on a clock of their own, hardly on
# the CPU: several at a time per core.
test_jobs=$((4 * jobs))

phase "packages"
tools/install-deps

phase "formatting (.clang-format)"
tools/check-format

phase "layering and function length"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_WERROR=ON \
  -DVX_WINDOWS_BUILD_DIR="$root/build-win" >/dev/null
tools/check-layering build
tools/check-function-length

phase "Linux build"
cmake --build build -j "$jobs"

# The sanitizer build and its unit tests (only they are built: the sanitizers run no other), then
# the fuzz build and its targets, need nothing the rest makes: they run beside it at the lowest
# priority, so they take only the CPU that the tests waiting on servers and Wine and the Windows
# build leave, and show their output at the end. Not beside the Linux build: it keeps the CPU
# busy, and everything waits for it.
sanitizers() {
  echo "(begun at $SECONDS s)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON -DVX_BUILD_APP=OFF \
    -DVX_WERROR=ON >/dev/null
  nice -n 19 cmake --build build-asan -j "$jobs" --target unit-tests
  nice -n 19 ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
  # The fuzz targets (clang's libFuzzer, also under both sanitizers), each over its seed corpus
  # and a few thousand inputs grown from it; tools/fuzz runs one for longer.
  echo "(fuzz targets begun at $SECONDS s)"
  VX_FUZZ_BUILD=build-fuzz VX_FUZZ_JOBS=$jobs nice -n 19 tools/fuzz --build
  nice -n 19 ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
  echo "(ended at $SECONDS s)"
}
mkdir -p build-asan
sanitizers_log=build-asan/test.sh.log
set -m  # a process group of its own, to be stopped whole
sanitizers >"$sanitizers_log" 2>&1 &
sanitizers_pid=$!
set +m

# The silent-server tests wait out the driver's minute: they run beside the rest, each as soon as
# its programs are built, and show their output at the end.
silent='ASilentServerEndsTheRunAfterTheDocumentedMinute'
mkdir -p build/silent
build/tests/cli_stop_test --gtest_filter="*.$silent" >build/silent/linux.log 2>&1 &
silent_pids+=($!)

phase "unit and integration tests"
ctest --test-dir build --output-on-failure -j "$test_jobs" -LE wine -E "$silent"

phase "regional tests under cs_CZ.UTF-8"
LC_ALL=cs_CZ.UTF-8 LANG=cs_CZ.UTF-8 ctest --test-dir build --output-on-failure -L regional

phase "Windows build and its release zip"
tools/package "$root/build-win" -DVX_WERROR=ON
tools/check-layering build-win

build/tests/windows_stall_test --gtest_filter="*.$silent" >build/silent/wine.log 2>&1 &
silent_pids+=($!)

phase "Windows unit tests under Wine"
unit_prefix=$root/build-win/wine
WINEPREFIX=$unit_prefix tools/windows/wine-prefix start
WINEPREFIX=$unit_prefix ctest --test-dir build-win --output-on-failure -j "$jobs"
WINEPREFIX=$unit_prefix tools/windows/wine-prefix stop
unit_prefix=

# Each test program has a prefix of its own, copied from build-win/wine-fresh.
phase "the Windows programs under Wine against the sample server"
ctest --test-dir build --output-on-failure -j "$test_jobs" -L wine -E "$silent"

phase "a silent server's minute, on Linux and under Wine, beside the rest"
for i in "${!silent_pids[@]}"; do
  status=0
  wait "${silent_pids[i]}" || status=$?
  cat build/silent/$([[ $i == 0 ]] && echo linux || echo wine).log
  ((status == 0)) || exit "$status"
done
silent_pids=()

phase "unit tests with AddressSanitizer and UndefinedBehaviorSanitizer and the fuzz targets, beside the rest"
status=0
wait "$sanitizers_pid" || status=$?
sanitizers_pid=
cat "$sanitizers_log"
exit "$status"

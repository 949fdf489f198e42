#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and converts the sample vortamex
# database from the sample SQL Server into a new SQLite file. One line per step; what the
# installers and builders say goes to build/run.log, whose last lines are shown when a step fails.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

mkdir -p "$root/build"
log="$root/build/run.log"
: >"$log"

fail() {
  echo "failed: $1; the last lines of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

# step TEXT COMMAND...: says what it does, runs it with its output in the log.
step() {
  local text=$1
  shift
  echo "$text (log: build/run.log)"
  {
    echo "== $text"
    "$@"
  } >>"$log" 2>&1 || fail "$text"
}

step "installing the packages it needs" tools/install-deps
step "configuring the build" cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "building" cmake --build build -j "$(nproc)"

bin="$root/build/app"
data="$root/build/tools/sample-data"
work="$root/build/run"
mkdir -p "$work"
chmod 700 "$work"

# A password of this run only: nothing built in, nothing reused.
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

echo "starting the sample SQL Server"
"$root/build/tools/tds-sample-server/tds-sample-server" --data "$data" --port 0 \
  --user vortamex --password "$password" --log "$work/server.log" >"$work/server.out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out" 2>/dev/null || true)
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.out" >>"$log"; fail "the sample server ended"; }
  sleep 0.1
done
[[ -n "$port" ]] || { cat "$work/server.out" >>"$log"; fail "the sample server did not start"; }
echo "sample SQL Server: 127.0.0.1:$port"

udl="$work/sample.udl"
"$root/build/tools/write-sample-udl" "$udl" "127.0.0.1,$port" vortamex "$password"

# The program reads mssql.udl beside itself: write ours there unless the user has one.
marker="vortamex2sqlite sample server"
if [[ ! -e "$bin/mssql.udl" ]] || iconv -f UTF-16 -t UTF-8 "$bin/mssql.udl" 2>/dev/null | grep -qF "$marker"; then
  "$root/build/tools/write-sample-udl" "$bin/mssql.udl" "127.0.0.1,$port" vortamex "$password"
  own_udl=1
else
  own_udl=0
fi

# Text goes to SQLite in the workstation's ANSI code page; with no locale chosen, use the Czech
# one so the sample's Czech letters survive. Only the programs get it: this shell started before
# install-deps made the locale, and would warn if it switched to it itself.
locale_env=()
current_locale="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
case "$current_locale" in
  C | C.* | POSIX) locale_env=(LC_ALL=cs_CZ.UTF-8) ;;
esac

out="$root/out/vortamex.db"
mkdir -p "$root/out"
echo "converting the sample database vortamex"
env "${locale_env[@]}" "$bin/vortamex2sqlite-cli" --udl "$udl" --database vortamex --output "$out" ||
  exit $?
echo "converted file: $out"

# With a display, open the window on the same server; it stops the server when closed. Qt wants
# a private runtime folder; what it says goes to the log.
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  if ((own_udl == 0)); then
    echo "note: $bin/mssql.udl is your own file; the window connects where it says" >&2
  fi
  runtime_env=()
  if [[ -z "${XDG_RUNTIME_DIR:-}" || ! -d "${XDG_RUNTIME_DIR:-}" ]]; then
    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    runtime_env=(XDG_RUNTIME_DIR="$work/runtime")
  fi
  echo "opening the window (close it to stop the sample server)"
  env "${locale_env[@]}" "${runtime_env[@]}" "$bin/vortamex2sqlite" >>"$log" 2>&1 || true
fi

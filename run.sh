#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the program and converts the sample vortamex
# database from the sample SQL Server into a new SQLite file.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

tools/install-deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

bin="$root/build/app"
data="$root/build/tools/sample-data"
work="$root/build/run"
mkdir -p "$work"
chmod 700 "$work"

# A password of this run only: nothing built in, nothing reused.
password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20)

"$root/build/tools/tds-sample-server/tds-sample-server" --data "$data" --port 0 \
  --user vortamex --password "$password" --log "$work/server.log" >"$work/server.out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out" 2>/dev/null || true)
  [[ -n "$port" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.out" >&2; exit 1; }
  sleep 0.1
done
[[ -n "$port" ]] || { echo "the sample server did not start" >&2; exit 1; }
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
# one so the sample's Czech letters survive.
current_locale="${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}"
case "$current_locale" in
  C | C.* | POSIX) export LC_ALL=cs_CZ.UTF-8 ;;
esac

out="$root/out/vortamex.db"
mkdir -p "$root/out"
"$bin/vortamex2sqlite-cli" --udl "$udl" --database vortamex --output "$out"
echo "converted file: $out"

# With a display, open the window on the same server; it stops the server when closed.
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  if ((own_udl == 0)); then
    echo "note: $bin/mssql.udl is your own file; the window connects where it says" >&2
  fi
  echo "opening the window (close it to stop the sample server)"
  "$bin/vortamex2sqlite" || true
fi

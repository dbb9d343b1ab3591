#!/usr/bin/env bash
# Starts a score server on loopback for a local game, with a secret made
# once for this machine and shared with the game.
#   eval "$(server/local-scores.sh BUILD_DIR [GAME_PID])"
# prints the PINDRIFT_SCORES_SECRET and PINDRIFT_scoreServerUrl exports the
# game reads. The server stops when GAME_PID (default: the caller) ends.
# When the server cannot start it says why on stderr and exits 1.
set -euo pipefail
build="${1:?build folder}"
watch="${2:-$PPID}"
# A session without HOME (a service, env -i) still has a home in the password database.
home="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
if [ -z "${PINDRIFT_SCORES_DIR:-}${XDG_DATA_HOME:-}" ] && [ -z "$home" ]; then
  echo "local-scores.sh: no HOME and no home in the password database: set PINDRIFT_SCORES_DIR" >&2
  exit 1
fi
dir="${PINDRIFT_SCORES_DIR:-${XDG_DATA_HOME:-$home/.local/share}/pindrift-scores}"
port="${PINDRIFT_SCORES_PORT:-8088}"
mkdir -p "$dir"
chmod 700 "$dir"
if [ ! -s "$dir/secret" ]; then
  # 19 letters and digits, like the shipped configuration's; tr ends on SIGPIPE.
  (umask 077; set +o pipefail; LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 19 >"$dir/secret")
fi
log="$dir/server.log"
env -u PINDRIFT_SCORES_SECRET "$build/pindrift-scores" --host 127.0.0.1 --port "$port" --data-dir "$dir" \
  --secret-file "$dir/secret" --watch-pid "$watch" >"$log" 2>&1 </dev/null &
# Wait for it to listen (or to fail, e.g. the port is taken).
server=$!
listening=0
for _ in $(seq 100); do
  if grep -q "listening on" "$log" 2>/dev/null; then listening=1; break; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ "$listening" = 0 ]; then
  kill "$server" 2>/dev/null || true
  echo "local score server did not start on port $port: $(tail -n 1 "$log" 2>/dev/null) (all of it in $log)" >&2
  exit 1
fi
# The secret goes to the game through its environment, never a command line.
printf 'export PINDRIFT_SCORES_SECRET=%q\n' "$(cat "$dir/secret")"
printf 'export PINDRIFT_scoreServerUrl=%q\n' "http://127.0.0.1:$port"

# Shared by the install and package checks: run a program, compare its exit
# status and output with what is expected, count failures.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect STATUS TEXT -- COMMAND...: the command exits with STATUS and its
# output (stdout and stderr) holds TEXT ("" for anything).
expect() {
  local want="$1" text="$2"
  shift 3
  local out status=0
  out="$("$@" 2>&1)" || status=$?
  if [ "$status" -ne "$want" ]; then
    fail "exit $status, not $want: $*"$'\n'"$out"
  elif [ -n "$text" ] && [[ "$out" != *"$text"* ]]; then
    fail "no \"$text\" in the output of: $*"$'\n'"$out"
  fi
  last_output="$out"
}

# The game headless on the short script, with a fresh data folder and no
# content folder from the environment.
play() {
  local game="$1"
  shift
  env -u PINDRIFT_CONTENT_DIR "$game" --headless --log-level error --data-dir "$(mktemp -d "$work/data.XXXX")" \
    --script "$here/short.script" "$@"
}

# The score server starts and says where it listens, then stops on SIGTERM.
serves() {
  local server="$1" log="$work/server.$$.log"
  PINDRIFT_SCORES_SECRET=check "$server" --host 127.0.0.1 --port 0 --data-dir "$work/scores" >"$log" 2>&1 &
  local pid=$!
  for _ in $(seq 300); do  # up to 30 s on a loaded machine
    grep -q "listening on http://127.0.0.1:" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q "listening on http://127.0.0.1:" "$log" || fail "$server did not start: $(cat "$log")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

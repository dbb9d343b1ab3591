#!/usr/bin/env bash
# Throughput, latency and memory of pindrift-scores with a million players:
#   server/bench/measure.sh BUILD_DIR [DB_SPEC]
# DB_SPEC defaults to sqlite in a fresh folder; give postgresql://... for the
# other backend (its table "scores" is replaced). Use a Release build.
set -euo pipefail
build="${1:?build folder}"
db="${2:-sqlite}"
dir="$(mktemp -d /tmp/pindrift-scores-bench.XXXXXX)"
port="${PORT:-18190}"
export PINDRIFT_SCORES_SECRET="bench$RANDOM$RANDOM"
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$dir"' EXIT
if [[ "$db" == postgres* ]]; then
  psql "$db" -qc "DROP TABLE IF EXISTS scores" >/dev/null
fi
"$build/pindrift-scores-load" seed --db "$db" --data-dir "$dir" --players 1000000
# Every load connection comes from one address: lift the per-address cap.
"$build/pindrift-scores" --port "$port" --db "$db" --data-dir "$dir" --rate-limit 0 \
  --max-connections-per-address 64 >"$dir/log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q listening "$dir/log" && break; sleep 0.1; done
"$build/pindrift-scores-load" run --port "$port" --mode get --seconds 15 --connections 16 --pid "$pid"
"$build/pindrift-scores-load" run --port "$port" --mode submit --seconds 15 --connections 16 --pid "$pid"
# Both at once for a minute: memory should stay flat.
"$build/pindrift-scores-load" run --port "$port" --mode submit --seconds 60 --connections 8 >"$dir/mixed" &
"$build/pindrift-scores-load" run --port "$port" --mode get --seconds 60 --connections 8 --pid "$pid"
wait %2 2>/dev/null || wait
cat "$dir/mixed"

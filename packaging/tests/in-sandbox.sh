#!/usr/bin/env bash
# Inside the sandbox (dpkg-sandbox.sh): install, check what the maintainer
# scripts made, run both programs as installed, purge, check it is all gone.
set -euo pipefail
cd /tmp/pkgs
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
export DEBIAN_FRONTEND=noninteractive
# The manual-page index would only cost time here.
echo "man-db man-db/auto-update boolean false" | debconf-set-selections 2>/dev/null || true

dpkg -i pindrift.deb pindrift-scores.deb >dpkg.log 2>&1 || { cat dpkg.log; exit 1; }

user=pindrift-scores
getent passwd "$user" >/dev/null || fail "no $user user"
[ "$(stat -c '%U %a' /etc/pindrift-scores/secret)" = "$user 600" ] ||
  fail "secret: $(stat -c '%U %a' /etc/pindrift-scores/secret)"
[ "$(wc -c </etc/pindrift-scores/secret)" -ge 32 ] || fail "secret too short"
[ "$(stat -c '%U' /var/lib/pindrift-scores)" = "$user" ] || fail "state folder not the service's"
if setpriv --reuid=nobody --regid=nogroup --clear-groups cat /etc/pindrift-scores/secret >/dev/null 2>&1; then
  fail "another user can read the secret"
fi

# The service's own command line (from its unit), as its user, on a free port.
cmd="$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/pindrift-scores.service | sed 's/--port [0-9]*/--port 0/')"
# shellcheck disable=SC2086
setpriv --reuid="$user" --regid="$user" --init-groups $cmd >server.log 2>&1 &
pid=$!
for _ in $(seq 50); do
  grep -q "listening on" server.log && break
  sleep 0.1
done
grep -q "listening on http://127.0.0.1:" server.log || fail "service command did not start: $(cat server.log)"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ "$(stat -c '%U' /var/lib/pindrift-scores/scores.db 2>/dev/null)" = "$user" ] || fail "no table in /var/lib/pindrift-scores"

# The game as installed, started the way the desktop entry starts it.
exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/example.pindrift.PindriftHD.desktop)"
data="$(mktemp -d)"
PATH=/usr/games:$PATH $exec_line --headless --log-level error --data-dir "$data" --script short.script ||
  fail "the installed game did not run"

dpkg --purge pindrift-scores pindrift >>dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
! getent passwd "$user" >/dev/null || fail "$user user left after purge"
for p in /etc/pindrift-scores /var/lib/pindrift-scores /usr/games/pindrift /usr/bin/pindrift-scores; do
  [ ! -e "$p" ] || fail "$p left after purge"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed, ran and purged cleanly"

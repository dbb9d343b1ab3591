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

# A secret already there (an earlier version let another user own it): kept,
# and taken over by root.
mkdir -p /etc/pindrift-scores
printf 'keptSecret42\n' >/etc/pindrift-scores/secret
chown nobody:nogroup /etc/pindrift-scores/secret
chmod 0640 /etc/pindrift-scores/secret
dpkg -i pindrift.deb pindrift-scores.deb >dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
[ "$(cat /etc/pindrift-scores/secret)" = keptSecret42 ] || fail "the existing secret was replaced"
[ "$(stat -c '%U %a' /etc/pindrift-scores/secret)" = "root 600" ] ||
  fail "existing secret: $(stat -c '%U %a' /etc/pindrift-scores/secret)"
rm /etc/pindrift-scores/secret
dpkg -i pindrift-scores.deb >>dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
secret="$(cat /etc/pindrift-scores/secret)"
# Installed again (an upgrade): the secret made on installation stays.
dpkg -i pindrift-scores.deb >>dpkg.log 2>&1 || { cat dpkg.log; exit 1; }
[ "$(cat /etc/pindrift-scores/secret)" = "$secret" ] || fail "an upgrade replaced the secret"

user=pindrift-scores
getent passwd "$user" >/dev/null || fail "no $user user"
[ "$(stat -c '%U %a' /etc/pindrift-scores/secret)" = "root 600" ] ||
  fail "secret: $(stat -c '%U %a' /etc/pindrift-scores/secret)"
[ "${#secret}" -ge 32 ] || fail "secret too short"
[ "$(stat -c '%U' /var/lib/pindrift-scores)" = "$user" ] || fail "state folder not the service's"
for who in nobody "$user"; do
  if setpriv --reuid="$who" --regid=nogroup --clear-groups cat /etc/pindrift-scores/secret >/dev/null 2>&1; then
    fail "$who can read the secret"
  fi
done
dpkg-query -W -f='${Conffiles}' pindrift-scores | grep -q /etc/default/pindrift-scores ||
  fail "/etc/default/pindrift-scores is no conffile"

# The service's own command line (from its unit and its options file), as
# its user, on a free port. systemd would hand the secret over as a
# credential in a folder of the service's own (%d); here a copy stands in.
creds="$(mktemp -d)"
install -m 0400 -o "$user" /etc/pindrift-scores/secret "$creds/secret"
chown "$user" "$creds"
# shellcheck disable=SC1091
. /etc/default/pindrift-scores
cmd="$(sed -n 's/^ExecStart=//p' /usr/lib/systemd/system/pindrift-scores.service)"
cmd="${cmd//%d/$creds}"
cmd="${cmd//\$PINDRIFT_SCORES_OPTIONS/${PINDRIFT_SCORES_OPTIONS:-}} --port 0"
# shellcheck disable=SC2086
setpriv --reuid="$user" --regid="$user" --init-groups $cmd >server.log 2>&1 &
pid=$!
# A loaded machine may take a while; a server that stopped ends the wait.
for _ in $(seq 300); do
  grep -q "listening on" server.log && break
  kill -0 "$pid" 2>/dev/null || break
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
for p in /etc/pindrift-scores /etc/default/pindrift-scores /var/lib/pindrift-scores /usr/games/pindrift \
  /usr/bin/pindrift-scores; do
  [ ! -e "$p" ] || fail "$p left after purge"
done

[ "$failures" -eq 0 ] || exit 1
echo "installed, ran and purged cleanly"

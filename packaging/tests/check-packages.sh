#!/usr/bin/env bash
# The two Debian packages, made from this build folder with CPack: the game
# unpacked into a scratch root (dpkg -x) runs headless and draws offscreen
# from there, names the EGL and GL driver packages SDL opens at run time, the
# server starts, the unit file verifies and is hardened, both programs carry
# the distribution's hardening flags, the desktop files validate, and
# lintian reports no errors on either package. Exits 77 (skipped) when the
# packaging tools are missing (tools/install-deps --dev installs them).
#   check-packages.sh BUILD_DIR
set -euo pipefail
build="${1:?build folder}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate systemd-analyze readelf; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (tools/install-deps --dev)"; exit 77; }
done
work="$(mktemp -d /tmp/pindrift-packages.XXXXXX)"
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
game="$(echo "$work"/out/pindrift_*.deb)"
scores="$(echo "$work"/out/pindrift-scores_*.deb)"
[ -f "$game" ] && [ -f "$scores" ] || { ls "$work/out"; exit 1; }

# Run-time libraries only: nothing to build with, no browser, no database server.
for deb in "$game" "$scores"; do
  deps="$(dpkg-deb -f "$deb" Depends)"
  if grep -Eq '(^|, )(gcc|g\+\+|clang|cmake|make|postgresql|chromium|firefox[^,]*)( |,|$)|-dev( |,|$)' <<<"$deps"; then
    fail "$(basename "$deb") depends on a build or server package: $deps"
  fi
done

# SDL opens EGL and the GL driver at run time, where dpkg-shlibdeps cannot
# see them: the package names them itself, or a clean system cannot draw.
gdeps="$(dpkg-deb -f "$game" Depends)"
for want in libegl1 libgl1-mesa-dri "libegl-mesa0 | libegl-vendor"; do
  [[ ", $gdeps, " == *", $want, "* ]] || fail "the game does not depend on $want: $gdeps"
done

# The game from an unpacked package: no source tree, no build folder.
dpkg -x "$game" "$work/root"
expect 0 "" -- play "$work/root/usr/games/pindrift"
# ...and it draws: an offscreen picture of the main menu.
printf 'wait 9\nscreenshot %s\n' "$work/menu.png" >"$work/draw.script"
expect 0 "" -- env -u PINDRIFT_CONTENT_DIR "$work/root/usr/games/pindrift" --offscreen --log-level error \
  --data-dir "$(mktemp -d "$work/data.XXXX")" --script "$work/draw.script"
[ "$(head -c 8 "$work/menu.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "no offscreen picture from the unpacked game"
# The man page starts with what the program is, not a stray usage line.
zcat "$work/root/usr/share/man/man6/pindrift.6.gz" | grep -qi '^usage:' && fail "pindrift(6) shows the usage line"
expect 0 "pindrift $(dpkg-deb -f "$game" Version)" -- "$work/root/usr/games/pindrift" --version
expect 0 "PINDRIFT(6)" -- env MANWIDTH=80 man -l "$work/root/usr/share/man/man6/pindrift.6.gz"
expect 0 "" -- desktop-file-validate "$work/root/usr/share/applications/example.pindrift.PindriftHD.desktop"
expect 0 "" -- appstreamcli validate --no-net "$work/root/usr/share/metainfo/example.pindrift.PindriftHD.metainfo.xml"
for size in 32 48 64 128 256; do
  [ -s "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/pindrift.png" ] || fail "no ${size} px icon"
done

# The server from its package, and its unit as systemd reads it: verified in
# the unpacked root (with this machine's targets), the program named by its
# packaged path, and kept from most of the system
# (`systemd-analyze security` at 2.0 or less; offline, as no systemd runs
# here).
dpkg -x "$scores" "$work/sroot"
serves "$work/sroot/usr/bin/pindrift-scores"
expect 0 "pindrift-scores $(dpkg-deb -f "$scores" Version)" -- "$work/sroot/usr/bin/pindrift-scores" --version
expect 0 "PINDRIFT-SCORES(8)" -- env MANWIDTH=80 man -l "$work/sroot/usr/share/man/man8/pindrift-scores.8.gz"
zcat "$work/sroot/usr/share/man/man8/pindrift-scores.8.gz" | grep -qi '^usage:' && fail "pindrift-scores(8) shows the usage line"
unit=/usr/lib/systemd/system/pindrift-scores.service
grep -q "^ExecStart=/usr/bin/pindrift-scores " "$work/sroot$unit" || fail "ExecStart: $(grep ExecStart "$work/sroot$unit")"
[ -f "$work/sroot/etc/default/pindrift-scores" ] || fail "no /etc/default/pindrift-scores"
cp -n /usr/lib/systemd/system/*.target "$work/sroot/usr/lib/systemd/system/"
expect 0 "" -- systemd-analyze verify --man=no --root="$work/sroot" "$unit"
[ -z "$last_output" ] || fail "systemd-analyze verify: $last_output"
expect 0 "" -- systemd-analyze security --offline=yes --threshold=20 --root="$work/sroot" "$work/sroot$unit"
echo "${last_output##*$'\n'}"
# Built with the distribution's hardening flags: PIE, RELRO, BIND_NOW, a
# stack protector and FORTIFY's checked calls.
for prog in "$work/root/usr/games/pindrift" "$work/sroot/usr/bin/pindrift-scores"; do
  elf="$(readelf -h -l -d --dyn-syms -W "$prog")"
  for want in "Type: *DYN" "GNU_RELRO" "BIND_NOW" "FLAGS_1.*NOW.*PIE" " __stack_chk_fail@" " __[a-z]*_chk@"; do
    grep -Eq "$want" <<<"$elf" || fail "$(basename "$prog") lacks $want (readelf)"
  done
done
dpkg-deb -e "$scores" "$work/control"
for script in postinst prerm postrm; do
  sh -n "$work/control/$script" || fail "$script does not parse"
done
grep -qx /etc/default/pindrift-scores "$work/control/conffiles" || fail "/etc/default/pindrift-scores is no conffile"

# Installed for real (maintainer scripts, user, secret), in a throwaway
# overlay of this machine: root only.
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
  status=0
  out="$(unshare -m --propagation private bash "$here/dpkg-sandbox.sh" "$work/sandbox" "$game" "$scores" 2>&1)" ||
    status=$?
  echo "$out" | tail -n 1
  case "$status" in
    0 | 77) ;;
    *) fail "installing the packages: $out" ;;
  esac
else
  echo "not root (or no private mounts here): the packages are not installed for real"
fi

expect 0 "" -- lintian --fail-on error "$game" "$scores"
printf "%s\n" "$last_output" | grep -v -e "^$" -e "root privileges" || true
finish

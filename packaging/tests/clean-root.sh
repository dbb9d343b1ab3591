#!/usr/bin/env bash
# By hand, before a release (it needs root, debootstrap and Debian's mirror,
# and takes minutes, so ctest does not run it): the game's package installed
# into a clean Debian root with only what it depends on (no Recommends) draws
# the main menu offscreen. Look at the picture it names at the end.
#   packaging/tests/clean-root.sh BUILD_DIR [ROOT [SUITE]]
# ROOT (default /tmp/pindrift-clean-root) is made with debootstrap unless it
# holds a system already; it is kept for the next run.
set -euo pipefail
build="$(cd "${1:?build folder}" && pwd)"
root="${2:-/tmp/pindrift-clean-root}"
suite="${3:-bookworm}"
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
[ "$(id -u)" -eq 0 ] || { echo "clean-root.sh: run as root (debootstrap and chroot)"; exit 2; }
command -v debootstrap >/dev/null || { echo "clean-root.sh: no debootstrap (apt-get install debootstrap)"; exit 2; }

work="$(mktemp -d /tmp/pindrift-clean-debs.XXXXXX)"
cleanup() {
  umount "$root/dev" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
game="$(echo "$work"/pindrift_*.deb)"
[ -f "$game" ] || { ls "$work"; exit 1; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  mkdir -p "$root"
  debootstrap --variant=minbase "$suite" "$root" "$mirror"
fi
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$game" "$root/tmp/"
deb="/tmp/$(basename "$game")"

chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
  bash -c "apt-get update -q && apt-get install -y --no-install-recommends --reinstall $deb"

# The logo and the loading screen take the first seconds of the game clock.
printf 'wait 15\nscreenshot /tmp/menu.png\n' >"$root/tmp/menu.script"
rm -rf "$root/tmp/pd" "$root/tmp/menu.png"
chroot "$root" env -i PATH=/usr/bin:/bin:/usr/games HOME=/root \
  pindrift --offscreen --data-dir /tmp/pd --script /tmp/menu.script
[ "$(head -c 8 "$root/tmp/menu.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  { echo "FAIL: no offscreen picture from the installed game"; exit 1; }
echo "ok: $root/tmp/menu.png (the main menu, 540x960)"

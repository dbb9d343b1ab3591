#!/usr/bin/env bash
# Installs the two packages for real, maintainer scripts and all, into a
# throwaway copy-on-write view of this machine: an overlay over / in a
# private mount namespace (run it under `unshare -m`, as root). Every write
# lands in SANDBOX/upper, so the machine itself is left as it was.
#   unshare -m --propagation private dpkg-sandbox.sh SANDBOX GAME.deb SCORES.deb
# Exit 77 when the overlay cannot be made here.
set -euo pipefail
sandbox="$1" game="$2" scores="$3"
here="$(cd "$(dirname "$0")" && pwd)"
root="$sandbox/root"
mkdir -p "$sandbox/upper" "$sandbox/work" "$root"
if ! mount -t overlay overlay -o "lowerdir=/,upperdir=$sandbox/upper,workdir=$sandbox/work" "$root" 2>/dev/null; then
  echo "skipped: no overlay file system here"
  exit 77
fi
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount -t tmpfs tmpfs "$root/tmp"
mount -t tmpfs tmpfs "$root/run"
mkdir "$root/tmp/pkgs"
cp "$game" "$root/tmp/pkgs/pindrift.deb"
cp "$scores" "$root/tmp/pkgs/pindrift-scores.deb"
cp "$here/short.script" "$here/in-sandbox.sh" "$root/tmp/pkgs/"
chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /tmp/pkgs/in-sandbox.sh

#!/usr/bin/env bash
# `cmake --install` of this build folder into a scratch prefix: the game and
# the server run from there, from a moved copy and from a flat folder, and a
# missing or damaged content folder stops the game at once (status 2) with
# one line saying where it looked. The installed copies sit outside the build
# folder, so they can never fall back to the source tree's content.
#   check-install.sh BUILD_DIR
set -euo pipefail
build="${1:?build folder}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
work="$(mktemp -d /tmp/pindrift-install.XXXXXX)"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/usr" >"$work/install.log"
for f in bin/pindrift bin/pindrift-scores share/pindrift/content/settings.json share/pindrift/content/scenes/main.json \
  share/applications/example.pindrift.PindriftHD.desktop share/metainfo/example.pindrift.PindriftHD.metainfo.xml \
  share/icons/hicolor/32x32/apps/pindrift.png share/icons/hicolor/48x48/apps/pindrift.png \
  share/icons/hicolor/64x64/apps/pindrift.png share/icons/hicolor/128x128/apps/pindrift.png \
  share/icons/hicolor/256x256/apps/pindrift.png share/man/man6/pindrift.6.gz share/man/man8/pindrift-scores.8.gz \
  share/doc/pindrift/copyright share/doc/pindrift/LICENSE lib/systemd/system/pindrift-scores.service \
  etc/default/pindrift-scores; do
  [ -e "$work/usr/$f" ] || fail "not installed: $f"
done

expect 0 "" -- play "$work/usr/bin/pindrift"
serves "$work/usr/bin/pindrift-scores"
# The unit names the program where this install put it.
grep -q "^ExecStart=$work/usr/bin/pindrift-scores " "$work/usr/lib/systemd/system/pindrift-scores.service" ||
  fail "unit: $(grep ExecStart "$work/usr/lib/systemd/system/pindrift-scores.service")"

# Relocated: the whole tree moved elsewhere still finds its content.
mv "$work/usr" "$work/moved"
expect 0 "" -- play "$work/moved/bin/pindrift"
# A flat folder: the program with content/ beside it.
mkdir "$work/flat"
cp "$work/moved/bin/pindrift" "$work/flat/"
cp -r "$work/moved/share/pindrift/content" "$work/flat/content"
expect 0 "" -- play "$work/flat/pindrift"
# Named folders win, and are used or refused, never skipped.
expect 0 "" -- play "$work/flat/pindrift" --content-dir "$work/moved/share/pindrift/content"
expect 2 "pindrift: content folder $work/nowhere is missing" -- play "$work/flat/pindrift" --content-dir "$work/nowhere"
expect 2 "pindrift: content folder $work/nowhere is missing" -- env PINDRIFT_CONTENT_DIR="$work/nowhere" \
  "$work/flat/pindrift" --headless --quit-after 1

# No content anywhere: one line naming both places looked in.
rm -rf "$work/flat/content"
expect 2 "pindrift: no content folder: looked in $work/share/pindrift/content, $work/flat/content" -- \
  play "$work/flat/pindrift"
[ "$(printf '%s\n' "$last_output" | wc -l)" -eq 1 ] || fail "more than one line: $last_output"
expect 0 "" -- env PINDRIFT_CONTENT_DIR="$work/moved/share/pindrift/content" "$work/flat/pindrift" --headless \
  --log-level error --data-dir "$work/data-env" --script "$here/short.script"

# A damaged scene file and a missing one, in the installed layout.
content="$work/moved/share/pindrift/content"
head -c 1000 "$content/scenes/main.json" >"$content/scenes/main.json.part"
mv "$content/scenes/main.json.part" "$content/scenes/main.json"
expect 2 "pindrift: content folder $content: scenes/main.json is damaged" -- play "$work/moved/bin/pindrift"
rm "$content/scenes/pindrift.json"
expect 2 "pindrift: content folder $content: scenes/main.json is damaged" -- play "$work/moved/bin/pindrift" --autoplay
cp "$here/../../content/scenes/main.json" "$content/scenes/main.json"
expect 2 "pindrift: content folder $content: scenes/pindrift.json is missing" -- play "$work/moved/bin/pindrift"
# Valid JSON that the scene loader refuses would leave the loading screen up
# for good: refused at start too.
sed '0,/"type": "/s//"type": "noSuch/' "$here/../../content/scenes/pindrift.json" >"$content/scenes/pindrift.json"
expect 2 "pindrift: content folder $content: scenes/pindrift.json: scene \"pindrift\"" -- play "$work/moved/bin/pindrift"
[ "$(printf '%s\n' "$last_output" | wc -l)" -eq 1 ] || fail "more than one line: $last_output"

# The desktop files validate where the validators are installed (--dev).
if command -v desktop-file-validate >/dev/null; then
  expect 0 "" -- desktop-file-validate "$work/moved/share/applications/example.pindrift.PindriftHD.desktop"
fi
if command -v appstreamcli >/dev/null; then
  expect 0 "" -- appstreamcli validate --no-net "$work/moved/share/metainfo/example.pindrift.PindriftHD.metainfo.xml"
fi
finish

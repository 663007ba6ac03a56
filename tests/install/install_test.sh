#!/usr/bin/env bash
# `cmake --install` as a user runs it: the installed agent, run from elsewhere with no scene
# named, answers from the demo scene installed beside it (here swapped for a marked one, so a
# fallback to the source tree's scene would show), and loads the text recogniser installed beside
# it rather than the build's.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/kemu lib/kemu/kemu-text.so share/kemu/scenes/demo.json share/kemu/scenes/demo-photo.png \
  share/doc/kemu/README.md share/doc/kemu/protocol.md; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

loaded=$(cd / && env -u KEMU_SCENE -u KEMU_PLATFORM -u DISPLAY LD_DEBUG=files "$prefix/bin/kemu" \
  '{"cmd":"ocr"}' 2>&1 >/dev/null | grep -o 'file=[^ ]*kemu-text.so' | sort -u)
if [ "$loaded" != "file=$prefix/lib/kemu/kemu-text.so" ]; then
  echo "installed agent loaded the recogniser from: ${loaded:-nowhere}"
  exit 1
fi

echo '{"apps": [{"pid": 7, "bundle": "org.example.installed", "name": "Installed"}]}' \
  >"$prefix/share/kemu/scenes/demo.json"
reply=$(cd / && env -u KEMU_SCENE -u KEMU_PLATFORM -u DISPLAY "$prefix/bin/kemu" '{"cmd":"apps"}')
expected='{"apps":[{"b":"org.example.installed","n":"Installed","pid":7}],"ok":true}'
if [ "$reply" != "$expected" ]; then
  echo "installed agent answered: $reply"
  exit 1
fi
echo "installed agent answers from its own scene"

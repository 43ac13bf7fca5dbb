#!/usr/bin/env bash
# The mirroring road once more, with the Windows build under Wine, when that
# build exists with its example host (scripts/test.d/win32.sh makes it in
# build-win32). As root the whole program runs, with a Wine server of its
# own, inside the library's side of two private network namespaces (Wine's
# sockets are made by its server), so that the broadcast stays between them.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=build-win32
road=$dir/out/mirror_road.exe
relay=$dir/tests/netns_relay
if [ ! -f "$road" ] || [ ! -x "$relay" ]; then
  echo "no Windows build with the example host ($road): skipped"
  exit 0
fi
# shellcheck source=../wine-env
. scripts/wine-env "$dir"
wine_env_boot 300
# The prefix's server must start anew inside the namespace.
timeout 30 wineserver -k >/dev/null 2>&1 || true
"$relay" --limit 120 --wineserver "$(command -v wineserver)" -- wine "$road" "$(pwd)/config"

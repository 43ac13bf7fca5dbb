#!/usr/bin/env bash
# Demo: one run of the updater as the client starts it. A Node server stands
# in for the client's pipe and prints each report it receives; a renamed copy
# of sleep stands in for the client's still-running process, which the
# updater waits for; a small script stands in for the client's program, which
# the updater starts again at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
tolvern=${TOLVERN:-build/out/Tolvern}
[ -x "$tolvern" ] || { echo "tolvern: $tolvern missing (build first)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tolvern-demo.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/tmp" "$work/update/resources" "$work/install"
echo "client 2.0" >"$work/update/client.txt"
echo "new strings" >"$work/update/resources/strings.txt"
echo "client 1.0" >"$work/install/client.txt"
echo "settings kept" >"$work/install/settings.txt"

node -e '
  const net = require("net");
  net.createServer((s) => {
    const parts = [];
    s.on("data", (d) => parts.push(d));
    s.on("end", () => {
      const bytes = Buffer.concat(parts);
      process.stdout.write(`client pipe: ${JSON.stringify(bytes.toString())} (${bytes.length} bytes)\n`);
    });
  }).listen(process.argv[1], () => console.log(`client pipe: listening on ${process.argv[1]}`));
' "$work/tmp/ParloweIPC.sock" &
server=$!
for _ in $(seq 100); do [ -S "$work/tmp/ParloweIPC.sock" ] && break; sleep 0.05; done

cp "$(command -v sleep)" "$work/DemoClient"
"$work/DemoClient" 1.2 &
printf '#!/bin/sh\necho "client program: started again"\n' >"$work/start-client"
chmod +x "$work/start-client"

echo "Tolvern update install start-client democlient   (DemoClient runs for 1.2 s more)"
start=$(date +%s%N)
TMPDIR="$work/tmp" "$tolvern" "$work/update" "$work/install" "$work/start-client" democlient
echo "Tolvern: exit code $? after $(( ($(date +%s%N) - start) / 1000000 )) ms"
sleep 0.5
echo "installation now:"
(cd "$work/install" && find . -type f | sort | while read -r f; do echo "  $f: $(cat "$f")"; done)

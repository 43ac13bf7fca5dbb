#!/usr/bin/env bash
# pexlit.node in the installed node, reading a private X server of its own
# (2560x1440 at 144 dpi), so that the demo shows the same values anywhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
PEXLIT_MODULE="$root/build/out/pexlit.node" PEXLIT_FIXTURES="$root/tests/addon" node -e '
const { startXvfb } = require(`${process.env.PEXLIT_FIXTURES}/xvfb.js`);
const addon = require(process.env.PEXLIT_MODULE);
(async () => {
  const screen = { width: 2560, height: 1440, dpi: 144 };
  const server = await startXvfb(screen);
  try {
    process.env.DISPLAY = server.display;
    console.log(`X server ${server.display}: ${screen.width}x${screen.height} pixels at ${screen.dpi} dpi`);
    console.log(`getScreenWidth()  = ${addon.getScreenWidth()}`);
    console.log(`getScreenHeight() = ${addon.getScreenHeight()}`);
    console.log(`getWinDpiScale()  = ${addon.getWinDpiScale()}`);
  } finally {
    await server.stop();
  }
})().catch((err) => { console.error(err); process.exitCode = 1; });
'

'use strict';
// pexlit.node loaded by the real node, reading private X servers whose size
// and DPI each case sets; the expected values are what xdpyinfo reports for
// the same server.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const { startXvfb } = require('./xvfb');

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the build registers this test with it)`);
  return value;
}

const modulePath = setting('PEXLIT_MODULE');
const addon = require(modulePath);
const EXEC_TIMEOUT_MS = 10000;

// The screen as xdpyinfo sees it on the server named by display.
function reportedScreen(display) {
  const out = execFileSync(setting('PEXLIT_XDPYINFO'), ['-display', display],
    { encoding: 'utf8', timeout: EXEC_TIMEOUT_MS });
  const size = out.match(/dimensions:\s+(\d+)x(\d+) pixels/);
  const dpi = out.match(/resolution:\s+(\d+)x(\d+) dots per inch/);
  assert.ok(size && dpi, `xdpyinfo output not understood:\n${out}`);
  return { width: Number(size[1]), height: Number(size[2]), dpiX: Number(dpi[1]), dpiY: Number(dpi[2]) };
}

// X has no scaling layer, so physical and reported heights agree and the
// ratio candidate is exactly 1; the DPI candidate is single precision.
function expectedScale(dpiX, dpiY) {
  return Math.max(1, Math.fround((dpiX + dpiY) * 0.5 / 96));
}

function readAll() {
  return { width: addon.getScreenWidth(), height: addon.getScreenHeight(), scale: addon.getWinDpiScale() };
}

// Runs the cases of body against a private server, with DISPLAY naming it.
function onServer(screen, body) {
  let server;
  before(async () => {
    server = await startXvfb(screen);
    process.env.DISPLAY = server.display;
  });
  after(async () => {
    delete process.env.DISPLAY;
    if (server) await server.stop();
  });
  body(() => server);
}

describe('module', () => {
  test('exports the three functions in order, each named and declaring no parameters', () => {
    const names = ['getWinDpiScale', 'getScreenWidth', 'getScreenHeight'];
    assert.deepEqual(Object.keys(addon), names);
    for (const name of names) {
      assert.equal(typeof addon[name], 'function');
      assert.equal(addon[name].name, name);
      assert.equal(addon[name].length, 0);
    }
  });

  test('exports only _register_addon_, from the table of static initialisers', () => {
    const table = execFileSync(setting('PEXLIT_OBJDUMP'), ['-T', modulePath],
      { encoding: 'utf8', timeout: EXEC_TIMEOUT_MS });
    const defined = table.split('\n')
      .filter((line) => /^[0-9a-f]+\s+g\s/.test(line))
      .map((line) => {
        const fields = line.trim().split(/\s+/);
        return { name: fields.at(-1), section: fields.find((f) => f.startsWith('.') || f.startsWith('*')) };
      })
      .filter((symbol) => symbol.section !== '*UND*');
    assert.deepEqual(defined, [{ name: '_register_addon_', section: '.init_array' }]);
  });
});

const screens = [
  { width: 1920, height: 1080, dpi: 96 },
  { width: 1366, height: 768, dpi: 120 },
  { width: 3840, height: 2160, dpi: 144 },
  { width: 1024, height: 768, dpi: 72 },  // a DPI candidate below 1 loses to the ratio
];

for (const screen of screens) {
  describe(`screen ${screen.width}x${screen.height} at ${screen.dpi} dpi`, () => {
    onServer(screen, (server) => {
      test('gives the size and scale of the screen xdpyinfo reports', () => {
        const reported = reportedScreen(server().display);
        assert.deepEqual([reported.width, reported.height, reported.dpiX, reported.dpiY],
          [screen.width, screen.height, screen.dpi, screen.dpi], 'the server is not the one asked for');
        assert.deepEqual(readAll(), {
          width: reported.width,
          height: reported.height,
          scale: expectedScale(reported.dpiX, reported.dpiY),
        });
      });
    });
  });
}

describe('calls', () => {
  onServer({ width: 1366, height: 768, dpi: 120 }, () => {
    test('ignore their arguments and receiver and give the same values every time', () => {
      const plain = readAll();
      assert.deepEqual(plain, { width: 1366, height: 768, scale: 1.25 });
      const receiver = { getScreenWidth: 'not me' };
      for (const name of Object.keys(addon)) {
        const fn = addon[name];
        assert.equal(fn.call(receiver, 1, 'two', { three: 3 }, undefined, null), fn(), name);
        assert.equal(fn.apply(undefined, Array.from({ length: 100 }, (_, i) => i)), fn(), name);
        assert.equal(Reflect.apply(fn, 42, [-1]), fn(), name);
      }
      assert.deepEqual(readAll(), plain);
    });
  });
});

describe('Xft.dpi', () => {
  // The server's own resolution is 120 dpi: 1.25 unless Xft.dpi says otherwise.
  onServer({ width: 1920, height: 1080, dpi: 120 }, (server) => {
    const cases = [
      { resources: 'Xft.dpi:\t144\n', dpi: 144 },
      { resources: 'Xft.antialias:\t1\nXft.dpi:\t100.6\n', dpi: 101 },
      { resources: 'Xft.antialias:\t1\n', dpi: 120 },  // not set: the screen's own
      { resources: 'Xft.dpi:\tlarge\n', dpi: 120 },  // not a number: the screen's own
      { resources: 'Xft.dpi:\t0\n', dpi: 120 },  // not positive: the screen's own
    ];
    for (const { resources, dpi } of cases) {
      test(`${JSON.stringify(resources)} gives ${dpi} dpi`, () => {
        execFileSync(setting('PEXLIT_X_RESOURCE_PUT'), [resources],
          { env: { ...process.env, DISPLAY: server().display }, timeout: EXEC_TIMEOUT_MS });
        assert.deepEqual(readAll(), { width: 1920, height: 1080, scale: expectedScale(dpi, dpi) });
      });
    }
  });
});

describe('without a screen', () => {
  const noScreen = { width: 0, height: 0, scale: 1 };

  test('no DISPLAY: width and height 0, scale 1, nothing thrown', () => {
    delete process.env.DISPLAY;
    assert.deepEqual(readAll(), noScreen);
  });

  test('a DISPLAY naming no server: the same', () => {
    let number = 4000;
    while (fs.existsSync(`/tmp/.X11-unix/X${number}`) && number < 4100) number += 1;
    process.env.DISPLAY = `unix:${number}`;
    try {
      assert.deepEqual(readAll(), noScreen);
    } finally {
      delete process.env.DISPLAY;
    }
  });
});

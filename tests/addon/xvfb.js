'use strict';
// A private X server (Xvfb) for a test or a demo. Xvfb picks a free display
// number itself and writes it to a pipe once it accepts clients, so parallel
// runs never collide and nobody polls for sockets. Every wait is bounded.
const { spawn } = require('node:child_process');

const START_TIMEOUT_MS = 20000;
const STOP_TIMEOUT_MS = 5000;

// Servers still running when the process ends are killed with it.
const running = new Set();
process.on('exit', () => {
  for (const proc of running) proc.kill('SIGKILL');
});

class XServer {
  constructor(proc, display) {
    this.proc = proc;
    this.display = display;  // e.g. ":3", for DISPLAY
  }

  // Resolves once the server has exited: SIGTERM, then SIGKILL after a grace period.
  stop() {
    const proc = this.proc;
    if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
    return new Promise((resolve) => {
      const hardKill = setTimeout(() => proc.kill('SIGKILL'), STOP_TIMEOUT_MS);
      proc.once('exit', () => {
        clearTimeout(hardKill);
        resolve();
      });
      proc.kill('SIGTERM');
    });
  }
}

// Starts Xvfb with one screen of width x height pixels at dpi dots per inch.
function startXvfb({ width, height, dpi }) {
  const xvfb = process.env.PEXLIT_XVFB || 'Xvfb';
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-dpi', String(dpi),
    '-nolisten', 'tcp',
    // Without -noreset the server resets when its last client leaves, which
    // drops the resources a test has just put on it.
    '-noreset'];
  return new Promise((resolve, reject) => {
    const proc = spawn(xvfb, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    running.add(proc);
    let settled = false;
    let stderr = '';
    let number = '';
    const fail = (why) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      proc.kill('SIGKILL');
      reject(new Error(`${xvfb} ${args.join(' ')}: ${why}\n${stderr}`));
    };
    const timer = setTimeout(() => fail(`no display number within ${START_TIMEOUT_MS} ms`), START_TIMEOUT_MS);
    proc.stderr.on('data', (chunk) => { stderr += chunk; });
    proc.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (settled || !number.includes('\n')) return;
      settled = true;
      clearTimeout(timer);
      resolve(new XServer(proc, `:${number.trim()}`));
    });
    proc.on('error', (err) => fail(err.message));
    proc.on('exit', (code, signal) => {
      running.delete(proc);
      fail(`exited (${signal || code}) before accepting clients`);
    });
  });
}

module.exports = { startXvfb };

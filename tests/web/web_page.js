// What the page tests share: the page served on the loopback, Debian's headless Chromium, the
// app's log read from the page's console (the development page logs there), and the editor's
// save dialog driven as a person does: a click on Save, the name typed.
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const path = require('path');
const os = require('os');
const fs = require('fs');

const W = 1280, H = 720;

function serve(pageDir) {
  const server = spawn('python3', [path.join(__dirname, '../../scripts/web-serve.py'), pageDir, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve({ server, url: d.toString().trim() }));
    server.once('exit', (code) => reject(new Error('the page server ended: ' + code)));
  });
}

// A fresh browser profile; `close()` removes it and stops the server. `screen` may set the
// context's viewport, deviceScaleFactor and hasTouch.
async function launch(pageDir, screen = {}) {
  const { server, url } = await serve(path.resolve(pageDir || '.'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dapple-web-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.DAPPLE_CHROMIUM || '/usr/bin/chromium', headless: true,
    viewport: { width: W, height: H }, ...screen,
    // Playwright turns the sandbox off itself. No background connections: the test reaches only
    // the loopback, and a closed network refuses the rest.
    args: ['--disable-gpu', '--disable-dev-shm-usage', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run'],
  });
  const close = async () => {
    await context.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, url, close };
}

// The page's console lines; waits end on a line, never on time.
class Log {
  constructor(page) {
    this.lines = [];
    this.waiting = [];
    page.on('console', (m) => {
      const text = m.text();
      if (process.env.DAPPLE_WEB_TEST_VERBOSE) console.log('page:', text);
      this.lines.push(text);
      this.waiting = this.waiting.filter((w) => !w());
    });
  }
  count(text) { return this.lines.filter((l) => l.includes(text)).length; }
  // Until `count` lines hold `text`; fails after `ms`.
  wait(text, count = 1, ms = 60000) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${text}" (x${count}) in the page's log`)), ms);
      const done = () => {
        if (this.count(text) < count) return false;
        clearTimeout(timer);
        resolve();
        return true;
      };
      if (!done()) this.waiting.push(done);
    });
  }
}

// UI units (origin at the centre, y up, 768 high) to page pixels, as the desktop GUI tests do.
const px = (x, y) => [Math.round(W / 2 + x * H / 768), Math.round(H / 2 - y * H / 768)];

// Loads `address` (or reloads) and waits for one more `ready` line in the app's log. The page has
// no focus then, as a page just opened: keys reach the app once a click has gone to it.
async function openPage(page, log, address, ready) {
  const before = log.count(ready);
  if (address) await page.goto(address);
  else await page.reload();
  await log.wait(ready, before + 1);
}

// Loads `address` (or reloads) and waits until the editor's first tool takes input.
const openEditor = (page, log, address) => openPage(page, log, address, 'Tools ready: Brush');

// Waits until the app has drawn `n` more frames (what it does with input it has, it does in one).
async function frames(page, n) {
  const start = await page.evaluate(() => Module.dappleFrames || 0);
  await page.waitForFunction((t) => (Module.dappleFrames || 0) >= t, start + n, { timeout: 20000 });
}

// A click pressed and let go in frames of their own, as a person's: a press and release in one
// frame can pass a button by.
async function press(page, x, y) {
  await page.mouse.move(x, y);
  await page.mouse.down();
  await frames(page, 2);
  await page.mouse.up();
  await frames(page, 2);
}

// The editor's controls at 1280 x 720, in page pixels.
const editorAt = { save: [1131, 30], dialogSave: [546, 454] };

// A click on the editor's Save, the name typed, Enter; `overwrite` confirms replacing the livery of
// that name. Ends once the save dialog has handed the request to the store (its "Local" line).
async function saveLivery(page, log, name, overwrite) {
  const started = log.count('[info] Local');
  await press(page, ...editorAt.save);
  for (let i = 0; i < 40; i++) await page.keyboard.press('Backspace');  // the last name is offered
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  if (overwrite) {
    await frames(page, 3);
    await press(page, ...px(-100, -60));  // the prompt's confirmation
  }
  await log.wait('[info] Local', started + 1, 20000);
}

// One test file's checks: each prints a line; `run(main)` prints the count and exits 1 on any failure.
const results = [];
function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok' : 'FAIL'}: ${name}${detail ? ' (' + detail + ')' : ''}`);
}
function run(main) {
  main().catch((e) => { check('the test ran to its end', false, e.message); }).finally(() => {
    const failed = results.filter((r) => !r).length;
    console.log(`${results.length - failed} passed, ${failed} failed`);
    process.exit(failed ? 1 : 0);
  });
}

module.exports = { W, H, launch, Log, px, frames, press, openPage, openEditor, editorAt, saveLivery, check, run };

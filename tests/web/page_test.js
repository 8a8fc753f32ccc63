// The web page in Debian's headless Chromium, driven as a person would: the editor loads, a mouse
// drag paints a stroke (pixels read back from the canvas), Ctrl+Z takes it back, the stroke again
// and Ctrl+S saves it through the save dialog; after a reload the livery's archive is still in
// the browser's storage, byte for byte.
// Usage: node page_test.js PAGE_FOLDER   (prints "N passed, N failed")
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const path = require('path');
const os = require('os');
const fs = require('fs');

const pageDir = process.argv[2];
const browserPath = process.env.DAPPLE_CHROMIUM || '/usr/bin/chromium';
const W = 1280, H = 720;
const results = [];

function check(name, ok, detail) {
  results.push(ok);
  console.log(`${ok ? 'ok' : 'FAIL'}: ${name}${detail ? ' (' + detail + ')' : ''}`);
}

function serve() {
  const server = spawn('python3', [path.join(__dirname, '../../scripts/web-serve.py'), pageDir, '0'],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    server.stdout.once('data', (d) => resolve({ server, url: d.toString().trim() }));
    server.once('exit', (code) => reject(new Error('the page server ended: ' + code)));
  });
}

// UI units (origin at the centre, y up, 768 high) to page pixels, as the desktop GUI tests do.
const px = (x, y) => [Math.round(W / 2 + x * H / 768), Math.round(H / 2 - y * H / 768)];
// Canvas pixel (x, y) of the 900 x 260 livery in UI units at the editor's start view.
const canvasAt = (x, y) => px(-86 + x - 450, 6 + y - 130);

async function frames(page, n) {
  const start = await page.evaluate(() => Module.dappleFrames || 0);
  await page.waitForFunction((t) => (Module.dappleFrames || 0) >= t, start + n, { timeout: 20000 });
}

async function openEditor(page, url) {
  await page.goto(url + '?screen=editor');
  await page.waitForFunction(() => (Module.dappleFrames || 0) > 5, null, { timeout: 30000 });
  await frames(page, 20);
  await page.focus('#canvas');
}

async function pixelsAlong(page, y, x0, x1) {
  return page.evaluate(([y, x0, x1]) => {
    const c = document.getElementById('canvas');
    const sx = c.width / c.clientWidth, sy = c.height / c.clientHeight;
    const d = c.getContext('2d').getImageData(Math.round(x0 * sx), Math.round(y * sy), Math.round((x1 - x0) * sx), 1).data;
    const out = [];
    for (let i = 0; i < d.length; i += 4 * 3) out.push([d[i], d[i + 1], d[i + 2]]);
    return out;
  }, [y, x0, x1]);
}

async function stroke(page) {
  const [ax, ay] = canvasAt(250, 130), [bx] = canvasAt(650, 130);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  for (let i = 1; i <= 30; i++) {
    await page.mouse.move(ax + (bx - ax) * i / 30, ay);
    await frames(page, 1);
  }
  await page.mouse.up();
  await page.mouse.move(...px(0, 352));
  await frames(page, 10);
}

// The brush's red over the aircraft's shading.
const red = ([r, g, b]) => r > 140 && r - g > 60 && r - b > 60;

async function main() {
  const { server, url } = await serve();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'dapple-web-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath, headless: true, viewport: { width: W, height: H },
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
  });
  const errors = [];
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (process.env.DAPPLE_WEB_TEST_VERBOSE) console.log('page:', m.text()); });

    const t0 = Date.now();
    await openEditor(page, url);
    const firstFrame = await page.evaluate(() => Module.dappleFirstFrameMs);
    console.log(`first frame ${Math.round(firstFrame)} ms after navigation start, cold cache (${Date.now() - t0} ms to a settled editor)`);

    const [ax, ay0] = canvasAt(250, 130), [bx] = canvasAt(650, 130);
    const ay = ay0 + 6;  // inside the stroke, clear of the fuselage's top edge
    const line = (p) => p.slice(8, -8);
    const before = line(await pixelsAlong(page, ay, ax, bx));
    check('the canvas shows no paint before the stroke', before.length > 20 && !before.some(red));

    await stroke(page);
    const painted = line(await pixelsAlong(page, ay, ax, bx));
    const reds = painted.filter(red).length;
    check('a mouse drag paints the stroke', reds === painted.length, `${reds} of ${painted.length} pixels`);

    await page.keyboard.press('Control+z');
    await frames(page, 10);
    const undone = line(await pixelsAlong(page, ay, ax, bx));
    const same = undone.filter((c, i) => c.join() === before[i].join()).length;
    check('Ctrl+Z takes the stroke back', same === before.length, `${same} of ${before.length} pixels as before`);

    await stroke(page);
    await page.keyboard.press('Control+s');
    await frames(page, 20);
    await page.keyboard.type('Web livery');
    await page.keyboard.press('Enter');
    // The livery is written on a worker, then the page hands the folder to IndexedDB.
    await page.waitForFunction(() => {
      try { return FS.readdir('/data/Saves/Web livery_local').includes('layers.zip'); } catch (e) { return false; }
    }, null, { timeout: 20000 });
    await frames(page, 10);
    const problem = await page.evaluate(() => Module.dappleStorage.flushed());
    check('the save reaches browser storage', problem === '', problem);
    const zipOf = () => {
      try { return Array.from(FS.readFile('/data/Saves/Web livery_local/layers.zip')).join(','); } catch (e) { return ''; }
    };
    const saved = await page.evaluate(zipOf);

    await page.reload();
    await page.waitForFunction(() => (Module.dappleFrames || 0) > 5, null, { timeout: 30000 });
    await frames(page, 20);
    const warm = await page.evaluate(() => Module.dappleFirstFrameMs);
    console.log(`first frame ${Math.round(warm)} ms after navigation start, warm cache`);
    const kept = await page.evaluate(zipOf);
    check('after a reload the livery is in browser storage', saved.length > 0 && kept === saved,
          `layers.zip ${saved.split(',').length} bytes saved, ${kept ? kept.split(',').length : 0} found`);

    check('the page raised no error', errors.length === 0, errors.join('; '));
    if (process.env.DAPPLE_WEB_SCREENSHOT) await page.screenshot({ path: process.env.DAPPLE_WEB_SCREENSHOT });
  } finally {
    await context.close();
    server.kill();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((e) => { check('the test ran to its end', false, e.message); }).finally(() => {
  const failed = results.filter((r) => !r).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
});

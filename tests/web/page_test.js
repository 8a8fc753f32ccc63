// The web page in Debian's headless Chromium, driven as a person would, with clicks and keys only:
// on the main screen a name typed in the catalogue's search finds the aircraft, a click on its card
// and on "Paint this aircraft" opens the editor, a mouse drag paints a stroke (pixels read back
// from the canvas), Ctrl+Z takes it back, the stroke again, a click on Save and the typed name
// save it under that name; after a reload the livery's archive is still in the browser's
// storage, byte for byte.
// Usage: node page_test.js PAGE_FOLDER   (prints "N passed, N failed")
'use strict';
const { H, W, launch, Log, px, press, openPage, editorAt, check, run } = require('./web_page');

// The main screen's controls at 1280 x 720, in page pixels.
const mainAt = { search: [211, 89], firstCard: [121, 220], secondCard: [343, 220], paint: [1117, 558] };


// Canvas pixel (x, y) of the 900 x 260 livery in UI units at the editor's start view.
const canvasAt = (x, y) => px(-86 + x - 450, 6 + y - 130);

// Polls `probe` until `ok` holds for what it gives or `ms` pass; gives the last value either way.
async function until(probe, ok, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (ok(v) || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, 25));
  }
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
const pixelAt = async (page, x, y) => (await pixelsAlong(page, y, x, x + 1))[0];

// A drag along row `ay`; each step waits until the paint reaches the pointer (sampled on row `sy`),
// so the app sees every step as a move of its own.
async function stroke(page, ax, ay, bx, sy) {
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  for (let i = 1; i <= 30; i++) {
    const x = Math.round(ax + (bx - ax) * i / 30);
    await page.mouse.move(x, ay);
    const c = await until(() => pixelAt(page, x, sy), red, 10000);
    if (!red(c)) throw new Error(`the drag's step ${i} left no paint at (${x}, ${sy}): ${c}`);
  }
  await page.mouse.up();
  await page.mouse.move(...px(0, 352));
}

// The brush's red over the aircraft's shading.
const red = ([r, g, b]) => r > 140 && r - g > 60 && r - b > 60;
// The fuselage's unpainted shading: light grey, where the empty canvas around it is blue-grey.
const fuselage = ([r, g, b]) => Math.min(r, g, b) > 150 && Math.max(r, g, b) - Math.min(r, g, b) <= 10;

async function main() {
  const { context, url, close } = await launch(process.argv[2]);
  const errors = [];
  try {
    const page = context.pages()[0] || await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    const log = new Log(page);

    const t0 = Date.now();
    await openPage(page, log, url + '?screen=main', 'Catalogue shown');
    const firstFrame = await page.evaluate(() => Module.dappleFirstFrameMs);
    console.log(`first frame ${Math.round(firstFrame)} ms after navigation start, cold cache (${Date.now() - t0} ms to the catalogue)`);

    // One card is left of the grid once the search has the name.
    await press(page, ...mainAt.search);
    await page.keyboard.type('A321');
    const lit = ([r, g, b]) => r + g + b > 450;  // a card, where the empty grid is dark
    const second = await until(() => pixelAt(page, ...mainAt.secondCard), (c) => !lit(c), 10000);
    check('a name typed in the catalogue\'s search leaves its aircraft alone', !lit(second), `second card ${second}`);
    await press(page, ...mainAt.firstCard);
    await press(page, ...mainAt.paint);
    await log.wait('Tools ready: Brush');
    const opened = log.lines.find((l) => l.includes('Editor opened on aircraft')) || '';
    check('its card opens the editor on it', opened.includes('A321neo'), opened);

    const [ax, ay0] = canvasAt(250, 130), [bx] = canvasAt(650, 130);
    const ay = ay0 + 6;  // inside the stroke, clear of the fuselage's top edge
    const line = async () => (await pixelsAlong(page, ay, ax, bx)).slice(8, -8);
    // The aircraft is drawn once the row runs over its fuselage.
    const before = await until(line, (p) => p.length > 20 && p.every(fuselage));
    check('the editor shows the aircraft, no paint on it', before.length > 20 && before.every(fuselage));

    await stroke(page, ax, ay0, bx, ay);
    const painted = await until(line, (p) => p.every(red));
    const reds = painted.filter(red).length;
    check('a mouse drag paints the stroke', reds === painted.length, `${reds} of ${painted.length} pixels`);

    await page.keyboard.press('Control+z');
    const asBefore = (p) => p.filter((c, i) => c.join() === before[i].join()).length;
    const undone = await until(line, (p) => asBefore(p) === before.length);
    check('Ctrl+Z takes the stroke back', asBefore(undone) === before.length,
          `${asBefore(undone)} of ${before.length} pixels as before`);

    await stroke(page, ax, ay0, bx, ay);
    // The save dialog covers the middle of the editor before it takes the name.
    const middle = () => pixelsAlong(page, H / 2, W / 4, 3 * W / 4);
    const editorMiddle = await middle();
    const changed = (p) => p.filter((c, i) => c.join() !== editorMiddle[i].join()).length;
    await press(page, ...editorAt.save);
    const dialog = await until(middle, (p) => changed(p) > p.length / 4);
    if (changed(dialog) <= dialog.length / 4) throw new Error('Save showed no save dialog');
    const saves = log.count('Local save, set zipThread to finished');
    await page.keyboard.type('Web livery');
    await press(page, ...editorAt.dialogSave);
    // The livery is written on a worker, then the page hands the folder to IndexedDB.
    await log.wait('Local save, set zipThread to finished', saves + 1, 20000);
    const folders = await page.evaluate(() => FS.readdir('/data/Saves').filter((n) => !n.startsWith('.')));
    check('the livery is saved under the typed name', folders.includes('Web livery_local'), folders.join(', '));
    const zipOf = () => {
      try { return Array.from(FS.readFile('/data/Saves/Web livery_local/layers.zip')).join(','); } catch (e) { return ''; }
    };
    const saved = await page.evaluate(zipOf);
    const problem = await page.evaluate(() => Module.dappleStorage.flushed());
    check('the save reaches browser storage', saved.length > 0 && problem === '', problem || (saved ? '' : 'no layers.zip'));

    await openPage(page, log, null, 'Catalogue shown');
    const warm = await page.evaluate(() => Module.dappleFirstFrameMs);
    console.log(`first frame ${Math.round(warm)} ms after navigation start, warm cache`);
    const kept = await page.evaluate(zipOf);
    check('after a reload the livery is in browser storage', saved.length > 0 && kept === saved,
          `layers.zip ${saved.split(',').length} bytes saved, ${kept ? kept.split(',').length : 0} found`);

    check('the page raised no error', errors.length === 0, errors.join('; '));
    if (process.env.DAPPLE_WEB_SCREENSHOT) await page.screenshot({ path: process.env.DAPPLE_WEB_SCREENSHOT });
  } finally {
    await close();
  }
}

run(main);

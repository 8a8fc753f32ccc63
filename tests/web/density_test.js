// The web page on screens of device pixel ratio 1, 2 and 3 (a desktop screen, a high-density
// laptop, a phone), 1280 x 800 CSS pixels each, in Debian's headless Chromium: the canvas holds
// the device's pixels and the editor fills all of it, laid out as at ratio 1; its text and icons
// have edges one device pixel wide (drawn at the device's resolution, not magnified); a mouse drag
// and a finger's drag paint under the pointer, a click and a tap choose the tool whose button is
// under them, and after the page is resized the editor fills the canvas again.
// Usage: node density_test.js PAGE_FOLDER   (the development page; prints "N passed, N failed")
'use strict';
const { launch, Log, frames, press, openEditor, check, run } = require('./web_page');

const W = 1280, H = 800;
// UI units (origin at the centre, y up, 768 high) to CSS pixels.
const at = (x, y) => [Math.round(W / 2 + x * H / 768), Math.round(H / 2 - y * H / 768)];
// CSS pixel of the 900 x 260 livery at the editor's start view.
const liveryAt = (x, y) => at(-86 + x - 450, 6 + y - 130);
// Tool buttons: where a click goes, a spot of the button clear of its icon, the tool's name.
const tools = {
  eraser: { press: [65, 238], spot: [28, 205], name: 'Eraser' },
  sticker: { press: [65, 341], spot: [28, 310], name: 'Sticker' },
};
// The chosen tool's button is deep blue, the others light blue.
const chosen = ([r, g, b]) => r < 30 && g < 130 && b > 150;

// Measures, in the page, the canvas's pixels in the box x, y, w, h of CSS pixels, read at the
// device's resolution: `grid`: one device pixel at the middle of each cell of a 40 x 25 grid;
// `steps`: how many neighbours along the rows differ by more than 96 in brightness; `detail`: how
// many device pixels differ by more than 48 in brightness from the first one of their CSS pixel
// (none where a picture is magnified); `row`: every third CSS pixel of the box's first row.
const measure = (page, kind, box) => page.evaluate(([kind, box]) => {
  const c = document.getElementById('canvas');
  const d = c.width / c.clientWidth;
  const [, , w, h] = box.map((v) => Math.round(v * d));
  const data = c.getContext('2d').getImageData(...box.map((v) => Math.round(v * d))).data;
  const rgb = (k) => [data[k], data[k + 1], data[k + 2]];
  const out = [];
  if (kind === 'grid') {
    for (let j = 0; j < 25; j++)
      for (let i = 0; i < 40; i++) out.push(rgb((Math.floor((j + 0.5) * h / 25) * w + Math.floor((i + 0.5) * w / 40)) * 4));
  } else if (kind === 'steps') {
    const lum = (k) => (data[k] + data[k + 1] + data[k + 2]) / 3;
    let steps = 0;
    for (let r = 0; r < h; r++)
      for (let x = 1; x < w; x++) if (Math.abs(lum((r * w + x) * 4) - lum((r * w + x - 1) * 4)) > 96) steps++;
    return steps;
  } else if (kind === 'detail') {
    const lum = (k) => (data[k] + data[k + 1] + data[k + 2]) / 3;
    const first = (v) => Math.floor(Math.floor(v / d) * d);
    let detail = 0;
    for (let r = 0; r < h; r++)
      for (let x = 0; x < w; x++) if (Math.abs(lum((r * w + x) * 4) - lum((first(r) * w + first(x)) * 4)) > 48) detail++;
    return detail;
  } else {
    for (let x = 0; x < w; x += 3 * d) out.push(rgb(Math.floor(x) * 4));
  }
  return out;
}, [kind, box]);
const row = (page, y, x0, x1) => measure(page, 'row', [x0, y, x1 - x0, 1]);
const pixel = async (page, [x, y]) => (await row(page, y, x, x + 1))[0];

// The canvas's size and how many of its pixels the app has not drawn (a canvas given a new size
// is transparent until drawn).
const canvasState = (page) => page.evaluate(() => {
  const c = document.getElementById('canvas');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let blank = 0;
  for (let k = 3; k < data.length; k += 4) if (data[k] !== 255) blank++;
  return { width: c.width, height: c.height, blank };
});

// The brush's red over the aircraft's shading.
const red = ([r, g, b]) => r > 140 && r - g > 60 && r - b > 60;
// The fuselage's unpainted shading: light grey, where the empty canvas around it is blue-grey.
const fuselage = ([r, g, b]) => Math.min(r, g, b) > 150 && Math.max(r, g, b) - Math.min(r, g, b) <= 10;

async function until(probe, ok, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await probe();
    if (ok(v) || Date.now() > end) return v;
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A drag along row y from x0 to x1 by `move(x, y, phase)`, a step a frame.
async function drag(page, move, x0, x1, y) {
  await move(x0, y, 'start');
  await frames(page, 2);
  for (let i = 1; i <= 20; i++) {
    await move(Math.round(x0 + (x1 - x0) * i / 20), y, 'move');
    await frames(page, 1);
  }
  await move(x1, y, 'end');
  await frames(page, 2);
}

async function mouseMove(page, x, y, phase) {
  await page.mouse.move(x, y);
  if (phase === 'start') await page.mouse.down();
  if (phase === 'end') await page.mouse.up();
}

// A finger, through the browser's touch input as a touch screen gives it.
const fingerMove = (cdp) => (x, y, phase) => cdp.send('Input.dispatchTouchEvent', {
  type: phase === 'start' ? 'touchStart' : phase === 'end' ? 'touchEnd' : 'touchMove',
  touchPoints: phase === 'end' ? [] : [{ x, y, id: 1 }],
});

async function main() {
  let reference = null, referenceSteps = 0;
  const title = [0, 0, 200, 60];  // the leave button and the aircraft's name
  for (const ratio of [1, 2, 3]) {
    const browser = await launch(process.argv[2], { viewport: { width: W, height: H }, deviceScaleFactor: ratio, hasTouch: true });
    const errors = [];
    try {
      const page = browser.context.pages()[0] || await browser.context.newPage();
      page.on('pageerror', (e) => errors.push(e.message));
      const log = new Log(page);
      await openEditor(page, log, browser.url + '?screen=editor');

      const size = await page.evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      check(`ratio ${ratio}: the canvas holds the device's pixels`, size[0] === W * ratio && size[1] === H * ratio, size.join(' x '));

      // Row y of the stroke: inside the fuselage, clear of its top edge.
      const [x0, y0] = liveryAt(250, 130), [x1] = liveryAt(450, 130), [x2] = liveryAt(500, 130), [x3] = liveryAt(700, 130);
      const y = y0 + 6;
      const shown = await until(() => row(page, y, x0, x3), (p) => p.slice(4, -4).every(fuselage));
      check(`ratio ${ratio}: the aircraft shows where the layout puts it`, shown.slice(4, -4).every(fuselage));

      const picture = await measure(page, 'grid', [0, 0, W, H]), steps = await measure(page, 'steps', title);
      const detail = await measure(page, 'detail', title);
      if (ratio === 1) {
        reference = picture;
        referenceSteps = steps;
      } else {
        const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 24);
        const same = picture.filter((c, i) => near(c, reference[i])).length;
        check(`ratio ${ratio}: the editor fills the canvas, laid out as at ratio 1`, same >= 0.9 * picture.length,
              `${same} of ${picture.length} points as at ratio 1`);
        check(`ratio ${ratio}: text and icons are drawn at the device's pixels`,
              steps >= 0.5 * ratio * referenceSteps && detail >= 0.5 * steps,
              `${steps} sharp steps, ${referenceSteps} at ratio 1; ${detail} pixels unlike their CSS pixel's first`);
      }

      // Under the paint the panel lines still show here and there.
      const stroked = (p) => p.slice(3, -3).filter(red).length >= 0.9 * (p.length - 6);
      const reds = (p) => `${p.slice(3, -3).filter(red).length} of ${p.length - 6} pixels`;
      await drag(page, (x, yy, phase) => mouseMove(page, x, yy, phase), x0, x1, y);
      const mouse = await until(() => row(page, y, x0, x1), stroked);
      check(`ratio ${ratio}: a mouse drag paints under the pointer`, stroked(mouse), reds(mouse));
      const cdp = await browser.context.newCDPSession(page);
      await drag(page, fingerMove(cdp), x2, x3, y);
      const finger = await until(() => row(page, y, x2, x3), stroked);
      check(`ratio ${ratio}: a finger's drag paints under the finger`, stroked(finger), reds(finger));

      // The button turns deep blue where the pointer is, and the app says which tool it took.
      const choose = async (what, tool, pressIt) => {
        const ready = `Tools ready: ${tool.name}`, before = await pixel(page, tool.spot), told = log.count(ready);
        await pressIt(...tool.press);
        const took = await log.wait(ready, told + 1, 20000).then(() => true, () => false);
        const after = await until(() => pixel(page, tool.spot), chosen);
        check(`ratio ${ratio}: ${what} chooses the tool whose button is under it`, took && !chosen(before) && chosen(after),
              `${tool.name} ${took ? 'taken' : 'not taken'}; its button ${before} before, ${after} after`);
      };
      await choose('a click', tools.eraser, (x, yy) => press(page, x, yy));
      await choose('a tap', tools.sticker, (x, yy) => page.touchscreen.tap(x, yy));

      if (process.env.DAPPLE_WEB_SCREENSHOT) await page.screenshot({ path: process.env.DAPPLE_WEB_SCREENSHOT.replace(/(\.png)?$/, `-${ratio}.png`) });

      // A smaller page: the canvas takes its device pixels again and the app draws all of them.
      const resized = { width: 900, height: 700 };
      await page.setViewportSize(resized);
      const filled = (s) => s.width === resized.width * ratio && s.height === resized.height * ratio && s.blank === 0;
      const state = await until(() => canvasState(page), filled);
      check(`ratio ${ratio}: after a resize the editor fills the canvas`, filled(state),
            `${state.width} x ${state.height}, ${state.blank} pixels not drawn`);

      check(`ratio ${ratio}: the page raised no error`, errors.length === 0, errors.join('; '));
    } finally {
      await browser.close();
    }
  }
}

run(main);

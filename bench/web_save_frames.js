// Frame times of the web page while liveries are saved (the zip worker's file calls run on the
// page's main thread, and the write-back to IndexedDB too). Prints the median and longest frame
// over the saves, and the same for the editor left alone, in headless Chromium.
// Usage: node bench/web_save_frames.js PAGE_FOLDER [SAVES] [LAYERS]   (the development page)
'use strict';
const { launch, Log, frames, press, openEditor, saveLivery } = require('../tests/web/web_page');

// In the page: the gaps between animation frames, from the first to the last mark.
function watchFrames() {
  const gaps = [], app = [], storage = [];
  let last = 0, on = false;
  globalThis.dappleOnFrame = (appMs, storageMs) => { if (on) { app.push(appMs); storage.push(storageMs); } };
  const step = (t) => {
    if (on && last) gaps.push(t - last);
    last = t;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
  globalThis.dappleFrameGaps = {
    start() { gaps.length = app.length = storage.length = 0; on = true; },
    stop() { on = false; return { gaps: gaps.slice(), app: app.slice(), storage: storage.slice() }; },
  };
}

const median = (a) => { const s = [...a].sort((x, y) => x - y); return s[Math.floor(s.length / 2)] || 0; };
const describe = (a) => `median ${median(a).toFixed(1)} ms, longest ${Math.max(0, ...a).toFixed(1)} ms over ${a.length} frames`;

async function main() {
  const saves = Number(process.argv[3] || 5), layers = Number(process.argv[4] || 1);
  const browser = await launch(process.argv[2]);
  try {
    await browser.context.addInitScript(watchFrames);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    const log = new Log(page);
    await openEditor(page, log, browser.url + '?screen=editor');
    for (let i = 1; i < layers; i++) await press(page, 1032, 577);  // the layer panel's "+"
    await frames(page, 30);

    await page.evaluate(() => dappleFrameGaps.start());
    await frames(page, 120);
    const idle = await page.evaluate(() => dappleFrameGaps.stop());

    const during = { gaps: [], app: [], storage: [] };
    for (let i = 0; i < saves; i++) {
      const done = log.count('Local save, set zipThread to finished');
      await page.evaluate(() => dappleFrameGaps.start());
      await saveLivery(page, log, 'Bench livery ' + i, false);
      await log.wait('Local save, set zipThread to finished', done + 1, 30000);
      const got = await page.evaluate(() => dappleFrameGaps.stop());
      for (const k of Object.keys(during)) during[k].push(...got[k]);
    }
    for (const [name, m] of [['idle editor', idle], [`during ${saves} saves`, during]]) {
      console.log(`${name} (${layers} layers): between frames ${describe(m.gaps)}`);
      console.log(`${name} (${layers} layers): the app's frame ${describe(m.app)}; the storage's write-back ${describe(m.storage)}`);
    }
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });

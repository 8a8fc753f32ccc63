// The browser's storage refusing the page, in Debian's headless Chromium: a livery saved, then
// saved again while IndexedDB refuses writes (as when it is full) says that it failed, and a
// reload finds the first copy whole; a browser that refuses IndexedDB altogether (private mode)
// still runs the app, which says that saves last only for this visit.
// Usage: node storage_test.js PAGE_FOLDER   (the development page; prints "N passed, N failed")
'use strict';
const { launch, Log, px, frames, openEditor, saveLivery, check, run } = require('./web_page');


// Runs before the page's own scripts: IndexedDB refuses what the test asks it to refuse.
function refuseStorage() {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function () {
    if (globalThis.dappleRefuseWrites) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return put.apply(this, arguments);
  };
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function () {
    if (new URLSearchParams(location.search).get('storage') === 'refused')
      throw new DOMException('The user denied permission to access the database.', 'SecurityError');
    return open.apply(this, arguments);
  };
}

const livery = '/data/Saves/Kept livery_local/layers.zip';
const archive = (p) => p.evaluate((file) => {
  try { return Array.from(FS.readFile(file)).join(','); } catch (e) { return ''; }
}, livery);

async function paintStroke(page) {
  const [ax, ay] = px(-286, 6), [bx] = px(114, 6);
  await page.mouse.move(ax, ay);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) {
    await page.mouse.move(ax + (bx - ax) * i / 10, ay);
    await frames(page, 1);
  }
  await page.mouse.up();
}

async function main() {
  const browser = await launch(process.argv[2]);
  const errors = [];
  try {
    await browser.context.addInitScript(refuseStorage);
    const page = browser.context.pages()[0] || await browser.context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    const log = new Log(page);
    const editor = browser.url + '?screen=editor';

    await openEditor(page, log, editor);
    await saveLivery(page, log, 'Kept livery', false);
    await log.wait('Local save, set zipThread to finished', 1, 20000);
    const first = await archive(page);
    check('a save goes through while the browser takes writes', first.length > 0 &&
          await page.evaluate(() => Module.dappleStorage.writes > 0 && !Module.dappleStorage.problem));

    await paintStroke(page);
    await page.evaluate(() => { globalThis.dappleRefuseWrites = true; });
    await saveLivery(page, log, 'Kept livery', true);
    await log.wait('Save failed: browser storage refused the write', 1, 20000);
    check('the refused save says it failed', log.count('Local save, set zipThread to finished') === 1,
          log.lines.filter((l) => l.includes('Save failed')).join('; '));
    const refused = await archive(page);
    check('the refused save differs from the first', refused.length > 0 && refused !== first);

    await openEditor(page, log);  // a reload; the refusal goes with the old page
    const kept = await archive(page);
    check('after a reload the first copy is there, whole', kept === first,
          `${first.split(',').length} bytes saved, ${kept ? kept.split(',').length : 0} found`);
    check('no half-put-in-place work was kept',
          await page.evaluate(() => !FS.readdir('/data/Saves').includes('.work')));

    await openEditor(page, log, editor + '&storage=refused');
    const notice = await page.evaluate(() => (document.getElementById('dapple-notice') || {}).textContent || '');
    check('without browser storage the page says saves stay for this visit', notice.includes('only for this visit'),
          notice);
    const saved = log.count('Local save, set zipThread to finished');
    await saveLivery(page, log, 'Visit livery', false);
    await log.wait('Local save, set zipThread to finished', saved + 1, 20000);
    check('and a save still goes through for the visit',
          await page.evaluate(() => FS.readdir('/data/Saves').includes('Visit livery_local')));

    check('the page raised no error', errors.length === 0, errors.join('; '));
  } finally {
    await browser.close();
  }
}

run(main);

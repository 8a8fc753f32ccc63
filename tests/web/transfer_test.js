// The browser's file chooser and clipboard behind the app's own, in Debian's headless Chromium:
// "Add picture" of the sticker library opens the page's file chooser and the picked picture joins
// the user's stickers (a file that is no picture is refused, as on the desktop); the web address's
// Paste button takes the clipboard's text where the browser allows the page to read it.
// Usage: node transfer_test.js PAGE_FOLDER   (the development page; prints "N passed, N failed")
'use strict';
const { launch, Log, press, openEditor, check, run } = require('./web_page');


// A 2 x 2 opaque red PNG.
const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==', 'base64');

// Page pixels of the editor's controls at 1280 x 720.
const at = { stickerTool: [59, 307], library: [620, 114], myStickers: [546, 144], addPicture: [340, 567], paste: [799, 548] };

const click = (page, where) => press(page, ...at[where]);

const stickerFiles = (page) => page.evaluate(() => {
  try { return FS.readdir('/data/Stickers').filter((n) => n.endsWith('.dat')).length; } catch (e) { return 0; }
});

async function pick(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser', { timeout: 20000 }), click(page, 'addPicture')]);
  await chooser.setFiles(file);
}

async function main() {
  const browser = await launch(process.argv[2]);
  const errors = [];
  try {
    const page = browser.context.pages()[0] || await browser.context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    const log = new Log(page);
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: browser.url });
    await openEditor(page, log, browser.url + '?screen=editor');
    await click(page, 'stickerTool');
    await log.wait('Tools ready: Sticker');
    await click(page, 'library');
    await log.wait('Sticker library listed');
    await click(page, 'myStickers');

    const before = await stickerFiles(page);
    await pick(page, { name: 'red.png', mimeType: 'image/png', buffer: png });
    const added = await page.waitForFunction((n) => {
      try { return FS.readdir('/data/Stickers').filter((f) => f.endsWith('.dat')).length > n; } catch (e) { return false; }
    }, before, { timeout: 20000 }).then(() => true, () => false);
    check('a picture picked in the browser joins the stickers', added, `${before} -> ${await stickerFiles(page)}`);
    check('the page keeps no copy of the picked file', await page.evaluate(() => {
      try { return FS.readdir('/tmp/picked').filter((n) => n !== '.' && n !== '..').length === 0; } catch (e) { return false; }
    }));

    await pick(page, { name: 'notes.png', mimeType: 'image/png', buffer: Buffer.from('not a picture at all') });
    await log.wait('picture refused', 1, 20000);
    check('a file that is no picture is refused', log.count('picture refused') === 1);

    const address = browser.url + '/no-such-picture.png';
    await page.evaluate((text) => navigator.clipboard.writeText(text), address + '\n');
    await click(page, 'paste');  // the page reads the clipboard while the button is held
    await log.wait('web sticker:', 1, 20000);
    check('Paste takes the clipboard\'s address', log.count('not an http or https address') === 0,
          log.lines.filter((l) => l.includes('web sticker')).join('; '));

    check('the page raised no error', errors.length === 0, errors.join('; '));
  } finally {
    await browser.close();
  }
}

run(main);

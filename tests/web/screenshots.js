// Takes the README's pictures of the page in Chromium, at a desktop size and on
// a phone, into dist/screenshots/web/ (or the folder given): the title, the
// lane, the pin deck and the score sheet at each size, the phone in
// fullscreen with its touch buttons, and the list of keys.
//   node tests/web/screenshots.js [FOLDER]
// (the web build in build-web/site, or KEGLARIX_SITE; the tests' npm packages
// installed).
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');

const folder = path.resolve(process.argv[2] || path.join(h.source, 'dist', 'screenshots', 'web'));
const sizes = {
  desktop: { viewport: { width: 1280, height: 800 } },
  phone: { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true },
};
// The keys of the headless screenshots' script, one picture after each step.
const steps = [
  ['title', []],
  ['lane', ['n', 'n', '1', 'A', 'n', 'n', 'Enter', '6', 'y', 'Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']],
  ['pindeck', ['Enter', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']],
  ['sheet', ['Escape', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter', 'Enter']],
];

async function shoot(page, name) {
  await page.screenshot({ path: path.join(folder, `${name}.png`) });
  console.log(path.join(folder, `${name}.png`));
}

// Once the stage fills the screen and the page has laid the picture out for
// its frame as it now stands (the page's own observer of the frame runs
// before this one), and drawn it.
async function pictureLaidOut(page) {
  await page.waitForFunction(() => {
    const stage = document.getElementById('stage').getBoundingClientRect();
    return stage.width === innerWidth && stage.height === innerHeight;
  });
  await page.evaluate(() => new Promise((resolve) => {
    const watch = new ResizeObserver(() => {
      watch.disconnect();
      requestAnimationFrame(() => resolve());
    });
    watch.observe(document.getElementById('frame'));
  }));
}

async function takeAll(browser, url) {
  for (const [size, options] of Object.entries(sizes)) {
    const page = await (await browser.newContext(options)).newPage();
    await page.goto(`${url}/index.html?clock=20:26:00&mute`);
    await h.waitForKeyWait(page);
    for (const [name, keys] of steps) {
      await h.pressKeys(page, keys);
      await shoot(page, `${size}-${name}`);
    }
    if (size === 'phone') {
      // A tap's highlight fades in a time of its own that nothing on the page
      // tells of: none is drawn.
      await page.addStyleTag({ content: '* { -webkit-tap-highlight-color: transparent; }' });
      await page.tap('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage');
      await pictureLaidOut(page);
      await shoot(page, 'phone-fullscreen');
    } else {
      await page.click('#help-button');
      await page.waitForSelector('#help', { state: 'visible' });
      await shoot(page, 'desktop-help');
    }
    await page.context().close();
  }
}

(async () => {
  fs.mkdirSync(folder, { recursive: true });
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'keglarix-shots-'));
  const server = await h.startServer(empty);
  const browser = await h.launch();
  try {
    await takeAll(browser, server.url);
  } finally {
    await browser.close();
    await server.close();
    fs.rmSync(empty, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});

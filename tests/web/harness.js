// What the web tests and the benchmark share: Debian's Chromium through
// playwright-core, the site served from localhost, and the native program.
'use strict';
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { serve } = require('./server.js');

const source = path.resolve(__dirname, '..', '..');
const site = path.resolve(process.env.KEGLARIX_SITE || path.join(source, 'build-web', 'site'));
const native = path.resolve(process.env.KEGLARIX_BINARY || path.join(source, 'build', 'keglarix'));
const chromiumPath = process.env.KEGLARIX_CHROMIUM || '/usr/bin/chromium';
const scripts = path.join(__dirname, 'scripts');

// The machine's network is closed and nothing may be fetched: a browser that
// keeps to itself.
const chromiumArgs = [
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--autoplay-policy=no-user-gesture-required',
];

function launch() {
  return chromium.launch({ executablePath: chromiumPath, args: chromiumArgs });
}

const folders = [];

// A folder of its own for one run, holding the named files; removed by
// removeFolders.
function folderWith(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'keglarix-web-'));
  folders.push(dir);
  for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), content);
  return dir;
}

function removeFolders() {
  for (const dir of folders.splice(0)) fs.rmSync(dir, { recursive: true, force: true });
}

// Runs the native program in `dir`; its status, stdout and stderr, and the
// log it wrote to game.log.
function runNative(dir, args) {
  const run = spawnSync(native, [...args, '--log', 'game.log'], { cwd: dir, encoding: 'buffer', timeout: 60000 });
  const logFile = path.join(dir, 'game.log');
  return {
    status: run.status,
    out: run.stdout.toString('utf8'),
    err: run.stderr.toString('utf8'),
    log: fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '',
  };
}

// The site at /, and the test's folders under /files/.
async function startServer(filesRoot) {
  return serve({ '/': site, '/files/': filesRoot });
}

// What a file of browser tests sets up before its tests and takes down after
// them: the site served with a folder of its own under /files/, and one
// Chromium. Its url, browser and filesRoot are there once the tests run.
function useBrowser({ withNative = false } = {}) {
  const { before, after } = require('node:test');
  const run = {
    // A page of a context of its own, its errors shown in the test's output.
    async newPage(options = {}) {
      const page = await (await run.browser.newContext(options)).newPage();
      page.on('pageerror', (error) => console.error('page error:', error.message));
      return page;
    },
  };
  before(async () => {
    assert.ok(fs.existsSync(path.join(site, 'index.html')), `no web build at ${site}`);
    if (withNative) assert.ok(fs.existsSync(native), `no native program at ${native}`);
    run.filesRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'keglarix-served-'));
    run.server = await startServer(run.filesRoot);
    run.url = run.server.url;
    run.browser = await launch();
  });
  after(async () => {
    if (run.browser) await run.browser.close();
    if (run.server) await run.server.close();
    if (run.filesRoot) fs.rmSync(run.filesRoot, { recursive: true, force: true });
    removeFolders();
  });
  return run;
}

// What script mode put on the page once the program ended.
async function pageResult(page) {
  await page.waitForFunction(() => document.body.dataset.status !== '', null, { timeout: 120000 });
  return page.evaluate(() => ({
    status: Number(document.body.dataset.status),
    log: document.getElementById('log').textContent,
    dump: document.getElementById('dump').textContent,
    err: document.getElementById('errors').textContent,
  }));
}

// The log the page's program has written so far.
function pageLog(page) {
  return page.evaluate(() => new TextDecoder().decode(FS.readFile('/game.log')));
}

// Presses keys one at a time, each once the game has taken the one before
// and waits for a key again.
async function pressKeys(page, keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await waitForKeyWait(page);
  }
}

// Until the game has taken every key given and waits for the next.
function waitForKeyWait(page) {
  return page.waitForFunction(() => keglarix.pending() === 0 && document.body.dataset.waiting === '1',
    null, { timeout: 30000 });
}

// What the game has taken from the keyboard since the page began, as
// [character, scan] for keys and the character for typed text.
async function recordTaken(page) {
  await page.evaluate(() => {
    const take = keglarix.takeInput;
    window.taken = [];
    keglarix.takeInput = () => {
      const value = take();
      if (value >= 0x2000000) window.taken.push(String.fromCodePoint(value & 0xffffff));
      else if (value >= 0) window.taken.push([(value >> 8) & 0xff, value & 0xff]);
      return value;
    };
  });
}

module.exports = {
  launch, useBrowser, folderWith, removeFolders, runNative, startServer, pageResult, pageLog, pressKeys, waitForKeyWait, recordTaken,
  scripts, site, native, source, chromiumPath, chromiumArgs,
};

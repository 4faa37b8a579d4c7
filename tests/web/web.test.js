// The web edition in a real browser: script mode gives the native program's
// log, dumps and status byte for byte; the canvas shows the native picture;
// keys, touch buttons, replays and the stored honours table work in the page.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const served = h.useBrowser({ withNative: true });

// A folder under the served root, holding the files.
function servedFolder(name, files) {
  const dir = path.join(served.filesRoot, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const [file, content] of Object.entries(files)) fs.writeFileSync(path.join(dir, file), content);
  return dir;
}

function script(name) {
  return fs.readFileSync(path.join(h.scripts, name));
}

function newPage(options = {}) {
  return served.newPage(options);
}

// The honours table a whole two-player game leaves, made by the native program.
function honoursTable() {
  const dir = h.folderWith({ 'two_players.txt': script('two_players.txt') });
  h.runNative(dir, ['--headless', '--script', 'two_players.txt', '--clock', '14:30:05']);
  return fs.readFileSync(path.join(dir, 'keglarix.scr'));
}

// Runs a script natively and in the page, each in a folder of its own with
// the same files beside it.
async function bothWays(name, files, clock) {
  const nativeRun = h.runNative(h.folderWith(files), ['--headless', '--script', Object.keys(files)[0], '--clock', clock]);
  servedFolder(name, files);
  const page = await newPage();
  await page.goto(`${served.url}/index.html?script=/files/${name}/${Object.keys(files)[0]}&clock=${clock}`);
  const pageRun = await h.pageResult(page);
  await page.context().close();
  return { nativeRun, pageRun };
}

const scriptCases = [
  { name: 'two_players', clock: '14:30:05', status: 0, events: ['"practice": true', '"gutter": true', '"curve": "Left"', '"curve": "Right"', 'game_over'] },
  { name: 'one_player', clock: '09:15:00', status: 0, honours: true, events: ['"honours"'] },
  { name: 'midnight', clock: '23:59:58', status: 0, events: ['"prompt"'] },
  { name: 'runtime_error', clock: '08:00:00', status: 1, events: ['calibrated'] },
];

for (const c of scriptCases) {
  test(`script mode gives the native log, dumps and status: ${c.name}`, async () => {
    const files = { [`${c.name}.txt`]: script(`${c.name}.txt`) };
    if (c.honours) files['keglarix.scr'] = honoursTable();
    const { nativeRun, pageRun } = await bothWays(c.name, files, c.clock);
    assert.equal(nativeRun.status, c.status, nativeRun.err);
    for (const event of c.events) assert.ok(nativeRun.log.includes(event), `the native log lacks ${event}`);
    assert.equal(pageRun.status, nativeRun.status, pageRun.err);
    assert.equal(pageRun.log, nativeRun.log);
    assert.equal(pageRun.dump, nativeRun.out);
  });
}

test('a script with a bad line ends with status 2 in the page as natively', async () => {
  const { nativeRun, pageRun } = await bothWays('bad_line', { 'bad.txt': 'key N\njump\n' }, '10:00:00');
  assert.equal(nativeRun.status, 2);
  assert.equal(pageRun.status, 2);
  assert.match(pageRun.err, /bad\.txt:2: unknown command "jump"/);
});

// The pixels of the page's unscaled picture, and of a PNG drawn by the browser.
async function canvasPixels(page) {
  return page.evaluate(() => {
    const canvas = keglarix.picture;
    return { width: canvas.width, height: canvas.height,
      data: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data) };
  });
}

async function pngPixels(page, url) {
  return page.evaluate(async (source) => {
    const image = new Image();
    image.src = source;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return { width: canvas.width, height: canvas.height,
      data: Array.from(context.getImageData(0, 0, canvas.width, canvas.height).data) };
  }, url);
}

test('the title picture on the canvas is the native picture, pixel for pixel', async () => {
  const dir = servedFolder('title', { 'title.txt': 'png title.png\n' });
  const nativeRun = h.runNative(dir, ['--headless', '--script', 'title.txt', '--clock', '12:00:00']);
  assert.equal(nativeRun.status, 0, nativeRun.err);
  const page = await newPage();
  await page.goto(`${served.url}/index.html?clock=12:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  const shown = await canvasPixels(page);
  const expected = await pngPixels(page, '/files/title/title.png');
  assert.equal(shown.width, expected.width);
  assert.equal(shown.height, expected.height);
  assert.ok(shown.data.some((value, i) => i % 4 !== 3 && value !== 0), 'the picture is black');
  assert.deepEqual(shown.data, expected.data);
  await page.context().close();
});

const { pressKeys, recordTaken } = h;

test('keys pressed in the page reach the game, and its replay plays natively with the same log', async () => {
  const page = await newPage();
  await page.goto(`${served.url}/index.html?clock=16:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await pressKeys(page, ['n', 'n', '1', 'E', 'v', 'a', 'Enter', '5', 'n']);
  await page.waitForFunction(() => new TextDecoder().decode(FS.readFile('/game.log')).includes('"prompt"'),
    null, { timeout: 30000 });
  const setup = (await h.pageLog(page)).split('\n').find((line) => line.includes('"setup"'));
  assert.match(setup, /"names": \["Eva"\]/);
  await pressKeys(page, ['Enter', 'ArrowUp', 'ArrowUp', 'Enter']);
  await page.waitForFunction(() => new TextDecoder().decode(FS.readFile('/game.log')).includes('"ball"'),
    null, { timeout: 30000 });
  // The listener heard the question and the ball.
  await page.waitForFunction(() => /pins; standing|Strike!|Gutter ball\./.test(
    document.getElementById('announce').textContent), null, { timeout: 30000 });
  assert.match(await page.textContent('#announce'), /how many players/);
  await pressKeys(page, ['Escape', 'y']);
  await page.keyboard.press('Enter');   // the program ends: no wait follows
  const pageRun = await h.pageResult(page);
  assert.equal(pageRun.status, 0);
  const download = page.waitForEvent('download');
  await page.click('#save-replay');
  const dir = h.folderWith({});
  await (await download).saveAs(path.join(dir, 'page.replay'));
  const nativeRun = h.runNative(dir, ['--headless', '--replay', 'page.replay']);
  assert.equal(nativeRun.status, 0, nativeRun.err);
  assert.equal(nativeRun.log, pageRun.log);
  await page.context().close();
});

test('a replay recorded by the native program plays in the page with the same log', async () => {
  const dir = servedFolder('replay', { 'short.txt': script('short_game.txt') });
  const nativeRun = h.runNative(dir, ['--headless', '--script', 'short.txt', '--clock', '07:45:00',
    '--record', 'short.replay']);
  assert.equal(nativeRun.status, 0, nativeRun.err);
  const page = await newPage();
  await page.goto(`${served.url}/index.html?replay=/files/replay/short.replay&mute`);
  const pageRun = await h.pageResult(page);
  assert.equal(pageRun.status, 0, pageRun.err);
  assert.equal(pageRun.log, nativeRun.log);
  // The same file through the Play replay button.
  await page.goto(`${served.url}/index.html?mute`);
  await page.setInputFiles('#play-replay', path.join(dir, 'short.replay'));
  await page.waitForURL(/replay=session/);
  const buttonRun = await h.pageResult(page);
  assert.equal(buttonRun.status, 0, buttonRun.err);
  assert.equal(buttonRun.log, nativeRun.log);
  await page.context().close();
});

test('the honours table stays in the browser over a reload and downloads as it was loaded', async () => {
  const table = honoursTable();
  const dir = h.folderWith({ 'keglarix.scr': table });
  const page = await newPage({ acceptDownloads: true });
  await page.goto(`${served.url}/index.html?mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await page.setInputFiles('#load-honours', path.join(dir, 'keglarix.scr'));
  await page.waitForFunction(() => document.body.dataset.honours === 'stored');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  const download = page.waitForEvent('download');
  await page.click('#save-honours');
  const saved = path.join(dir, 'downloaded.scr');
  await (await download).saveAs(saved);
  assert.equal((await download).suggestedFilename(), 'keglarix.scr');
  assert.deepEqual(fs.readFileSync(saved), table);
  await page.context().close();
});

// A whole game played with keys, in real time: the game's own update of the
// table reaches the browser's storage and is there after a reload.
test('a game played in the page enters the honours table, which stays over a reload', async () => {
  const page = await newPage({ acceptDownloads: true });
  await page.goto(`${served.url}/index.html?clock=10:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await pressKeys(page, ['n', 'n', '1', 'C', 'y', 'd', 'Enter', '7', 'n']);
  const log = () => h.pageLog(page);
  for (let ball = 0; ball < 80 && !(await log()).includes('"honours"'); ball++) await pressKeys(page, ['Enter']);
  const over = JSON.parse((await log()).split('\n').find((line) => line.includes('"game_over"')));
  assert.deepEqual(over.players, ['Cyd']);
  await page.waitForFunction(() => document.body.dataset.honours === 'stored');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  const download = page.waitForEvent('download');
  await page.click('#save-honours');
  const saved = path.join(h.folderWith({}), 'keglarix.scr');
  await (await download).saveAs(saved);
  const table = fs.readFileSync(saved);
  assert.equal(table.length, 240);
  const first = table.subarray(0, 16).toString('latin1');
  assert.ok(first.startsWith('Cyd') && first.includes(String(over.scores[0])), `the first record: "${first}"`);
  await page.context().close();
});

// Plays a whole one-player game with keys in the page, up to the honours
// update; the game's final score.
async function playGame(page, name) {
  await page.bringToFront();
  await pressKeys(page, ['n', 'n', '1', ...name, 'Enter', '7', 'n']);
  const log = () => h.pageLog(page);
  for (let ball = 0; ball < 80 && !(await log()).includes('"honours"'); ball++) await pressKeys(page, ['Enter']);
  return JSON.parse((await log()).split('\n').find((line) => line.includes('"game_over"'))).scores[0];
}

// The table in the page's storage, as bytes (none: empty).
async function storedTable(page) {
  return Buffer.from(await page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('keglarix', 1);
    request.onsuccess = () => {
      const get = request.result.transaction('files').objectStore('files').get('keglarix.scr');
      get.onsuccess = () => resolve(get.result ? [...new Uint8Array(get.result)] : []);
    };
  })));
}

// The names in the stored table.
async function storedNames(page) {
  const table = (await storedTable(page)).toString('latin1');
  return (table.match(/[^]{16}/g) || []).map((record) => record.slice(0, 12).trim()).filter((name) => name);
}

// Two tabs open at once, each playing a game: the one that ends last enters
// its score into the table as the other one left it.
test('two tabs playing at once both enter the one honours table', async () => {
  const context = await served.browser.newContext();
  const first = await context.newPage();
  const second = await context.newPage();
  for (const page of [first, second]) {
    await page.goto(`${served.url}/index.html?clock=11:00:00&mute`);
    await page.waitForFunction(() => document.body.dataset.waiting === '1');
  }
  await playGame(first, 'Ann');
  await first.waitForFunction(() => document.body.dataset.honours === 'stored');
  await playGame(second, 'Bob');
  await second.waitForFunction(() => document.body.dataset.honours === 'stored');
  assert.deepEqual((await storedNames(second)).sort(), ['Ann', 'Bob']);
  await context.close();
});

test('Load honours takes a table as the game writes one and refuses the rest, saying so', async () => {
  const table = honoursTable();
  const random = Buffer.alloc(240);
  for (let i = 0; i < random.length; i++) random[i] = (i * 97 + 13) % 256;
  const dir = h.folderWith({ 'keglarix.scr': table, 'empty.scr': '', 'random.scr': random,
    'short.scr': table.subarray(0, 100) });
  const page = await newPage();
  await page.goto(`${served.url}/index.html?mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await page.setInputFiles('#load-honours', path.join(dir, 'keglarix.scr'));
  await page.waitForFunction(() => document.body.dataset.honours === 'stored');
  for (const file of ['empty.scr', 'random.scr', 'short.scr']) {
    await page.evaluate(() => { document.getElementById('notice').textContent = ''; });
    await page.setInputFiles('#load-honours', path.join(dir, file));
    await page.waitForFunction(() => document.getElementById('notice').textContent !== '');
    assert.equal(await page.textContent('#notice'), 'That is not an honours file.', file);
    assert.ok(await page.isVisible('#notice'), file);
    assert.match(await page.textContent('#announce'), /That is not an honours file\./);
  }
  assert.deepEqual(await storedTable(page), table);
  await page.context().close();
});

// A page that cannot play what it was asked to ends as the program would, with
// the message on the page.
test('a damaged replay, a bad clock or a URL that cannot be fetched end the page with the message', async () => {
  servedFolder('damaged', { 'bad.replay': 'KEGLARIX replay 3\nclock 0\nawait 9 1\n' });
  const cases = [
    { query: 'replay=/files/damaged/bad.replay', status: 2, message: /keglarix\.replay:3: not a replay event/ },
    { query: 'clock=99:99:99', status: 2, message: /--clock wants HH:MM:SS/ },
    { query: 'script=http://127.0.0.1:1/x.txt', status: 1, message: /127\.0\.0\.1:1\/x\.txt: cannot fetch it/ },
    { query: 'replay=http://127.0.0.1:1/x.replay', status: 1, message: /cannot fetch it/ },
  ];
  for (const c of cases) {
    const page = await newPage();
    await page.goto(`${served.url}/index.html?${c.query}&mute`);
    const run = await h.pageResult(page);
    assert.equal(run.status, c.status, `${c.query}: ${run.err}`);
    assert.match(run.err, c.message, c.query);
    if (!c.query.startsWith('script')) {
      assert.match(await page.textContent('#notice'), c.message, c.query);
      assert.match(await page.textContent('#announce'), c.message, c.query);
    }
    await page.context().close();
  }
});

test('the touch buttons and the names field drive a game on a phone', async () => {
  const page = await newPage({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  await page.goto(`${served.url}/index.html?clock=18:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  assert.ok(await page.isVisible('#touch [data-key="Enter"]'));
  const tap = async (key) => {
    await page.tap(`#touch [data-key="${key}"]`);
    await page.waitForFunction(() => keglarix.pending() === 0 && document.body.dataset.waiting === '1',
      null, { timeout: 30000 });
  };
  for (const key of ['N', 'N', '1']) await tap(key);
  await page.fill('#name', 'Fay');
  await page.tap('#names button');
  for (const key of ['5', 'N', 'Enter', 'Down', 'Enter']) await tap(key);
  await page.waitForFunction(() => new TextDecoder().decode(FS.readFile('/game.log')).includes('"ball"'),
    null, { timeout: 30000 });
  const log = await h.pageLog(page);
  assert.match(log, /"setup".*"names": \["Fay"\]/);
  await page.context().close();
});

test('the clock holds while the page is hidden and goes on where it was', async () => {
  const page = await newPage();
  // The page's time is the test's to run, however busy the machine is.
  await page.clock.install();
  await page.goto(`${served.url}/index.html?clock=20:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  // Hides or shows the page; the game's clock at that moment.
  const setHidden = (hidden) => page.evaluate((value) => {
    const at = keglarix.gameClockMs();
    Object.defineProperty(document, 'hidden', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
    return at;
  }, hidden);
  const before = await setHidden(true);
  await page.clock.runFor(1500);
  const hidden = await setHidden(false);
  assert.ok(hidden - before < 200, `the clock ran ${hidden - before} ms while hidden`);
  // On again with the page's time, not catching up the 1.5 s it was hidden.
  await page.clock.runFor(1000);
  const after = await page.evaluate(() => keglarix.gameClockMs());
  assert.ok(after - hidden > 500 && after - hidden < 1000 + 100, `the clock ran ${after - hidden} ms in 1000 ms after`);
  // The game takes keys again once shown.
  await page.clock.resume();
  await pressKeys(page, ['n']);
  await page.context().close();
});

// The speaker's worklet rendered offline: a beep sounds for its whole length
// as a square wave of its pitch, and nothing sounds outside it; a tone that
// comes late still sounds whole.
test('the speaker plays each tone at its length and pitch', async () => {
  const page = await newPage();
  await page.goto(`${served.url}/index.html?mute`);
  await page.evaluate(async () => {
    window.context = new OfflineAudioContext(1, 48000, 48000);
    const node = await keglarix.speakerNode(window.context);
    node.connect(window.context.destination);
    // Page time 50 ms ahead of audio time: the sound plays page time t at audio time t.
    node.port.postMessage({ offset: 50, tone: { start: 100, end: 320, frequency: 880 } });
    node.port.postMessage({ offset: 50, tone: { start: 150, end: 170, frequency: 440 } });
    // Asked after them, the worklet answers once it has taken both.
    node.port.onmessage = (event) => { window.taken = event.data.taken; };
    node.port.postMessage({ ask: true });
  });
  await page.waitForFunction(() => window.taken !== undefined);
  assert.equal(await page.evaluate(() => window.taken), 2);
  const result = await page.evaluate(async () => {
    const samples = (await window.context.startRendering()).getChannelData(0);
    const sounding = [];
    for (let i = 0; i < samples.length; i++) if (Math.abs(samples[i]) > 0.01) sounding.push(i);
    let crossings = 0;
    for (let i = 4800 + 1; i < 4800 + 10560; i++) if (samples[i - 1] < 0 && samples[i] >= 0) crossings++;
    return { first: sounding[0], last: sounding[sounding.length - 1], count: sounding.length, crossings,
      peak: Math.max(...samples.map(Math.abs)) };
  });
  const ms = (samples) => (samples * 1000) / 48000;
  assert.ok(Math.abs(ms(result.first) - 100) < 3, `the beep began at ${ms(result.first)} ms`);
  // The 880 Hz beep, then the 440 Hz tone whole after it (it came while the beep sounded).
  assert.ok(Math.abs(ms(result.last) - 340) < 3, `the sound ended at ${ms(result.last)} ms`);
  assert.ok(Math.abs(ms(result.count) - 240) < 5, `it sounded for ${ms(result.count)} ms`);
  assert.ok(Math.abs(result.crossings - 880 * 0.22) <= 2, `${result.crossings} cycles in the beep`);
  assert.ok(result.peak > 0.2 && result.peak < 0.4, `peak ${result.peak}`);
  await page.context().close();
});

test('the keys the game takes reach it and do not scroll a page that scrolls', async () => {
  // Touch at a small phone: the page is taller than the screen.
  const page = await newPage({ viewport: { width: 360, height: 400 }, hasTouch: true, isMobile: true });
  await page.goto(`${served.url}/index.html?clock=16:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await recordTaken(page);
  await page.focus('#screen');
  // The page scrolls in its body (or in the window, were the body to grow).
  const scrolled = () => page.evaluate(() => [scrollY, document.body.scrollTop]);
  await page.evaluate(() => {
    scrollTo(0, 60);
    document.body.scrollTop = 60;
  });
  const start = await scrolled();
  assert.ok(start[0] + start[1] >= 10, `the page does not scroll: ${start}`);
  const keys = ['ArrowDown', 'ArrowUp', 'ArrowRight', 'ArrowLeft', 'Space', 'PageDown', 'PageUp', 'End', 'Home',
    'F1', 'Shift+F10'];
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForFunction(() => keglarix.pending() === 0, null, { timeout: 30000 });
    assert.deepEqual(await scrolled(), start, `${key} scrolled the page`);
  }
  assert.deepEqual(await page.evaluate(() => window.taken),
    [[0, 80], [0, 72], [0, 77], [0, 75], ' ', [0, 81], [0, 73], [0, 79], [0, 71], [0, 59], [0, 93]]);
  await page.context().close();
});

// The page's keys against the window's: each key of the table the window's
// test reads too gives the game the same code here. Ctrl and Alt with a key
// they make no other PC key of stay the browser's (Alt+Left goes back).
test('the page gives the game the codes the window gives for the same keys', async () => {
  const rows = fs.readFileSync(path.join(h.source, 'tests', 'support', 'keyboard_keys.txt'), 'utf8').split('\n')
    .filter((line) => line && !line.startsWith('#')).map((line) => line.split(','));
  const page = await newPage();
  await page.goto(`${served.url}/index.html?clock=16:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await recordTaken(page);
  await page.focus('#screen');
  const taken = await page.evaluate((table) => table.map(([code, key, , held]) => {
    const event = new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true,
      shiftKey: held.includes('Shift'), ctrlKey: held.includes('Ctrl'), altKey: held.includes('Alt') });
    document.getElementById('screen').dispatchEvent(event);
    return event.defaultPrevented;
  }), rows);
  assert.ok(taken.every((prevented) => prevented), 'a key of the game went on to the browser');
  // Through the browser's own keyboard, with modifiers.
  for (const key of ['Control+F1', 'Alt+F10', 'Shift+F5', 'Control+ArrowLeft', 'Alt+ArrowLeft']) {
    await page.keyboard.press(key);
  }
  await page.waitForFunction(() => keglarix.pending() === 0, null, { timeout: 30000 });
  const expected = rows.map((row) => [Number(row[4]), Number(row[5])]);
  assert.deepEqual(await page.evaluate(() => window.taken), [...expected, [0, 94], [0, 113], [0, 88]]);
  await page.context().close();
});

// Where the picture stands in the page's viewport, and its drawn size.
function pictureBox(page) {
  return page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height, screenWidth: innerWidth,
      screenHeight: innerHeight, full: document.fullscreenElement && document.fullscreenElement.id };
  });
}

test('fullscreen shows the picture alone at 4:3 with black around; Esc or the button leaves it', async () => {
  const page = await newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(`${served.url}/index.html?clock=16:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await recordTaken(page);
  const enter = async (button) => {
    await page.click(button);
    await page.waitForFunction(() => document.fullscreenElement !== null);
    // A ResizeObserver lays the picture out after the frame's own layout: wait for both.
    await page.waitForFunction(() => document.getElementById('frame').getBoundingClientRect().height === innerHeight &&
      document.getElementById('screen').getBoundingClientRect().height >= innerHeight - 1);
  };
  await enter('#fullscreen');
  const box = await pictureBox(page);
  assert.equal(box.full, 'frame');
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `the picture is ${box.width} x ${box.height}`);
  assert.ok(box.height >= box.screenHeight - 1, `the picture is ${box.height} high of ${box.screenHeight}`);
  assert.ok(Math.abs(box.x - (box.screenWidth - box.width) / 2) <= 1, `the picture stands at ${box.x}`);
  // Black beside it (the button that leaves stands at the other side).
  const shot = await page.screenshot({ clip: { x: 0, y: 0, width: Math.floor(box.x) - 1, height: box.screenHeight } });
  const side = await pngPixels(page, 'data:image/png;base64,' + shot.toString('base64'));
  assert.ok(side.data.every((value, i) => i % 4 === 3 || value === 0), 'the side of the screen is not black');
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await enter('#fullscreen');
  await page.click('#leave-fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  // Esc that leaves fullscreen is not the game's; the picture is back in the page.
  assert.deepEqual(await page.evaluate(() => window.taken), []);
  await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().height < innerHeight - 20);
  await page.context().close();
});

test('at a phone size the picture, the touch buttons and every tool show without scrolling', async () => {
  const page = await newPage({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  await page.goto(`${served.url}/index.html?clock=16:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  const outside = await page.evaluate(() => [...document.querySelectorAll('#screen, #touch button, #names, #tools > *')]
    .filter((element) => {
      const box = element.getBoundingClientRect();
      return box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth;
    }).map((element) => element.textContent || element.id));
  assert.deepEqual(outside, []);
  assert.ok(await page.evaluate(() => document.body.scrollHeight <= innerHeight
    && document.scrollingElement.scrollHeight <= innerHeight), 'the page scrolls');
  await page.context().close();
});

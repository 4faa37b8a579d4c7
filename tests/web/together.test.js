// The page in a room of keglarix-server, with a headless client of the
// native program in the other seat: one game, the same log everywhere, and
// the page's connection cut and restored on the way.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const serverBinary = process.env.KEGLARIX_SERVER || path.join(h.source, 'build', 'keglarix-server');

let browser;
let server;
// Programs a test started, ended after the tests however they went.
const started = [];

// keglarix-server on a free port of 127.0.0.1, serving the site, its store
// in a folder of the test's own.
function startRoomServer() {
  const data = h.folderWith({});
  const child = spawn(serverBinary, ['--listen', '127.0.0.1:0', '--data', data, '--site', h.site],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    let said = '';
    const heard = (chunk) => {
      said += chunk;
      const found = said.match(/listening on (http:\/\/127\.0\.0\.1:\d+)\//);
      if (found) resolve({ url: found[1], child });
    };
    child.stdout.on('data', heard);
    child.stderr.on('data', heard);
    child.on('exit', (status) => reject(new Error(`keglarix-server ended with ${status}: ${said}`)));
  });
}

before(async () => {
  assert.ok(fs.existsSync(path.join(h.site, 'keglarix-together.js')), `no web build at ${h.site}`);
  server = await startRoomServer();
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.child.kill();
  for (const child of started) child.kill();
  h.removeFolders();
});

async function makeRoom() {
  const response = await fetch(`${server.url}/rooms`, { method: 'POST' });
  assert.equal(response.status, 201);
  return (await response.json()).room;
}

// A headless client of the native program in the room, playing `script`.
function joinNative(dir, code, script) {
  fs.writeFileSync(path.join(dir, 'seat.txt'), script);
  const child = spawn(h.native, ['--headless', '--script', 'seat.txt', '--join', `${server.url}/rooms/${code}`,
    '--log', 'game.log', '--record', 'room.replay'], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  child.stderr.on('data', (chunk) => { err += chunk; });
  const ended = new Promise((resolve) => child.on('exit', (status) => resolve({ status, err })));
  return { child, ended };
}

// A virtual X display of the test's own (Xvfb picks a free number and says it
// once it takes connections).
function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '800x600x24', '-nolisten', 'tcp', '-fp', 'built-ins'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve({ name: `:${said.trim()}`, child });
    });
    started.push(child);
    child.on('error', reject);
    child.on('exit', (status) => reject(new Error(`Xvfb ended with ${status}`)));
  });
}

// The native program's window in the room, on the display, pressing no key:
// a third seat that watches the two players' game to its end.
function joinWindow(dir, code, display) {
  const child = spawn(h.native, ['--join', `${server.url}/rooms/${code}`, '--scale', '1', '--mute',
    '--log', 'window.log', '--record', 'window.replay'], {
    cwd: dir,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, DISPLAY: display, XDG_CONFIG_HOME: path.join(dir, '.config'),
      XDG_DATA_HOME: path.join(dir, '.local', 'share') },
  });
  started.push(child);
  let err = '';
  child.stderr.on('data', (chunk) => { err += chunk; });
  const ended = new Promise((resolve) => child.on('exit', (status) => resolve({ status, err })));
  return { child, ended, err: () => err };
}

// Until the listener has heard `text` since the transcript's entry `from`,
// and the game waits for this seat's key: where it was heard, for the next wait.
async function heardAndMyTurn(page, text, from) {
  const at = await page.waitForFunction(([wanted, start]) => {
    const found = keglarix.transcript.findIndex((said, i) => i >= start && said.includes(wanted));
    const mine = document.body.dataset.turn === document.body.dataset.seat;
    return found >= 0 && mine && document.body.dataset.waiting === '1' && keglarix.pending() === 0 ? found + 1 : 0;
  }, [text, from], { timeout: 30000 });
  return at.jsonValue();
}

async function press(page, keys) {
  await page.keyboard.press(keys[0]);
  if (keys.length > 1) await h.pressKeys(page, keys.slice(1));
}

test('a page and a headless client play one game in a room, a window watching, their logs the room replay\'s, '
  + 'the page going on after its connection is cut', { timeout: 240000 }, async () => {
  const code = await makeRoom();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  // The page's WebSockets, so that the test can cut the page's connection.
  await context.addInitScript(() => {
    const Native = WebSocket;
    window.sockets = [];
    window.WebSocket = function (...args) {
      const socket = new Native(...args);
      window.sockets.push(socket);
      return socket;
    };
    window.WebSocket.OPEN = Native.OPEN;
  });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`${server.url}/index.html?room=${code}&mute`);
  await page.waitForFunction(() => document.body.dataset.seat === '1' && document.body.dataset.waiting === '1');

  // Seat 2 names its player and bowls its frame; with its script used up it
  // watches the game to its end.
  const dir = h.folderWith({});
  const bob = joinNative(dir, code, 'wait turn\ntype Bob\nkey Enter\nwait turn\nkey Enter\nkey Enter\nkey Enter\n');
  await page.waitForFunction(() => keglarix.room.seats === 2);
  // The window takes seat 3, which the two players' game never serves.
  const display = await startDisplay();
  const windowDir = h.folderWith({});
  const watcher = joinWindow(windowDir, code, display.name);
  await page.waitForFunction(() => keglarix.room.seats === 3, null, { timeout: 30000 });

  let heard = await heardAndMyTurn(page, 'Do You Wish Sound on? (Y/N)', 0);
  await press(page, ['n', 'n', '2']);
  heard = await heardAndMyTurn(page, 'Player # 1 what is your name?', heard);
  await page.keyboard.type('Ann');
  await page.keyboard.press('Enter');
  // Bob's name is seat 2's to type: the page's keys are refused meanwhile.
  await page.waitForFunction(() => document.getElementById('room-turn').textContent === "Player 2's turn (seat 2).");
  await page.keyboard.press('x');
  await page.waitForFunction(() => document.getElementById('room-status').textContent.startsWith('Not your turn'));
  heard = await heardAndMyTurn(page, 'Do you wish all players to play at same speed? (Y/N)', heard);
  await press(page, ['y', '5', 'n']);
  heard = await heardAndMyTurn(page, 'Your turn, Ann, Press Enter', heard);
  await press(page, ['Enter', 'Enter']);

  // The connection goes as Ann delivers her second ball: the key goes into the
  // page's game at once, and to the server once the page is back.
  await page.evaluate(() => window.sockets.at(-1).close());
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => keglarix.transcript.some((said) => said.startsWith('Lost the server')));
  await page.waitForFunction(() => keglarix.transcript.some((said) => said.startsWith('Back in room')));

  await page.waitForFunction(() => document.getElementById('room-turn').textContent === "Bob's turn (seat 2).");
  heard = await heardAndMyTurn(page, 'Your turn, Ann, Press Enter', heard);
  await press(page, ['Escape', 'y']);
  await heardAndMyTurn(page, 'Press any key to return to DOS', heard);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.status !== '', null, { timeout: 30000 });

  // The page kept in step with the room: it ran the game once from the
  // stream (a key of its own reaching a loaded server late may cost it one
  // run more, never one a key).
  assert.ok(Number(await page.evaluate(() => document.body.dataset.runs)) <= 2);
  const bobEnd = await bob.ended;
  assert.equal(bobEnd.status, 0, bobEnd.err);
  const windowEnd = await Promise.race([watcher.ended, new Promise((resolve) => setTimeout(resolve, 60000).unref())]);
  if (!windowEnd) watcher.child.kill();
  display.child.kill();
  assert.ok(windowEnd, `the window never ended: ${watcher.err()}`);
  assert.equal(windowEnd.status, 0, windowEnd.err);
  assert.match(windowEnd.err, new RegExp(`seat 3 in room ${code}`));
  assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
  const replay = await (await fetch(`${server.url}/rooms/${code}/replay`)).text();
  fs.writeFileSync(path.join(dir, 'server.replay'), replay);
  const replayed = h.runNative(dir, ['--headless', '--replay', 'server.replay']);
  assert.equal(replayed.status, 0, replayed.err);
  assert.match(replayed.log, /"player": 2, "frame": 1/);
  const pageLog = await h.pageLog(page);
  assert.equal(pageLog, replayed.log);
  assert.equal(fs.readFileSync(path.join(dir, 'game.log'), 'utf8'), replayed.log);
  assert.equal(fs.readFileSync(path.join(windowDir, 'window.log'), 'utf8'), replayed.log);
  // What each client heard of the room is the room's replay.
  const pageReplay = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/room/keglarix.replay')));
  assert.equal(pageReplay, replay);
  assert.equal(fs.readFileSync(path.join(dir, 'room.replay'), 'utf8'), replay);
  assert.equal(fs.readFileSync(path.join(windowDir, 'window.replay'), 'utf8'), replay);
  await context.close();
});

test('Play together makes a room and goes there, its link shown to share', { timeout: 60000 }, async () => {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  await page.goto(`${server.url}/index.html?mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  assert.equal(await page.evaluate(() => typeof together), 'undefined', 'the room\'s code loads only when used');
  await page.focus('#play-together');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\?room=[A-Z0-9]{8}$/);
  const code = new URL(page.url()).searchParams.get('room');
  await page.waitForFunction(() => document.body.dataset.seat === '1' && document.body.dataset.waiting === '1');
  assert.equal(await page.inputValue('#room-link'), `${server.url}/index.html?room=${code}`);
  assert.match(await page.textContent('#room-seat'), new RegExp(`^Room ${code}, seat 1, the host\\.$`));
  assert.ok(await page.evaluate(() => keglarix.transcript.includes('Your keys (seat 1, the host).')));
  // The tab keeps its seat's token: a reload is the host again, not a new seat.
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.seat === '1' && keglarix.room.seats === 1);

  // A room the server does not have ends the page with the reason.
  await page.goto(`${server.url}/index.html?room=NOSUCH22&mute`);
  await page.waitForFunction(() => document.body.dataset.status !== '');
  assert.match(await page.textContent('#errors'), /no room NOSUCH22 on this server/);
  await context.close();
});

// The site served by anything but keglarix-server makes no room, and says so.
test('Play together on a site without rooms says it cannot make one', { timeout: 60000 }, async () => {
  const plain = await h.startServer(h.folderWith({}));
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${plain.url}/index.html?mute`);
  await page.click('#play-together');
  await page.waitForFunction(() => document.getElementById('notice').textContent.startsWith('Cannot make a room'));
  await context.close();
  await plain.close();
});

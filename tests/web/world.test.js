// The page and the world table of the keglarix-server that serves it: a
// replay played in the page, or a game played in it once it is over, is
// sent with its Submit button and entered as the server's run of it gives
// it; the World table view lists it, and its link plays that entry's replay.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness.js');

const serverBinary = process.env.KEGLARIX_SERVER || path.join(path.dirname(h.native), 'keglarix-server');
let browser;
let server;
let base;

before(async () => {
  const data = h.folderWith({});
  server = spawn(serverBinary, ['--listen', '127.0.0.1:0', '--data', path.join(data, 'data'), '--site', h.site]);
  base = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /listening on (http:\/\/127\.0\.0\.1:[0-9]+\/)/.exec(out);
      if (found) resolve(found[1]);
    });
    server.on('exit', (status) => reject(new Error(`keglarix-server ended with ${status}`)));
  });
  browser = await h.launch();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  h.removeFolders();
});

test('a replay sent with Submit shows in the World table, whose link plays it', { timeout: 120000 }, async () => {
  const dir = h.folderWith({ 'game.txt': fs.readFileSync(path.join(h.scripts, 'one_player.txt')) });
  const run = h.runNative(dir, ['--headless', '--script', 'game.txt', '--clock', '10:20:30', '--record', 'game.rec']);
  assert.equal(run.status, 0, run.err);
  const over = run.log.split('\n').filter((line) => line.includes('"game_over"')).map((line) => JSON.parse(line));
  assert.equal(over.length, 1);
  const [name] = over[0].players;
  const [score] = over[0].scores;

  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(base + 'index.html');
  await page.evaluate((text) => sessionStorage.setItem('keglarix.replay', text),
    fs.readFileSync(path.join(dir, 'game.rec'), 'utf8'));
  await page.goto(base + 'index.html?replay=session');
  await page.waitForFunction(() => {
    try {
      return FS.readFile(replayPath).length > 0;
    } catch (error) {
      return false;
    }
  });
  await page.getByRole('button', { name: 'Submit to the world table' }).click();
  await page.waitForFunction(() => /world table/.test(document.getElementById('notice').textContent));
  assert.equal(await page.textContent('#notice'), `Entered in the world table: ${name} ${score}.`);
  // Sent again, it is refused with the server's reason.
  await page.getByRole('button', { name: 'Submit to the world table' }).click();
  await page.waitForFunction(() => /did not take/.test(document.getElementById('notice').textContent));
  assert.match(await page.textContent('#notice'), /has this replay's games already/);

  await page.getByRole('button', { name: 'World table', exact: true }).click();
  const link = page.getByRole('link', { name: `Play the game of ${name}'s ${score}` });
  await link.waitFor();
  assert.deepEqual(await page.$$eval('#world tbody td', (cells) => cells.slice(0, 3).map((td) => td.textContent)),
    ['1', name, String(score)]);
  await link.click();
  await page.waitForURL(/\?replay=honours%2F1%2Freplay$/);
  // The entry's game plays: its player is named as in the replay.
  await page.waitForFunction((player) => {
    try {
      return new TextDecoder().decode(FS.readFile('/game.log')).includes(`"names": ["${player}"]`);
    } catch (error) {
      return false;
    }
  }, name, { timeout: 60000 });
  await context.close();
});

test('a game played in the page is offered to the world table once it is over, and entered as played',
  { timeout: 180000 }, async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(base + 'index.html?clock=09:15:00&mute');
    await page.waitForFunction(() => document.body.dataset.waiting === '1');
    const submit = page.getByRole('button', { name: 'Submit to the world table' });
    assert.equal(await submit.isVisible(), false, 'offered before the game is over');
    // One player, Dee, at the fastest speed, no practice; then Enter at every ball.
    await h.pressKeys(page, ['n', 'n', '1', 'D', 'e', 'e', 'Enter', '9', 'n']);
    for (let ball = 0; ball < 80 && !(await h.pageLog(page)).includes('"game_over"'); ball++) {
      await h.pressKeys(page, ['Enter']);
    }
    const over = (await h.pageLog(page)).split('\n').filter((line) => line.includes('"game_over"'));
    assert.equal(over.length, 1, 'the game did not end');
    const { players, scores } = JSON.parse(over[0]);
    assert.deepEqual(players, ['Dee']);
    const sending = page.waitForRequest((request) => request.url().endsWith('/replays'));
    await submit.click();
    await page.waitForFunction(() => /world table/.test(document.getElementById('notice').textContent));
    assert.equal(await page.textContent('#notice'), `Entered in the world table: Dee ${scores[0]}.`);

    // What was sent is the page's own recording of the game (which goes on
    // growing while the game waits), and the table's entry is its replay.
    const sent = (await sending).postData();
    const recorded = await page.evaluate(() => new TextDecoder().decode(FS.readFile(replayPath)));
    assert.ok(recorded.startsWith(sent), 'not the page\'s recording');
    const listed = await (await fetch(base + 'honours')).json();
    const entry = listed.entries.find((e) => e.name === 'Dee');
    assert.ok(entry, JSON.stringify(listed));
    assert.equal(entry.score, scores[0]);
    assert.equal(entry.proof, 'replay');
    assert.equal(await (await fetch(new URL(entry.replay.replace(/^\//, ''), base))).text(), sent);
    await context.close();
  });

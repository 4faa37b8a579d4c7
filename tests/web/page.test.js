// The page around the game, for every player: keyboard alone, a screen
// reader, touch and a phone in fullscreen, help, sound, pause, a gamepad,
// replay controls, the end of a run, and the site installed and offline.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');
const h = require('./harness.js');
const { serve } = require('./server.js');

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const desktop = { viewport: { width: 1280, height: 800 } };
const phone = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };

const served = h.useBrowser();

function newPage(options = desktop) {
  return served.newPage(options);
}

// The page at the first question, its clock starting at `clock`.
async function pageAtTitle(options = desktop, query = '&mute') {
  const page = await newPage(options);
  await page.goto(`${served.url}/index.html?clock=10:00:00${query}`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  return page;
}

function logHas(page, text) {
  return page.waitForFunction((wanted) => new TextDecoder().decode(FS.readFile('/game.log')).includes(wanted),
    text, { timeout: 60000 });
}

// Plays Enter until the game's honours table is updated (a whole game from
// the first "Your turn").
async function playToHonours(page, press = (keys) => h.pressKeys(page, keys)) {
  for (let ball = 0; ball < 80 && !(await h.pageLog(page)).includes('"honours"'); ball++) await press(['Enter']);
  assert.ok((await h.pageLog(page)).includes('"honours"'), 'the game did not end');
}

// Presses Enter until the listener has heard the text (the game's last
// screens: the sheet's Game Over, the honours table, the play-again question).
async function enterUntilSaid(page, text) {
  for (let step = 0; step < 5; step++) {
    if (await page.evaluate((wanted) => keglarix.transcript.includes(wanted), text)) return;
    await h.pressKeys(page, ['Enter']);
  }
  assert.fail(`never heard "${text}"`);
}

// From the end of a game out of the program: Esc at the play-again question
// (and Y, should the game ask), then a key at the exit screen.
async function leaveGame(page) {
  await enterUntilSaid(page, 'Press Enter to Play again, Esc to exit');
  const before = await page.evaluate(() => keglarix.transcript.length);
  await h.pressKeys(page, ['Escape']);
  const heard = await page.waitForFunction((n) => keglarix.transcript.slice(n)
    .find((line) => line.includes('End Game?') || line === 'Press any key to return to DOS'), before);
  if ((await heard.jsonValue()).includes('End Game?')) await h.pressKeys(page, ['y']);
  await page.waitForFunction(() => keglarix.transcript.includes('Press any key to return to DOS'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.status !== '');
}

// The honours table a whole two-player game leaves, made by the native program.
function honoursTable() {
  const dir = h.folderWith({ 'two_players.txt': fs.readFileSync(path.join(h.scripts, 'two_players.txt')) });
  h.runNative(dir, ['--headless', '--script', 'two_players.txt', '--clock', '14:30:05']);
  return path.join(dir, 'keglarix.scr');
}

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof axe !== 'undefined'))) await page.addScriptTag({ content: axeSource });
  return page.evaluate(async () => (await axe.run(document)).violations
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
}

// ---- Accessibility

for (const [size, options] of [['desktop', desktop], ['phone', phone]]) {
  test(`axe-core finds no violation on the title, a turn, the sheet and the honours screen (${size})`, async () => {
    const page = await pageAtTitle(options);
    await page.setInputFiles('#load-honours', honoursTable());
    await page.waitForFunction(() => document.body.dataset.honours === 'stored');
    const screens = { title: [], sheet: ['n', 'n', '1', 'A', 'n', 'n', 'Enter', '5', 'n'], turn: ['Enter'] };
    for (const [screen, keys] of Object.entries(screens)) {
      await h.pressKeys(page, keys);
      assert.deepEqual(await axeViolations(page), [], `on the ${screen}`);
    }
    // The honours screen, from the sheet: S, then back.
    await h.pressKeys(page, ['Enter', 'Enter', 's']);
    assert.match(await page.evaluate(() => keglarix.transcript.join('\n')), /Top Fifteen/);
    assert.deepEqual(await axeViolations(page), [], 'on the honours screen');
    await page.click('#help-button');
    assert.deepEqual(await axeViolations(page), [], 'with the keys shown');
    await page.context().close();
  });
}

// The listener's whole transcript of a one-player game with practice (kept
// in the file KEGLARIX_TRANSCRIPT names, when it names one).
test('a screen reader hears each new screen whole, each change once, and the end of the game', async () => {
  const page = await pageAtTitle();
  const press = (keys) => h.pressKeys(page, keys);
  await press(['n', 'y', 'Enter', '1', 'A', 'Enter', 'A', 'n', 'n', 'Enter', '6', 'y']);
  // Practice ended at once by Esc; in the game Esc asks, and N goes on.
  await press(['Enter', 'Enter', 'Enter', 'Escape', 'Enter', 'Escape', 'n']);
  await playToHonours(page, press);
  await leaveGame(page);
  const said = await page.evaluate(() => keglarix.transcript);
  if (process.env.KEGLARIX_TRANSCRIPT) fs.writeFileSync(process.env.KEGLARIX_TRANSCRIPT, said.join('\n') + '\n');
  const index = (line) => said.indexOf(line);
  // The instructions whole, in reading order, once.
  const first = index('This is a bowling game for up to 4 players. Players take turns bowling');
  assert.ok(first > 0 && said[first + 11] === 'Press any key to continue.', said.slice(first, first + 12).join('|'));
  assert.equal(said.filter((line) => line.startsWith('This is a bowling')).length, 1);
  // The first practice sheet says whose turn it is; a short name is refused aloud.
  assert.ok(index('Your turn, Ann, Press Enter') > index('Practice balls desired? (Y/N)'));
  assert.ok(index('NOT ENOUGH LETTERS') > index('Player # 1 what is your name?'));
  // The game proper, after practice, starts by saying its first frame again.
  const practiceOver = said.lastIndexOf('Practice Balls');
  const gameStarts = said.indexOf('Frame 1', practiceOver);
  assert.ok(gameStarts > practiceOver && gameStarts < said.findIndex((line) => line.startsWith('Ann, frame 1: ')),
    said.slice(practiceOver, practiceOver + 12).join('|'));
  // The typed name and answers are not read back at each key.
  assert.deepEqual(said.filter((line) => /name\? ?A|fast\) 6/.test(line)), []);
  // Each frame's total once, named.
  for (let frame = 1; frame <= 10; frame++) {
    assert.equal(said.filter((line) => line.startsWith(`Ann, frame ${frame}: `)).length, 1, `frame ${frame}`);
  }
  const over = JSON.parse((await h.pageLog(page)).split('\n').find((line) => line.includes('"game_over"')));
  // The final score, and no turn after it (the sheet's old prompt, drawn again
  // on the way to Game Over, was never asked).
  const final = index(`Final score: Ann ${over.scores[0]}.`);
  assert.ok(final > 0);
  assert.deepEqual(said.slice(final).filter((line) => line.startsWith('Your turn')), []);
  // The honours table as its rows; the question alone, not the heading it covers.
  assert.ok(said.includes(`1 Ann ${over.scores[0]}`));
  const question = index('End Game? (Y/N)');
  assert.ok(question > 0 && said[question + 1] !== 'Velmaron Lanes', said.slice(question - 1, question + 2).join('|'));
  assert.equal(said.at(-1), 'The game has ended. Play again starts a new game.');
  await page.context().close();
});

// ---- Keyboard alone

// Moves the focus with Tab until the element with the id has it; it must
// show that it has.
async function tabTo(page, id, key = 'Tab') {
  for (let step = 0; step < 20; step++) {
    await page.keyboard.press(key);
    const focused = await page.evaluate(() => {
      const element = document.activeElement;
      return { id: element.id, ring: getComputedStyle(element).outlineStyle };
    });
    if (focused.id === id) {
      assert.equal(focused.ring, 'solid', `${id} shows no focus`);
      return;
    }
  }
  assert.fail(`Tab never reached #${id}`);
}

test('a whole game, Save replay, Load honours and Play again with the keyboard alone', async () => {
  const page = await pageAtTitle(desktop, '&mute');
  // (Taken as soon as the page is there: a chooser opened before the test
  // listens would go unseen.)
  const table = honoursTable();
  const chosen = new Promise((resolve) => page.once('filechooser', (chooser) => resolve(chooser.setFiles(table))));
  await h.recordTaken(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await h.pressKeys(page, ['n', 'n', '1', 'C', 'y', 'd', 'Enter', '7', 'n']);
  await playToHonours(page);
  // To the tools and back: Tab never reaches the game.
  await tabTo(page, 'save-replay');
  const download = page.waitForEvent('download');
  await page.keyboard.press('Enter');
  assert.equal((await download).suggestedFilename(), 'keglarix.replay');
  await tabTo(page, 'load-honours-button');
  await page.keyboard.press('Enter');
  await chosen;
  await page.waitForFunction(() => keglarix.transcript.at(-1) === 'Honours table loaded.');
  await tabTo(page, 'screen', 'Shift+Tab');
  assert.ok(!(await page.evaluate(() => window.taken.some((key) => key[0] === 9))), 'Tab reached the game');
  await leaveGame(page);
  await page.waitForFunction(() => document.activeElement.id === 'play-again');
  assert.ok(await page.isVisible('#ended'));
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.waiting === '1' && document.body.dataset.status === '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.context().close();
});

test('the keys of the game and the page show with Keys, ? and F1 outside the picture; Esc closes them', async () => {
  const page = await pageAtTitle();
  await h.recordTaken(page);
  await page.focus('#fullscreen');
  for (const key of ['F1', 'Shift+Slash']) {
    await page.keyboard.press(key);
    assert.ok(await page.isVisible('#help'), `${key} showed no keys`);
    assert.match(await page.textContent('#help'), /Up, Down.*move the bowler/s);
    await page.keyboard.press('Escape');
    assert.ok(!(await page.isVisible('#help')));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'fullscreen');
  }
  await page.focus('#screen');
  await page.click('#help-button');
  await page.keyboard.press('Escape');
  assert.ok(!(await page.isVisible('#help')));
  // A key given the game after them all: the first it takes, had any of them reached it.
  await page.evaluate(() => pressGameKey({ code: 'KeyN', key: 'n' }));
  await page.waitForFunction(() => window.taken.length > 0);
  assert.deepEqual(await page.evaluate(() => window.taken), ['n'], 'a key reached the game');
  await page.context().close();
});

// ---- Touch and the phone

test('touch: S, C and P reach the game, a held button repeats as a held key does', async () => {
  const page = await newPage({ ...desktop, hasTouch: true });
  // The page's clock is the test's to run, so the repeat is timed by the
  // page's timers alone, however busy the machine is.
  await page.clock.install();
  await page.goto(`${served.url}/index.html?clock=10:00:00&mute&touch`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await h.recordTaken(page);
  for (const key of ['S', 'C', 'P']) await page.tap(`#touch [data-key="${key}"]`);
  await page.waitForFunction(() => window.taken.length === 3);
  assert.deepEqual(await page.evaluate(() => window.taken), ['S', 'C', 'P']);
  // The times the game was given Up while the button was held.
  await page.evaluate(() => {
    const press = window.pressGameKey;
    window.pressed = [];
    window.pressGameKey = (key) => window.pressed.push(performance.now()) && press(key);
  });
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  const box = await page.locator('#touch [data-key="Up"]').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.clock.runFor(1000);
  await page.mouse.up();
  const released = await page.evaluate(() => window.pressed.length);
  await page.clock.runFor(200);
  const times = await page.evaluate(() => window.pressed);
  assert.equal(times.length, released, 'the button went on after it was let go');
  const delay = times[1] - times[0];
  const gaps = times.slice(2).map((t, i) => t - times[i + 1]).sort((a, b) => a - b);
  const rate = gaps[Math.floor(gaps.length / 2)];
  console.log(`touch repeat: delay ${delay.toFixed(0)} ms, then every ${rate.toFixed(0)} ms (${times.length} presses)`);
  assert.ok(delay >= 390 && delay < 600, `the first repeat came after ${delay} ms`);
  assert.ok(rate >= 45 && rate < 80, `repeats every ${rate} ms`);
  assert.ok(times.length >= 10, `${times.length} presses in a second held`);
  await page.context().close();
});

test('on a phone, fullscreen holds the picture and the touch buttons, which play', async () => {
  const page = await pageAtTitle(phone);
  // No black band above the picture, and the Enter label clear of its button's edges.
  const top = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().top);
  assert.ok(top < 10, `the picture starts ${top} px down`);
  const enter = await page.evaluate(() => {
    const button = document.querySelector('#touch [data-key="Enter"]');
    const range = document.createRange();
    range.selectNodeContents(button);
    return { text: range.getBoundingClientRect().width, button: button.getBoundingClientRect().width };
  });
  assert.ok(enter.button - enter.text >= 8, `Enter: ${enter.text} px of text in ${enter.button} px`);
  await page.tap('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage');
  const inside = await page.evaluate(() => [...document.querySelectorAll('#screen, #touch button')].every((element) => {
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.top >= 0 && box.bottom <= innerHeight + 1 && box.left >= 0 && box.right <= innerWidth + 1;
  }));
  assert.ok(inside, 'the picture or a button is outside the screen');
  await h.recordTaken(page);
  await page.tap('#touch [data-key="N"]');
  await page.waitForFunction(() => window.taken.length === 1);
  if (process.env.KEGLARIX_SHOTS) await page.screenshot({ path: path.join(process.env.KEGLARIX_SHOTS, 'phone-fullscreen.png') });
  await page.tap('#touch .leave-fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.context().close();
});

test('at 16:10 the button that leaves fullscreen stands beside the picture', async () => {
  const page = await pageAtTitle();
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  await page.waitForFunction(() => {
    const picture = document.getElementById('screen').getBoundingClientRect();
    const button = document.getElementById('leave-fullscreen').getBoundingClientRect();
    return button.width > 0 && (button.left >= picture.right || button.bottom <= picture.top);
  });
  await page.context().close();
});

test('the page has its icon, description, theme colour and heading, and nothing is missing', async () => {
  const page = await newPage();
  const missing = [];
  page.on('response', (response) => response.status() >= 400 && missing.push(response.url()));
  await page.goto(`${served.url}/`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  const head = await page.evaluate(async () => ({
    icon: (await fetch(document.querySelector('link[rel=icon]').href)).headers.get('content-type'),
    manifest: await (await fetch(document.querySelector('link[rel=manifest]').href)).json(),
    description: document.querySelector('meta[name=description]').content,
    theme: document.querySelector('meta[name=theme-color]').content,
    heading: document.querySelector('h1').textContent,
  }));
  assert.equal(head.icon, 'image/svg+xml');
  assert.equal(head.manifest.icons[0].src, 'icon.svg');
  assert.match(head.description, /bowling/);
  assert.match(head.theme, /^#[0-9a-f]{6}$/);
  assert.equal(head.heading, 'KEGLARIX');
  assert.deepEqual(missing, []);
  await page.context().close();
});

// ---- Sound, pause, gamepad

test('sound off and the volume are kept in the browser; off sends the speaker nothing', async () => {
  const page = await pageAtTitle(desktop, '');
  await page.click('#sound');
  await page.fill('#volume', '30');
  await page.reload();
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  assert.equal(await page.getAttribute('#sound', 'aria-pressed'), 'false');
  assert.equal(await page.inputValue('#volume'), '30');
  await h.pressKeys(page, ['y']);
  await page.waitForFunction(() => typeof speaker !== 'undefined' && speaker !== null);
  assert.equal(await page.evaluate(() => volume.gain.value), 0);
  await page.click('#sound');
  assert.ok(Math.abs((await page.evaluate(() => volume.gain.value)) - 0.3) < 1e-6);
  await page.goto(`${served.url}/index.html?mute`);
  assert.ok(await page.isDisabled('#sound'));
  await page.context().close();
});

// The first tones reach the worklet even while it is still loading (held
// here until the first tone has come, as on a fresh browser's slow first visit).
test('on a fresh profile the tone after the first key is queued until the speaker is ready', async () => {
  const profile = h.folderWith({});
  const context = await chromium.launchPersistentContext(profile, { executablePath: h.chromiumPath,
    args: h.chromiumArgs });
  await context.addInitScript(() => {
    const addModule = AudioWorklet.prototype.addModule;
    const loaded = new Promise((resolve) => { window.letSpeakerLoad = resolve; });
    AudioWorklet.prototype.addModule = function slowly(url) {
      return loaded.then(() => addModule.call(this, url));
    };
    const post = MessagePort.prototype.postMessage;
    window.posted = [];
    MessagePort.prototype.postMessage = function recorded(message) {
      if (message && message.tone) window.posted.push(message.tone);
      return post.call(this, message);
    };
  });
  const page = context.pages()[0] || await context.newPage();
  await page.goto(`${served.url}/index.html?clock=10:00:00`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await page.evaluate(() => {
    const play = keglarix.playTone;
    window.played = [];
    keglarix.playTone = (start, end, frequency, now) => {
      window.played.push({ start, end, frequency });
      play(start, end, frequency, now);
    };
  });
  await h.pressKeys(page, ['y']);
  await page.waitForFunction(() => window.played.length > 0);
  assert.ok(await page.evaluate(() => speaker === null && window.posted.length === 0), 'the speaker was ready');
  await page.evaluate(() => window.letSpeakerLoad());
  await page.waitForFunction(() => speaker !== null);
  const sent = await page.evaluate(() => ({ played: window.played, posted: window.posted }));
  assert.deepEqual(sent.posted.slice(0, sent.played.length), sent.played);
  await context.close();
});

test('Pause holds the game clock as a hidden page does, and the game goes on after', async () => {
  const page = await newPage();
  // The page's time is the test's to run, so the hold is measured on the
  // page's timers alone, however busy the machine is.
  await page.clock.install();
  await page.goto(`${served.url}/index.html?clock=10:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await h.recordTaken(page);
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.click('#pause');
  const at = await page.evaluate(() => keglarix.gameClockMs());
  await page.focus('#screen');
  await page.keyboard.press('n');
  await page.clock.runFor(500);
  assert.ok((await page.evaluate(() => keglarix.gameClockMs())) - at < 1, 'the clock ran while paused');
  assert.deepEqual(await page.evaluate(() => window.taken), [], 'a paused game took a key');
  assert.ok(await page.isVisible('text=Paused'));
  await page.keyboard.press('Pause');
  // The game's clock goes on from where it stood (or from the game's own
  // time, should that be behind), with the page's time, not catching up the
  // half second it was held.
  await page.clock.runFor(1000);
  const ran = (await page.evaluate(() => keglarix.gameClockMs())) - at;
  assert.ok(ran > 500 && ran < 1000 + 100, `the clock ran ${ran} ms in 1000 ms after`);
  await page.clock.resume();
  await h.pressKeys(page, ['n']);
  assert.deepEqual(await page.evaluate(() => window.taken), ['n']);
  await page.context().close();
});

test('a gamepad plays: buttons press their keys, the D-pad and stick the arrows, held ones repeating', async () => {
  const page = await newPage();
  await page.addInitScript(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.pad = { index: 0, connected: true, mapping: 'standard', id: 'test pad', buttons, axes: [0, 0, 0, 0] };
    navigator.getGamepads = () => [window.pad];
  });
  await page.goto(`${served.url}/index.html?clock=10:00:00&mute`);
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await h.recordTaken(page);
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  const press = async (index, count) => {
    await page.evaluate((i) => { window.pad.buttons[i].pressed = true; }, index);
    await page.waitForFunction((n) => window.taken.length >= n, count);
    await page.evaluate((i) => { window.pad.buttons[i].pressed = false; }, index);
  };
  // X is N (no sound), Y is Y (instructions), A and Start Enter, B Esc.
  await press(2, 1);
  await press(3, 2);
  await press(0, 3);
  await press(9, 4);
  await press(1, 5);
  assert.deepEqual(await page.evaluate(() => window.taken.slice(0, 5)), ['n', 'y', [13, 28], [13, 28], [27, 1]]);
  // Held down on the D-pad, then the stick to the left: repeats each.
  await page.evaluate(() => { window.taken = []; });
  await press(13, 3);
  await page.evaluate(() => { window.pad.axes[0] = -0.9; });
  await page.waitForFunction(() => window.taken.filter((key) => key[1] === 75).length >= 3);
  await page.evaluate(() => { window.pad.axes[0] = 0; });
  const taken = await page.evaluate(() => window.taken);
  assert.deepEqual(taken.slice(0, 3), [[0, 80], [0, 80], [0, 80]]);
  await page.context().close();
});

// ---- Replays and the end of a run

test('a replay says so, runs at 4x with the same log, pauses, and ends with Play again; Stop is play', async () => {
  const dir = path.join(served.filesRoot, 'replay');
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(h.scripts, 'short_game.txt'), path.join(dir, 'short.txt'));
  const nativeRun = h.runNative(dir, ['--headless', '--script', 'short.txt', '--clock', '07:45:00',
    '--record', 'short.replay']);
  assert.equal(nativeRun.status, 0, nativeRun.err);
  const page = await newPage();
  // The rate and the pause are measured on the page's time, which the test runs.
  await page.clock.install();
  await page.goto(`${served.url}/index.html?replay=/files/replay/short.replay&mute`);
  assert.match(await page.textContent('#announce'), /Playing a replay/);
  // Measured once the replay runs.
  await page.waitForFunction(() => document.body.dataset.shown);
  await page.click('#replay-tools [data-rate="4"]');
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.clock.runFor(100);
  const [clock, real] = await page.evaluate(() => [keglarix.gameClockMs(), performance.now()]);
  await page.clock.runFor(500);
  const [clock2, real2] = await page.evaluate(() => [keglarix.gameClockMs(), performance.now()]);
  await page.clock.resume();
  // The runner's own test holds the rate to 1 %; here the page only shows that
  // the button reaches it.
  const rate = (clock2 - clock) / (real2 - real);
  assert.ok(rate > 3.6 && rate < 4.4, `the replay's clock ran at ${rate}x`);
  const pageRun = await h.pageResult(page);
  assert.equal(pageRun.log, nativeRun.log);
  assert.ok(await page.isVisible('#play-again'));
  assert.equal(await page.textContent('#ended-text'), 'The replay has ended.');
  await page.click('#play-again');
  await page.waitForURL((url) => !url.search.includes('replay'));
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  // Stop during a replay: back to play.
  await page.goto(`${served.url}/index.html?replay=/files/replay/short.replay&mute`);
  await page.click('#replay-pause');
  const held = await page.evaluate(() => keglarix.gameClockMs());
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  await page.clock.runFor(300);
  assert.equal(await page.evaluate(() => keglarix.gameClockMs()), held);
  await page.clock.resume();
  await page.click('#replay-stop');
  await page.waitForURL((url) => !url.search.includes('replay'));
  await page.waitForFunction(() => document.body.dataset.waiting === '1');
  await page.context().close();
});

// ---- Installed and offline

test('after one visit the game starts with no network, and a changed file is taken at the next visit', async () => {
  const site = h.folderWith({});
  fs.cpSync(h.site, site, { recursive: true });
  const own = await serve({ '/': site });
  try {
    const page = await newPage();
    await page.goto(`${own.url}/index.html?mute`);
    await page.waitForFunction(() => document.body.dataset.waiting === '1' && navigator.serviceWorker.controller);
    own.goOffline(true);
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.waiting === '1');
    await h.pressKeys(page, ['n', 'n', '1']);
    assert.match(await page.evaluate(() => keglarix.transcript.join('\n')), /what is your name/);
    own.goOffline(false);
    fs.appendFileSync(path.join(site, 'page.css'), '\nbody { --changed: 1; }\n');
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.waiting === '1');
    const changed = await page.evaluate(() => getComputedStyle(document.body).getPropertyValue('--changed'));
    assert.equal(changed.trim(), '1');
    await page.context().close();
  } finally {
    await own.close();
  }
});

// The page's half of the web front end: the canvas, the keys and touch
// buttons, the speaker through Web Audio, the honours table (through
// honours.js), replays, and script mode for the tests. The program calls the functions of
// `keglarix`; the page never calls into the program while it runs.
'use strict';

const params = new URLSearchParams(location.search);
const scriptUrl = params.get('script');
const replayUrl = params.get('replay');
const clockParam = params.get('clock');
const roomCode = params.get('room');
const mode = scriptUrl ? 'script' : replayUrl ? 'replay' : roomCode !== null ? 'room' : 'play';
const workDir = '/' + mode;
const logPath = '/game.log';
const replayPath = workDir + '/keglarix.replay';
const honoursName = 'keglarix.scr';

// ---- The page's clock, and the holds of the game: a hidden tab, a pause

let hiddenSince = document.hidden ? performance.now() : null;
let pausedSince = null;
let wake = null;

function clockMs() {
  return performance.now();
}

// The game's pace clock as the program last told it (at each of its sleeps),
// run on since at its rate, standing still from when a hold began: what a
// reader outside the program sees of the time the game keeps to.
let told = { at: 0, clock: 0, rate: 1 };
function gameClockMs() {
  const holds = [hiddenSince, pausedSince].filter((since) => since !== null);
  const until = Math.max(told.at, Math.min(performance.now(), ...holds));
  return told.clock + (until - told.at) * told.rate;
}

// Since when the page holds the game for a reason (1: hidden, 2: paused), or -1.
function holdSince(reason) {
  const since = reason === 1 ? hiddenSince : pausedSince;
  return since === null ? -1 : since;
}

// Pauses the game where it stands, or lets it go on; the game never notices.
function setPaused(paused) {
  if (paused === (pausedSince !== null)) return;
  pausedSince = paused ? performance.now() : null;
  wakeUp();
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    if (hiddenSince === null) hiddenSince = performance.now();
  } else if (hiddenSince !== null) {
    hiddenSince = null;
    wakeUp();
  }
});

// How many times real time a replay runs (the program asks at its sleeps).
let rate = 1;
function replayRate() {
  return mode === 'replay' ? rate : 1;
}

function setReplayRate(value) {
  rate = value;
  wakeUp();
}

function gamePaused() {
  return pausedSince !== null;
}

function wakeUp() {
  if (wake) wake();
}

// Sleeps until input comes, the page is shown again, or the time is up; a
// hidden page sleeps until it is shown.
function wait(ms, forKey, clock, rate) {
  told = { at: performance.now(), clock, rate };
  document.body.dataset.waiting = forKey ? '1' : '0';
  return new Promise((resolve) => {
    const timer = hiddenSince === null ? setTimeout(done, ms) : null;
    function done() {
      if (timer !== null) clearTimeout(timer);
      wake = null;
      document.body.dataset.waiting = '0';
      resolve();
    }
    wake = done;
  });
}

// ---- Input: keys as the PC's keyboard delivers them

const input = [];

function pushKey(character, scan) {
  input.push(0x1000000 | (character << 8) | scan);
  wakeUp();
}

function pushText(text) {
  for (const ch of text) input.push(0x2000000 | ch.codePointAt(0));
  wakeUp();
}

function takeInput() {
  return input.length ? input.shift() : -1;
}

// How many keys the program has not taken yet.
function pending() {
  return input.length;
}

// The PC's keys by where they are on the keyboard (KeyboardEvent.code, with
// "Shift+", "Ctrl+" or "Alt+" before it when held), as the program's
// keyboard table gives them when it starts: the window's codes for the same
// keys. Tab is the page's: it moves between the picture and the tools.
const pcKeys = new Map();
function addKey(name, character, scan) {
  pcKeys.set(name, [character, scan]);
}

function pcKeyOf(event) {
  const held = event.altKey ? 'Alt+' : event.ctrlKey ? 'Ctrl+' : event.shiftKey ? 'Shift+' : '';
  return event.code === 'Tab' ? null : pcKeys.get(held + event.code) ?? null;
}

// Gives the game a key as the keyboard names it ({ code, key, shiftKey }):
// the keyboard, the touch buttons and the gamepad all come this way. False
// for a key that is not the game's; a paused game takes none.
function pressGameKey(event) {
  // A key that types a character types it (the keypad with Num Lock on among them).
  const typed = [...event.key].length === 1 && !event.ctrlKey && !event.altKey;
  const key = typed ? null : pcKeyOf(event);
  if (!key && !typed) return false;
  unlockAudio();
  if (gamePaused()) return true;
  if (key) pushKey(key[0], key[1]);
  else pushText(event.key);
  return true;
}

// Keys go to the game while the picture (or nothing else) has the focus; on
// a tool they are the tool's.
function keysForGame(target) {
  return target === document.body || target === document.documentElement || target.closest('#frame') !== null;
}

document.addEventListener('keydown', (event) => {
  unlockAudio();
  if (mode === 'script' || event.defaultPrevented) return;
  if (event.metaKey) return;
  // Esc leaves fullscreen, as browsers have it, and does not reach the game.
  if (event.code === 'Escape' && document.fullscreenElement) {
    event.preventDefault();
    document.exitFullscreen();
    return;
  }
  if (!keysForGame(event.target)) return;
  // The keys the game takes do not scroll the page or move the focus.
  if (pressGameKey(event)) event.preventDefault();
});

// ---- The picture: unscaled on a canvas of its own, then a whole multiple
// on the screen canvas, which the browser scales the rest of the way to 4:3.

const picture = document.createElement('canvas');
picture.id = 'picture';
const pictureContext = picture.getContext('2d');
const screenCanvas = document.getElementById('screen');
const screenContext = screenCanvas.getContext('2d');

function showPicture(pixels, width, height) {
  if (picture.width !== width || picture.height !== height) {
    picture.width = width;
    picture.height = height;
  }
  const image = pictureContext.createImageData(width, height);
  const rgba = new Uint32Array(image.data.buffer);
  for (let i = 0; i < pixels.length; i++) {
    const p = pixels[i];
    rgba[i] = 0xff000000 | ((p & 0xff) << 16) | (p & 0xff00) | ((p >> 16) & 0xff);
  }
  pictureContext.putImageData(image, 0, 0);
  drawScreen();
  // When the first picture that is not all black (the title) came, for the
  // benchmark; the game has started then, and the offline copy is made.
  if (!document.body.dataset.shown && pixels.some((p) => p !== 0)) {
    document.body.dataset.shown = String(performance.now());
    keepOffline();
  }
}

// The largest 4:3 frame that fits, black around it.
function layOut() {
  const frame = document.getElementById('frame');
  const room = frame.getBoundingClientRect();
  let width = Math.max(1, Math.min(room.width, (room.height * 4) / 3));
  // The button that leaves fullscreen stands beside the picture, never on it.
  const leave = document.getElementById('leave-fullscreen');
  if (document.fullscreenElement === frame) width = Math.max(1, Math.min(width, room.width - 2 * (leave.offsetWidth + 16)));
  screenCanvas.style.width = Math.floor(width) + 'px';
  screenCanvas.style.height = Math.floor((width * 3) / 4) + 'px';
  drawScreen();
}

function drawScreen() {
  const ratio = window.devicePixelRatio || 1;
  const shownWidth = parseFloat(screenCanvas.style.width || '320') * ratio;
  const shownHeight = parseFloat(screenCanvas.style.height || '240') * ratio;
  const across = Math.max(1, Math.ceil(shownWidth / picture.width));
  const down = Math.max(1, Math.ceil(shownHeight / picture.height));
  if (screenCanvas.width !== picture.width * across || screenCanvas.height !== picture.height * down) {
    screenCanvas.width = picture.width * across;
    screenCanvas.height = picture.height * down;
  }
  screenContext.imageSmoothingEnabled = false;
  screenContext.drawImage(picture, 0, 0, screenCanvas.width, screenCanvas.height);
}

// ---- The speaker: the tones as a band-limited square wave

// The speaker in an audio context: the worklet (speaker.js) running the
// window's own synthesis (speaker.wasm). Every tone sounds for its whole
// length a little behind the game; silences are cut short when the sound
// falls behind. Times are page milliseconds.
async function speakerNode(context) {
  const [synth] = await Promise.all([
    fetch('speaker.wasm').then((response) => response.arrayBuffer()),
    context.audioWorklet.addModule('speaker.js'),
  ]);
  return new AudioWorkletNode(context, 'speaker', { processorOptions: { synth } });
}

let audio = null;
let speaker = null;
let volume = null;
let quietTimer = null;
// Tones that came while the worklet was loading, played once it is there;
// their times are page times less `toneOffset`, the front end's own.
const earlyTones = [];
let toneOffset = 0;

// Browsers start sound only after the player's first key or click.
function unlockAudio() {
  if (audio || mode === 'script' || params.has('mute')) return;
  audio = new AudioContext();
  speakerNode(audio).then((node) => {
    speaker = node;
    volume = new GainNode(audio, { gain: soundGain() });
    speaker.connect(volume).connect(audio.destination);
    audio.suspend();
    for (const tone of earlyTones.splice(0)) playTone(...tone, clockMs() - toneOffset);
  });
}

sound.changed = () => {
  if (volume) volume.gain.value = soundGain();
};

// A tone goes to the worklet; the sound runs while tones are due and stops
// a moment after the last, so a quiet page does no audio work.
function playTone(startMs, endMs, frequency, nowMs) {
  if (!audio || !soundGain()) return;
  if (!speaker) {
    earlyTones.push([startMs, endMs, frequency]);
    toneOffset = clockMs() - nowMs;
    return;
  }
  if (audio.state === 'suspended') audio.resume();
  speaker.port.postMessage({ offset: nowMs - audio.currentTime * 1000,
    tone: { start: startMs, end: endMs, frequency } });
  clearTimeout(quietTimer);
  quietTimer = setTimeout(() => audio.suspend(), Math.max(0, endMs - nowMs) + 500);
}

// ---- The honours table (honours.js keeps it in the browser's storage)

function honoursPath() {
  return workDir + '/' + honoursName;
}

// Before the game reads its table: the one stored now, under the lock, in its
// file (none there when none is stored).
async function takeHonours() {
  const bytes = await honours.take();
  if (bytes) FS.writeFile(honoursPath(), bytes);
  else if (FS.analyzePath(honoursPath()).exists) FS.unlink(honoursPath());
}

// After the game has closed its table: what it wrote is stored, then the lock goes.
async function giveHonours(written) {
  let bytes = null;
  if (written) {
    try {
      bytes = FS.readFile(honoursPath());
    } catch (error) {
      bytes = null;
    }
  }
  if (await honours.give(bytes)) document.body.dataset.honours = 'stored';
}

// Called at every wait for a key.
function keepHonours() {
  announceLog();
}

function download(bytes, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.click();
}

async function loadHonours(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (!(await honours.load(bytes))) {
    tell('That is not an honours file.');
    return;
  }
  document.body.dataset.honours = 'stored';
  tell('Honours table loaded.');
}

// Shows a message of the page's own over the picture and tells the listener;
// one that does not end the page goes again after a while.
let noticeTimer = null;
function tell(text, lasting = false) {
  const notice = document.getElementById('notice');
  notice.textContent = text;
  clearTimeout(noticeTimer);
  if (!lasting) noticeTimer = setTimeout(() => { notice.textContent = ''; }, 8000);
  announce(text);
}

// ---- Starting the program

window.keglarix = {
  clockMs, gameClockMs, holdSince, setPaused, replayRate, takeInput, pending, showPicture, playTone, wait, addKey,
  keepHonours, takeHonours, giveHonours, screenAtWait, screenShown, picture, speakerNode, transcript, wakeUp,
};

const stdout = [];
const stderr = [];

// The file at the URL; null when the server has none (the program then says
// it cannot read it). One that cannot be fetched at all ends the page.
async function fetchBytes(url) {
  let response;
  try {
    response = await fetch(url, { cache: 'no-store' });
  } catch (error) {
    throw new Error(`${url}: cannot fetch it (${error.message})`);
  }
  if (!response.ok) return null;
  return new Uint8Array(await response.arrayBuffer());
}

function utf8(bytes) {
  return new TextDecoder().decode(new Uint8Array(bytes));
}

// Script mode: the script (and a honours table beside it, if any) in a folder
// of its own, the program headless; its log, dumps and status on the page.
async function scriptArguments() {
  document.body.classList.add('script');
  const url = new URL(scriptUrl, location.href);
  const name = decodeURIComponent(url.pathname.split('/').pop()) || 'script';
  const script = await fetchBytes(url);
  if (script) FS.writeFile(workDir + '/' + name, script);
  const table = await fetchBytes(new URL(honoursName, url)).catch(() => null);
  if (table) FS.writeFile(honoursPath(), table);
  const args = ['--headless', '--script', name, '--log', logPath];
  if (clockParam) args.push('--clock', clockParam);
  return args;
}

async function replayArguments() {
  const text = replayUrl === 'session' ? sessionStorage.getItem('keglarix.replay') : null;
  const bytes = text !== null ? new TextEncoder().encode(text) : await fetchBytes(new URL(replayUrl, location.href));
  if (bytes) FS.writeFile(replayPath, bytes);
  return ['--replay', replayPath, '--log', logPath];
}

async function playArguments() {
  const args = ['--record', replayPath, '--log', logPath];
  if (clockParam) args.push('--clock', clockParam);
  return args;
}

// A room's game takes its clock from the room; its replay is the room's as heard here.
async function roomArguments() {
  return ['--record', replayPath, '--log', logPath];
}

function finish(status) {
  try {
    document.getElementById('log').textContent = utf8(FS.readFile(logPath));
  } catch (error) {
    document.getElementById('log').textContent = '';
  }
  document.getElementById('dump').textContent = utf8(stdout);
  document.getElementById('errors').textContent = utf8(stderr);
  // What went wrong, where the player sees and hears it, as the window shows it.
  const message = utf8(stderr).trim().split('\n').pop();
  if (status !== 0 && message && mode !== 'script') tell(message, true);
  document.body.dataset.status = String(status);
  showEnded();
}

// The page could not start the program: the message as the program's would be.
function failToStart(error) {
  for (const byte of new TextEncoder().encode(`keglarix: ${error.message}\n`)) stderr.push(byte);
  finish(1);
}

// Fullscreen shows the picture's frame alone, or on a touch screen the
// picture and the touch buttons; a button there, or Esc, leaves it.
function toggleFullscreen() {
  const shown = document.getElementById(document.body.classList.contains('touch') ? 'stage' : 'frame');
  if (document.fullscreenElement) document.exitFullscreen();
  else shown.requestFullscreen().then(() => screenCanvas.focus(), () => {});
}

// A tool that takes a file is a button that opens the file input.
function fileButton(buttonId, inputId) {
  document.getElementById(buttonId).onclick = () => document.getElementById(inputId).click();
}

// The world table's view and the sending of replays (world.js), loaded the
// first time either is used.
function withWorld(use) {
  if (typeof world !== 'undefined') return use(world);
  const script = document.createElement('script');
  script.src = 'world.js';
  script.onload = () => use(world);
  script.onerror = () => tell('The world table cannot be had: world.js did not load.');
  document.head.append(script);
}

function setUpTools() {
  document.getElementById('fullscreen').onclick = toggleFullscreen;
  for (const button of document.querySelectorAll('.leave-fullscreen')) button.onclick = toggleFullscreen;
  fileButton('play-replay-button', 'play-replay');
  fileButton('load-honours-button', 'load-honours');
  document.getElementById('save-replay').onclick = () => {
    try {
      download(FS.readFile(replayPath), 'keglarix.replay');
      announce('Saved the replay as keglarix.replay.');
    } catch (error) {
      announce('No replay to save.');
    }
  };
  document.getElementById('play-replay').onchange = async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    sessionStorage.setItem('keglarix.replay', await file.text());
    location.search = '?replay=session';
  };
  document.getElementById('world-button').onclick = () => withWorld((table) => table.show());
  // A replay played here may be sent at once; a game played here, once it has ended.
  const submit = document.getElementById('submit-replay');
  submit.hidden = mode !== 'replay';
  submit.onclick = () => {
    let bytes;
    try {
      bytes = FS.readFile(replayPath);
    } catch (error) {
      tell('No replay to send yet.');
      return;
    }
    withWorld((table) => table.submit(bytes));
  };
  document.getElementById('save-honours').onclick = async () => {
    const bytes = await honours.stored().catch(() => null);
    if (!bytes) {
      tell('No honours table yet.');
      return;
    }
    download(bytes, honoursName);
    announce(`Saved the honours table as ${honoursName}.`);
  };
  document.getElementById('load-honours').onchange = (event) => {
    if (event.target.files[0]) loadHonours(event.target.files[0]);
  };
  // The frame may take its new size after fullscreenchange has fired (or
  // with no resize of the window at all): follow the frame itself.
  new ResizeObserver(layOut).observe(document.getElementById('frame'));
  window.addEventListener('resize', layOut);
  screenCanvas.addEventListener('pointerdown', () => {
    unlockAudio();
    screenCanvas.focus();
  });
}

var Module = {
  noInitialRun: true,
  preRun: [() => {
    FS.init(() => null, (byte) => byte !== null && stdout.push(byte), (byte) => byte !== null && stderr.push(byte));
  }],
  onAbort: () => finish(1),
  onRuntimeInitialized: async () => {
    FS.mkdir(workDir);
    FS.chdir(workDir);
    let args;
    try {
      args = mode === 'script' ? await scriptArguments()
        : mode === 'replay' ? await replayArguments() : mode === 'room' ? await roomArguments() : await playArguments();
    } catch (error) {
      failToStart(error);
      return;
    }
    // A program that never waited has ended when callMain returns; one that
    // sleeps ends when the last of its waits has run on to the end of main.
    const started = performance.now();
    const status = Module.callMain(args);
    document.body.dataset.mainMs = String(performance.now() - started);
    if (typeof Asyncify !== 'undefined' && Asyncify.currData) Asyncify.whenDone().then(finish, () => finish(1));
    else if (document.body.dataset.status === '') finish(status);
  },
};

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${src}: cannot fetch it`));
    document.body.append(script);
  });
}

// Script mode runs the program built without Asyncify: it never waits. A
// page in a room joins it first, then runs the room's program.
async function loadProgram() {
  if (mode === 'room') {
    try {
      await loadScript('together.js');
      await together.join(roomCode);
    } catch (error) {
      failToStart(error);
      return;
    }
  }
  loadScript(mode === 'script' ? 'keglarix-script.js' : mode === 'room' ? 'keglarix-together.js' : 'keglarix.js');
}

// Play together makes a room (together.js, loaded then) and goes there.
function setUpTogether() {
  document.getElementById('play-together').onclick = () => loadScript('together.js').then(() => together.makeRoom(),
    (error) => tell(error.message));
}

setUpTouch();
setUpTools();
setUpSound();
setUpHelp();
setUpControls();
setUpGamepads();
setUpTogether();
layOut();
if (mode !== 'script') screenCanvas.focus({ preventScroll: true });
loadProgram();

// Gamepads through the browser's Gamepad API, as the window maps them: the
// D-pad and the left stick are the arrows, repeating while held; A and Start
// are Enter, B and Back Esc, Y and X the keys Y and N. The page looks at the
// pads only while one is connected, once a frame.
'use strict';

// Buttons of the standard mapping, and the key each presses.
const padButtonKeys = [
  [0, 'Enter'], [9, 'Enter'], [1, 'Escape'], [8, 'Escape'], [3, 'y'], [2, 'n'],
];
const padArrows = [[12, 'ArrowUp'], [13, 'ArrowDown'], [14, 'ArrowLeft'], [15, 'ArrowRight']];
// The stick counts as pushed past half way, and as let go below a third.
const stickPushed = 0.5;
const stickReleased = 1 / 3;

function padKeyOf(name) {
  return name.length === 1 ? { code: 'Key' + name.toUpperCase(), key: name, shiftKey: false }
    : { code: name, key: name, shiftKey: false };
}

const pads = { polling: false, buttons: new Map(), stickArrow: null, held: null, release: null };

function pressed(pad, index) {
  return Boolean(pad.buttons[index] && pad.buttons[index].pressed);
}

// The stick's arrow: the axis pushed furthest, with slack before it lets go.
function stickArrowOf(pad) {
  const [x, y] = [pad.axes[0] || 0, pad.axes[1] || 0];
  const threshold = pads.stickArrow ? stickReleased : stickPushed;
  if (Math.max(Math.abs(x), Math.abs(y)) < threshold) return null;
  if (Math.abs(x) > Math.abs(y)) return x < 0 ? 'ArrowLeft' : 'ArrowRight';
  return y < 0 ? 'ArrowUp' : 'ArrowDown';
}

// The direction held now, the D-pad before the stick: a new one presses at
// once, then repeats while held.
function holdArrow(arrow) {
  if (arrow === pads.held) return;
  if (pads.release) pads.release();
  pads.release = null;
  pads.held = arrow;
  if (arrow) pads.release = holdKey(() => pressGameKey(padKeyOf(arrow)));
}

function readPads() {
  let arrow = null;
  let stick = null;
  for (const pad of navigator.getGamepads()) {
    if (!pad) continue;
    for (const [index, name] of padButtonKeys) {
      const id = `${pad.index}:${index}`;
      const down = pressed(pad, index);
      if (down && !pads.buttons.get(id)) pressGameKey(padKeyOf(name));
      pads.buttons.set(id, down);
    }
    for (const [index, name] of padArrows) if (!arrow && pressed(pad, index)) arrow = name;
    stick = stick || stickArrowOf(pad);
  }
  pads.stickArrow = stick;
  holdArrow(arrow || stick);
}

function pollPads() {
  if (![...navigator.getGamepads()].some(Boolean)) {
    pads.polling = false;
    holdArrow(null);
    return;
  }
  readPads();
  requestAnimationFrame(pollPads);
}

function setUpGamepads() {
  if (!navigator.getGamepads) return;
  window.addEventListener('gamepadconnected', () => {
    if (pads.polling) return;
    pads.polling = true;
    requestAnimationFrame(pollPads);
  });
}

// The touch buttons beside the picture: each presses its key as the
// keyboard would, a held one repeating as a held key does; the names field
// types a line and Enter.
'use strict';

// A held key repeats after this long, then this often (as the window's gamepad).
const repeatDelayMs = 400;
const repeatIntervalMs = 50;

// Presses a key now and again while it is held; the function returned lets it go.
function holdKey(press) {
  press();
  let timer = setTimeout(function again() {
    press();
    timer = setTimeout(again, repeatIntervalMs);
  }, repeatDelayMs);
  return () => clearTimeout(timer);
}

// The keyboard's name of a touch button's key: the arrows, Enter and Esc by
// their place, the letters and digits as typed.
const touchCodes = { Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Enter: 'Enter',
  Esc: 'Escape' };

function touchKeyOf(name) {
  return name in touchCodes ? { code: touchCodes[name], key: touchCodes[name], shiftKey: false }
    : { code: '', key: name, shiftKey: false };
}

// A button pressed with a finger or the mouse repeats while held; one
// pressed from the keyboard (a click without a pointer) presses once.
function setUpTouchButton(button) {
  const key = touchKeyOf(button.dataset.key);
  let release = null;
  const letGo = () => {
    if (release) release();
    release = null;
  };
  button.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    letGo();
    button.setPointerCapture(event.pointerId);
    release = holdKey(() => pressGameKey(key));
  });
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(name, letGo);
  button.addEventListener('contextmenu', (event) => event.preventDefault());
  button.addEventListener('click', (event) => {
    event.preventDefault();
    if (event.detail === 0) pressGameKey(key);
  });
}

function setUpTouch() {
  if (matchMedia('(pointer: coarse)').matches || params.has('touch')) document.body.classList.add('touch');
  for (const button of document.querySelectorAll('#touch [data-key]')) setUpTouchButton(button);
  document.getElementById('names').addEventListener('submit', (event) => {
    event.preventDefault();
    const field = document.getElementById('name');
    for (const ch of field.value) pressGameKey({ code: '', key: ch, shiftKey: false });
    pressGameKey(touchKeyOf('Enter'));
    field.value = '';
  });
}

// The player's sound: on or off and a volume, kept in the browser's storage
// as the window keeps --mute and --volume in its settings; `?mute` keeps the
// sound off for the visit whatever is stored.
'use strict';

const soundKeys = { on: 'keglarix.sound', volume: 'keglarix.volume' };

function storedSetting(name, otherwise) {
  try {
    return localStorage.getItem(name) ?? otherwise;
  } catch (error) {
    return otherwise;
  }
}

function storeSetting(name, value) {
  try {
    localStorage.setItem(name, value);
  } catch (error) {
    // A browser that keeps nothing: the setting holds for this visit.
  }
}

const sound = {
  on: storedSetting(soundKeys.on, 'on') !== 'off',
  volume: Math.min(100, Math.max(0, Number(storedSetting(soundKeys.volume, '100')) || 0)),
  changed: () => {},
};

// The speaker's loudness, 0 (silent) to 1.
function soundGain() {
  return params.has('mute') || !sound.on ? 0 : sound.volume / 100;
}

function showSound() {
  const button = document.getElementById('sound');
  button.setAttribute('aria-pressed', String(sound.on && !params.has('mute')));
  document.getElementById('volume').value = String(sound.volume);
  sound.changed();
}

function setUpSound() {
  const button = document.getElementById('sound');
  const volume = document.getElementById('volume');
  if (params.has('mute')) button.disabled = volume.disabled = true;
  button.addEventListener('click', () => {
    sound.on = !sound.on;
    storeSetting(soundKeys.on, sound.on ? 'on' : 'off');
    showSound();
    announce(sound.on ? 'Sound on.' : 'Sound off.');
  });
  volume.addEventListener('input', () => {
    sound.volume = Number(volume.value);
    storeSetting(soundKeys.volume, String(sound.volume));
    showSound();
  });
  showSound();
}

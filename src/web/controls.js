// The player's hold on the game and on a replay: Pause (the button or the
// Pause key) holds the game's clock as a hidden page does, so the game cannot
// tell; a replay has its own pause, its speed (1x, 2x, 4x: its clock runs
// that much faster than real time) and Stop, back to play; and once the
// program has ended, Play again starts a new run, the honours table kept.
'use strict';

function showPaused() {
  const paused = gamePaused();
  for (const id of ['pause', 'replay-pause']) document.getElementById(id).setAttribute('aria-pressed', String(paused));
  document.body.classList.toggle('paused', paused);
}

function pauseGame(paused) {
  if (paused === gamePaused() || document.body.dataset.status !== '') return;
  setPaused(paused);
  showPaused();
  announce(paused ? 'Paused.' : 'Going on.');
}

function chooseReplayRate(rate) {
  setReplayRate(rate);
  for (const button of document.querySelectorAll('#replay-tools .speed')) {
    button.setAttribute('aria-pressed', String(Number(button.dataset.rate) === rate));
  }
  announce(`Replay at ${rate}x.`);
}

// The page for play again: a replay's page without the replay.
function playPage() {
  const search = new URLSearchParams(location.search);
  search.delete('replay');
  const query = search.toString();
  return location.pathname + (query ? '?' + query.replace(/=(&|$)/g, '$1') : '');
}

// (The game stored its table before it ended.)
function playAgain() {
  if (mode === 'play') location.reload();
  else location.assign(playPage());
}

// The program has ended: say so, and offer Play again.
function showEnded() {
  if (mode === 'script') return;
  document.getElementById('replay-tools').hidden = true;
  const text = mode === 'replay' ? 'The replay has ended.' : 'The game has ended.';
  document.getElementById('ended-text').textContent = text;
  document.getElementById('ended').hidden = false;
  announce(text + ' Play again starts a new game.');
  document.getElementById('play-again').focus();
}

function setUpControls() {
  document.getElementById('pause').addEventListener('click', () => pauseGame(!gamePaused()));
  document.getElementById('replay-pause').addEventListener('click', () => pauseGame(!gamePaused()));
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Pause' || mode === 'script') return;
    event.preventDefault();
    pauseGame(!gamePaused());
  });
  for (const button of document.querySelectorAll('#replay-tools .speed')) {
    button.addEventListener('click', () => chooseReplayRate(Number(button.dataset.rate)));
  }
  document.getElementById('replay-stop').addEventListener('click', () => location.assign(playPage()));
  document.getElementById('play-again').addEventListener('click', playAgain);
  if (mode === 'replay') {
    document.getElementById('replay-tools').hidden = false;
    document.getElementById('pause').hidden = true;
    announce('Playing a replay: the game as it was recorded. Stop goes back to play.');
  }
}

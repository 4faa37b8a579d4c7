// The Keys dialog: the game's keys and the page's, opened by the Keys button
// or by ? and F1 outside the picture (in the picture they are the game's),
// closed by Esc or its button; the Esc that closes it never reaches the game.
'use strict';

function openHelp() {
  const dialog = document.getElementById('help');
  if (!dialog.open) dialog.showModal();
}

function setUpHelp() {
  const dialog = document.getElementById('help');
  let before = null;
  document.getElementById('help-button').addEventListener('click', () => {
    before = document.activeElement;
    openHelp();
  });
  document.addEventListener('keydown', (event) => {
    if (dialog.open || event.ctrlKey || event.metaKey || event.altKey) return;
    if (event.target.closest('#frame, input') || (event.key !== '?' && event.code !== 'F1')) return;
    event.preventDefault();
    before = document.activeElement;
    openHelp();
  });
  // Back where the player was: the picture takes the game's keys again.
  dialog.addEventListener('close', () => {
    if (before && before.isConnected) before.focus();
    before = null;
  });
}

// The site as an installed, offline game: a service worker (sw.js) keeps a
// copy of every file the page loads, fetching each anew while the network is
// there, so the game starts with no network after the first visit and a new
// version of the site is taken at the next one. The game starts without
// waiting for the worker: it is registered once the title is on the screen,
// and keeps what the page loaded before it, the program included.
'use strict';

function keepOffline() {
  if (!('serviceWorker' in navigator) || (mode !== 'play' && mode !== 'replay') || !isSecureContext) return;
  navigator.serviceWorker.register('sw.js').catch(() => {});
}

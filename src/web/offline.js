// The site as an installed, offline game: a service worker (sw.js) keeps a
// copy of every file the page loads, fetching each anew while the network is
// there, so the game starts with no network after the first visit and a new
// version of the site is taken at the next one. The program loads once the
// worker looks after the page, so that its files are kept from the first
// visit on; a browser without workers loads it at once.
'use strict';

function offlineReady() {
  if (!('serviceWorker' in navigator) || mode === 'script' || !isSecureContext) return Promise.resolve();
  const controlled = new Promise((resolve) => {
    if (navigator.serviceWorker.controller) resolve();
    navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
  });
  const registered = navigator.serviceWorker.register('sw.js').then(() => controlled, () => {});
  // A worker that never takes the page over must not keep the game from starting.
  return Promise.race([registered, new Promise((resolve) => setTimeout(resolve, 2000))]);
}

// The site's service worker: every file of the site the page fetches is
// fetched from the network while there is one and kept; with no network the
// kept copy answers. The page, its scripts and the play program, loaded
// before this worker looked after the page, are kept when it installs: on
// the first install from the browser's cache (where the server lets it keep
// what the page has just loaded), so that a first visit fetches them once.
'use strict';

const siteCache = 'keglarix-site';
const pageFiles = ['./', 'index.html', 'page.css', 'page.js', 'honours.js', 'announcer.js', 'touch.js', 'gamepad.js', 'sound.js',
  'help.js', 'controls.js', 'offline.js', 'manifest.json', 'icon.svg', 'speaker.js', 'speaker.wasm', 'keglarix.js',
  'keglarix.wasm'];

self.addEventListener('install', (event) => {
  const cacheMode = self.registration.active ? 'default' : 'force-cache';
  const requests = pageFiles.map((file) => new Request(file, { cache: cacheMode }));
  event.waitUntil(caches.open(siteCache).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The network's answer, kept; the kept one when the network fails. A page
// with a query (?replay=..., ?clock=...) is kept as the page without it.
async function fromNetwork(event) {
  const request = event.request;
  const url = new URL(request.url);
  const key = request.mode === 'navigate' ? url.origin + url.pathname : request;
  const cache = await caches.open(siteCache);
  try {
    const response = await fetch(request);
    if (response.ok && response.type === 'basic') event.waitUntil(cache.put(key, response.clone()));
    return response;
  } catch (error) {
    const kept = await cache.match(key);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  // A room's answers are the server's of the moment, never kept.
  if (event.request.method !== 'GET' || url.origin !== location.origin || url.pathname.startsWith('/rooms/')) return;
  event.respondWith(fromNetwork(event));
});

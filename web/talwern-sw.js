// The page's service worker: it keeps a copy of the page's files, so that
// the page starts without the network once it has been loaded. A request
// for one of them goes to the network first, which keeps the page as new as
// its server and its program and script of the same build; only when the
// network fails does the kept copy serve. Nothing else passes through here.
'use strict';

const kept = 'talwern-page';
const pageFiles = ['./', 'index.html', 'talwern-page.js', 'page/state.js', 'page/program.js', 'page/screen.js',
                   'page/mirror.js', 'page/keys.js', 'page/tones.js', 'page/link.js', 'page/pointing.js',
                   'page/tools.js', 'page/calls.js', 'talwern-page.css', 'talwern.js', 'talwern.wasm',
                   'talwern.webmanifest', 'talwern-icon.svg', 'talwern-icon-192.png', 'talwern-orbits-worker.js',
                   'talwern-orbits.js', 'talwern-orbits.wasm'];
const pageUrls = new Set(pageFiles.map(file => new URL(file, self.registration.scope).href));

self.addEventListener('install', event => {
  event.waitUntil(caches.open(kept).then(cache => cache.addAll(pageFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

// Every response of the page's files comes from here.
async function pageFile(request) {
  const cache = await caches.open(kept);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const copy = await cache.match(request);
    if (copy) return copy;
    throw error;
  }
}

self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  url.search = '';
  if (event.request.method === 'GET' && pageUrls.has(url.href)) event.respondWith(pageFile(event.request));
});

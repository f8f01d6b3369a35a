// The page's service worker: it keeps the files of the build the page last
// loaded from its server, so that the page starts without the network. The
// files of one build go together: a page, its program and its helpers of
// two builds do not work with each other. Each build is a cache of its own,
// named after the build (talwern-build.json, which the build writes, names
// it and lists each file with its SHA-256), filled whole and checked
// before it is used, and replaced whole.
//
// As the page is opened the build list is asked of the server. A build not
// kept yet is fetched whole, each file checked against its digest; only
// then does it serve the page. Where the network fails, or a file does not
// match (a server that is being updated), the page gets the build kept
// last, or the network as it is where none is kept: never some files of
// one build and some of another. The page's own address is the same page
// whatever its query (`?helpers=0`) or fragment (`#keys=`), and is kept
// once. What is not a file of the build goes to the network as it is.
'use strict';

const scope = self.registration.scope;
const buildList = new URL('talwern-build.json', scope).href;
const prefix = 'talwern-build-';
// Which build the page last loaded from its server, kept for the next
// start.
const chosen = 'talwern-chosen';
const chosenKey = new URL('talwern-chosen-build', scope).href;

// The address a file is kept under: without its query and fragment, and
// the page's folder as its index.html.
function keptAddress(address) {
  const url = new URL(address);
  url.search = '';
  url.hash = '';
  if (url.href === scope) return new URL('index.html', scope).href;
  return url.href;
}

async function hex(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
}

// The build the server has, as its list says; null without the network.
async function serversBuild() {
  try {
    const response = await fetch(buildList, {cache: 'no-store'});
    if (!response.ok) return null;
    const list = await response.json();
    return typeof list.build === 'string' && typeof list.files === 'object' ? list : null;
  } catch (error) {
    return null;
  }
}

// The build kept whole: fetched file by file and checked, then put in its
// cache, its list last, which marks it whole. False when a file could not
// be had or is not the build's.
async function keep(list) {
  const name = prefix + list.build;
  const cache = await caches.open(name);
  if (await cache.match(buildList)) return true;
  try {
    const files = await Promise.all(Object.entries(list.files).map(async ([file, digest]) => {
      const address = new URL(file, scope).href;
      const response = await fetch(address, {cache: 'no-cache'});
      if (!response.ok) throw new Error(`${file}: ${response.status}`);
      const body = await response.arrayBuffer();
      if (await hex(body) !== digest) throw new Error(`${file} is not of build ${list.build}`);
      return {address, response: new Response(body, {headers: response.headers})};
    }));
    for (const {address, response} of files) await cache.put(address, response);
    await cache.put(buildList, new Response(JSON.stringify(list), {headers: {'Content-Type': 'application/json'}}));
    return true;
  } catch (error) {
    await caches.delete(name);
    return false;
  }
}

async function chosenBuild() {
  const record = await (await caches.open(chosen)).match(chosenKey);
  return record ? record.text() : null;
}

// The build the page loads from now on; the one before it stays for pages
// still open with it, older ones go.
async function choose(build) {
  const before = await chosenBuild();
  if (before === build) return;
  await (await caches.open(chosen)).put(chosenKey, new Response(build));
  const keptNames = new Set([prefix + build, chosen]);
  if (before !== null) keptNames.add(prefix + before);
  for (const name of await caches.keys())
    if (!keptNames.has(name)) await caches.delete(name);
}

// The build a page gets as it is opened: the server's, once kept whole,
// else the one chosen last.
async function buildForOpening() {
  const list = await serversBuild();
  if (list !== null && await keep(list)) {
    await choose(list.build);
    return list.build;
  }
  return chosenBuild();
}

// The builds of the pages open, by their client's id.
const clientBuilds = new Map();

async function respond(event) {
  const request = event.request;
  const navigating = request.mode === 'navigate';
  const build = navigating ? await buildForOpening()
                           : clientBuilds.get(event.clientId) || await chosenBuild();
  if (build !== null) {
    const cache = await caches.open(prefix + build);
    const kept = await cache.match(keptAddress(request.url));
    if (kept) {
      if (navigating && event.resultingClientId) clientBuilds.set(event.resultingClientId, build);
      return kept;
    }
  }
  return fetch(request);
}

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    await buildForOpening();
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', event => event.waitUntil(self.clients.claim()));

// Every request for a file under the page's folder comes here, but for its
// build list, which is always the server's own.
self.addEventListener('fetch', event => {
  if (event.request.method !== 'GET') return;
  const address = keptAddress(event.request.url);
  if (!address.startsWith(scope) || address === buildList) return;
  event.respondWith(respond(event));
});

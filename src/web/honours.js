// The page's honours table: the 240-byte file, kept in the browser's storage
// (IndexedDB) and shared by every tab of the page. Each use of it by a game
// holds a Web Lock from reading it afresh to storing what the game made of
// it, as the desktop program holds a lock on its file, so that two tabs never
// undo each other's scores.
'use strict';

const honours = (() => {
  const storeName = 'keglarix.scr';
  const lockName = 'keglarix-honours';

  function openStore() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('keglarix', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('files');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  // The stored table, or null when there is none.
  async function stored() {
    const db = await openStore();
    return new Promise((resolve) => {
      const request = db.transaction('files').objectStore('files').get(storeName);
      request.onsuccess = () => resolve(request.result ? new Uint8Array(request.result) : null);
      request.onerror = () => resolve(null);
    });
  }

  // Stores the table; false when the browser refused it.
  async function store(bytes) {
    const db = await openStore();
    return new Promise((resolve) => {
      const transaction = db.transaction('files', 'readwrite');
      transaction.objectStore('files').put(bytes, storeName);
      transaction.oncomplete = () => resolve(true);
      transaction.onerror = () => resolve(false);
    });
  }

  // Runs the step holding the table's lock (unlocked where the browser has no
  // Web Locks), and gives what it gave.
  function locked(step) {
    if (!navigator.locks) return step();
    return navigator.locks.request(lockName, step);
  }

  // Takes the lock and gives the stored table; `release` lets go of it.
  let release = null;
  function take() {
    return new Promise((resolve) => {
      locked(() => new Promise((done) => {
        release = done;
        resolve(stored().catch(() => null));
      }));
    });
  }

  // Stores the table if there is one to store, then lets go of the lock.
  async function give(bytes) {
    try {
      return bytes ? await store(bytes) : false;
    } finally {
      const done = release;
      release = null;
      if (done) done();
    }
  }

  // Whether the bytes are a table as the game writes one: 1 to 15 records of
  // 16 bytes, each a name of 12 characters (no control characters) and a
  // score text of 4: a blank, a whole score from 0 to 300 in digits and blanks
  // after it, or 4 blanks.
  function isTable(bytes) {
    if (bytes.length === 0 || bytes.length > 240 || bytes.length % 16 !== 0) return false;
    for (let at = 0; at < bytes.length; at += 16) {
      if (bytes.subarray(at, at + 12).some((byte) => byte < 32 || byte === 127)) return false;
      const score = String.fromCharCode(...bytes.subarray(at + 12, at + 16));
      const match = /^ (0|[1-9][0-9]{0,2}) *$/.exec(score);
      if (score !== '    ' && !(match && Number(match[1]) <= 300)) return false;
    }
    return true;
  }

  // Puts a table loaded by the player in the storage, under the lock; false
  // when the bytes are no table, which leaves the stored one as it is.
  async function load(bytes) {
    if (!isTable(bytes)) return false;
    return locked(() => store(bytes));
  }

  return { stored, take, give, isTable, load };
})();

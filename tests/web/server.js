// A static file server for the tests and the benchmark: the site at /, and
// folders of the test's own at the prefixes it names. Nothing else is served.
'use strict';
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json',
  '.svg': 'image/svg+xml',
};

// Serves `roots` ({'/': dir, '/files/': dir, ...}) on a free port of localhost;
// resolves to { url, close, bytesSent, reset, goOffline } (the bytes of bodies
// sent since the start or the last reset; goOffline(true) drops every request
// unanswered, as a lost network would).
function serve(roots) {
  const prefixes = Object.keys(roots).sort((a, b) => b.length - a.length);
  let bytesSent = 0;
  let offline = false;
  const server = http.createServer((request, response) => {
    if (offline) {
      request.socket.destroy();
      return;
    }
    const urlPath = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const prefix = prefixes.find((p) => urlPath.startsWith(p));
    const root = prefix && path.resolve(roots[prefix]);
    let file = root && path.resolve(root, '.' + path.sep + urlPath.slice(prefix.length));
    if (file && fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!file || !file.startsWith(root) || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const body = fs.readFileSync(file);
    bytesSent += body.length;
    // Kept by the browser and asked for again at every use, as keglarix-server serves its site.
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
    });
    response.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}`,
        close: () => new Promise((done) => server.close(done)),
        bytesSent: () => bytesSent,
        reset: () => { bytesSent = 0; },
        goOffline: (value) => { offline = value; },
      });
    });
  });
}

module.exports = { serve };

// A static file server for build-web/ on 127.0.0.1, compressing what the browser accepts,
// as a web host would. Counts the bytes it sends so a test can report what a visit costs.
//   node serve.js DIR [PORT]   (PORT 0 or none: any free port; prints the address)
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.css': 'text/css',
};

function serve(root, port = 0) {
  root = path.resolve(root);
  const packed = new Map();  // file -> { mtime, gzip }
  const stats = { requests: 0, bytes: 0, byFile: {} };
  const server = http.createServer((req, res) => {
    stats.requests++;
    let rel = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    if (rel.endsWith('/')) rel += 'index.html';
    const file = path.join(root, path.normalize(rel));
    if (!file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) { res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found'); return; }
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-cache' };
      let body = fs.readFileSync(file);
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '') && type !== 'image/png') {
        let p = packed.get(file);
        if (!p || p.mtime !== st.mtimeMs) {
          p = { mtime: st.mtimeMs, gzip: zlib.gzipSync(body, { level: 9 }) };
          packed.set(file, p);
        }
        body = p.gzip;
        headers['Content-Encoding'] = 'gzip';
      }
      headers['Content-Length'] = body.length;
      stats.bytes += body.length;
      stats.byFile[rel] = (stats.byFile[rel] || 0) + body.length;
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, stats, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

module.exports = { serve };

if (require.main === module) {
  serve(process.argv[2] || '.', Number(process.argv[3] || 0)).then(({ url }) => console.log(url));
}

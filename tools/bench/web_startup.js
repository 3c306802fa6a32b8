// Figures for the web build: the compressed size of every file a first visit fetches, and
// the time from navigation to the first painted frame, for the game and for the bare SDL2
// page, each in a fresh browser profile (nothing cached), as medians and p99 over RUNS.
//   node web_startup.js BUILD_WEB_DIR RUNS
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('../../tests/web/serve.js');

const dir = path.resolve(process.argv[2] || 'build-web');
const runs = Number(process.argv[3] || 15);
const ARGS = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  '--disable-quic', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];
if (process.getuid && process.getuid() === 0) ARGS.push('--no-sandbox');

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
}

async function firstFrame(url) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-bench-'));
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile, args: ARGS });
  try {
    const [page] = await browser.pages();
    await page.setViewport({ width: 412, height: 915, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true });
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.Module && Module.firstFrameAt, { timeout: 30000 });
    return await page.evaluate(() => Module.firstFrameAt);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

(async () => {
  const visit = ['index.html', 'velmora.js', 'velmora.wasm', 'velmora.data', 'manifest.webmanifest', 'sw.js',
    'icons/velmora.svg', 'icons/velmora-192.png', 'icons/velmora-512.png'];
  let raw = 0, packed = 0;
  console.log('file                       bytes   gzip -9');
  for (const f of visit) {
    const b = fs.readFileSync(path.join(dir, f));
    const z = f.endsWith('.png') ? b.length : zlib.gzipSync(b, { level: 9 }).length;
    raw += b.length; packed += z;
    console.log(`${f.padEnd(24)} ${String(b.length).padStart(9)} ${String(z).padStart(9)}`);
  }
  console.log(`${'total'.padEnd(24)} ${String(raw).padStart(9)} ${String(packed).padStart(9)}  (${(packed / 1048576).toFixed(2)} MB compressed)`);
  const bare = ['bare/index.html', 'bare/bare.js', 'bare/bare.wasm'].reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(dir, f)), { level: 9 }).length, 0);
  console.log(`bare SDL2 page: ${bare} bytes compressed`);

  const host = await serve(dir);
  const times = { game: [], bare: [] };
  for (let i = 0; i < runs; i++) {
    times.game.push(await firstFrame(host.url));
    times.bare.push(await firstFrame(host.url + 'bare/'));
  }
  host.server.close();
  const med = {};
  for (const k of ['game', 'bare']) {
    const s = times[k].slice().sort((a, b) => a - b);
    med[k] = quantile(s, 0.5);
    console.log(`first frame ${k}: median ${med[k].toFixed(0)} ms, p99 ${quantile(s, 0.99).toFixed(0)} ms, ` +
      `min ${s[0].toFixed(0)} ms over ${runs} fresh visits`);
  }
  console.log(`ratio game / bare (medians): ${(med.game / med.bare).toFixed(2)}`);
})().catch((e) => { console.error(e); process.exit(1); });

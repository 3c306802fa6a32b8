// What the browser tests share: the phone they pretend to be, Chromium's flags, and reading
// the 1080 x 1920 layout out of the page's canvas and its screenshots.
'use strict';
const fs = require('fs');
const path = require('path');
const { decode } = require('./png.js');

// A phone held upright: 412 x 915 CSS pixels at 2.6 device pixels each, with a touch screen.
const PHONE = { width: 412, height: 915, deviceScaleFactor: 2.6, isMobile: true, hasTouch: true };

function chromiumArgs() {
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
    '--autoplay-policy=user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses its sandbox as root
  return args;
}

// The 1080 x 1920 layout sits letterboxed in the canvas, which fills the page.
async function layoutOf(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { w: c.clientWidth, h: c.clientHeight, dpr: devicePixelRatio, cw: c.width, ch: c.height };
  });
}
function toCss(L, x, y) {
  const k = Math.min(L.w / 1080, L.h / 1920);
  return [(L.w - 1080 * k) / 2 + x * k, (L.h - 1920 * k) / 2 + y * k];
}
// Mean colour of a layout region (top-left x, y, width, height) in a decoded screenshot.
function mean(L, s, x, y, w, h) {
  const [cx, cy] = toCss(L, x, y), [cx1, cy1] = toCss(L, x + w, y + h);
  const x0 = Math.floor(cx * L.dpr), y0 = Math.floor(cy * L.dpr);
  const x1 = Math.max(x0 + 1, Math.floor(cx1 * L.dpr)), y1 = Math.max(y0 + 1, Math.floor(cy1 * L.dpr));
  let r = 0, g = 0, b = 0, n = 0;
  for (let yy = y0; yy < y1 && yy < s.height; yy++) {
    for (let xx = x0; xx < x1 && xx < s.width; xx++) {
      const o = (yy * s.width + xx) * 4;
      r += s.px[o]; g += s.px[o + 1]; b += s.px[o + 2]; n++;
    }
  }
  return n ? [r / n, g / n, b / n] : [0, 0, 0];
}
const near = (c, rgb, tol) => c.every((v, i) => Math.abs(v - rgb[i]) < tol);
const AMBER = [255, 179, 26], GREEN = [51, 184, 97], RED = [230, 66, 77];

// What a test does with its page: screenshots (the last one kept for a failure message),
// waiting for a screen by its colours, taps and clicks at layout points, and screens kept
// in `shotDir` when one is given. `fail(what)` ends the test; `since()` says how long it ran.
function pageKit({ fail, since, shotDir }) {
  const kit = { last: null };
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  kit.shot = async (page) => {
    const png = await page.screenshot({ type: 'png' });
    kit.last = { png, ...decode(png) };
    return kit.last;
  };
  // Waits until `check(layout, shot)` holds; `never` names a screen that fails the wait at once.
  kit.waitFor = async (page, what, seconds, check, never) => {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const L = await layoutOf(page);
      const s = await kit.shot(page);
      if (never && never(L, s)) return fail(`${what}: a screen that must not come came`);
      if (check(L, s)) {
        console.log(`ok: ${what} (${since()})`);
        return s;
      }
      if (Date.now() > until) return fail(`no ${what} within ${seconds} s`);
      await sleep(250);
    }
  };
  kit.region = (x, y, w, h, rgb, tol = 40) => (L, s) => near(mean(L, s, x, y, w, h), rgb, tol);
  kit.tap = async (page, x, y) => {
    const [cx, cy] = toCss(await layoutOf(page), x, y);
    await page.touchscreen.tap(cx, cy);
  };
  kit.click = async (page, x, y) => {
    const [cx, cy] = toCss(await layoutOf(page), x, y);
    await page.mouse.click(cx, cy);
  };
  kit.keep = async (page, name) => {
    if (!shotDir) return;
    fs.mkdirSync(shotDir, { recursive: true });
    await page.screenshot({ path: path.join(shotDir, name + '.png') });
  };
  // A page of the phone's size whose errors and the game's own messages reach the log.
  kit.preparePage = async (page) => {
    await page.setViewport(PHONE);
    page.on('pageerror', (e) => console.log('page error:', e.message));
    page.on('console', (m) => { if (m.type() === 'error' || /velmora/.test(m.text())) console.log('page:', m.text()); });
    return page;
  };
  // Opens the page and waits for the game's first painted frame; resolves to its time after
  // navigation started, in ms.
  kit.open = async (page, url) => {
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => window.Module && Module.firstFrameAt, { timeout: 30000 })
      .catch(() => fail('the game drew no frame within 30 s'));
    return page.evaluate(() => Module.firstFrameAt);
  };
  // Waits until every saved-data copy the game asked for has reached the browser's storage.
  kit.settled = async (page) => {
    await page.waitForFunction(() => {
      const n = Module.velmoraPersisted;
      return new Promise((r) => setTimeout(() => r(Module.velmoraPersisted === n && n > 0), 400));
    }, { timeout: 10000 }).catch(() => fail('the saved data never reached the browser storage'));
  };
  // The last screen, kept under `name` for whoever looks into a failure.
  kit.keepLast = (name) => {
    if (!kit.last || !shotDir) return;
    fs.mkdirSync(shotDir, { recursive: true });
    fs.writeFileSync(path.join(shotDir, name), kit.last.png);
    console.log(`the last screen is in ${path.join(shotDir, name)}`);
  };
  return kit;
}

module.exports = { PHONE, chromiumArgs, layoutOf, toCss, mean, near, AMBER, GREEN, RED, pageKit };

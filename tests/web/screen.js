// What the browser tests share: the phone they pretend to be, Chromium's flags, and reading
// the 1080 x 1920 layout out of the page's canvas and its screenshots.
'use strict';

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

module.exports = { PHONE, chromiumArgs, layoutOf, toCss, mean, near, AMBER, GREEN, RED };

// The web build in the system's Chromium, headless, on a phone-sized screen: from the splash
// through the guest entry to a Ludo match against the computer, the die tapped until a token
// leaves its yard, the match left through its exit dialog; the back gesture; music switched
// off and still off after a reload and after a browser restart; a damaged saved file kept
// aside; and, after that one visit, the page started again with the network off.
// Screens are taken with the browser's own screenshots and checked at chosen pixels.
//
//   node browser_test.js BUILD_WEB_DIR [--shots DIR]
// Prints figures (first frame, bytes sent) and "PASS"; exits non-zero on the first failure.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');
const { chromiumArgs, layoutOf, mean, near, AMBER, GREEN, RED, pageKit } = require('./screen.js');

const dir = path.resolve(process.argv[2] || 'build-web');
const shotsAt = process.argv.indexOf('--shots');
const shotDir = shotsAt > 0 ? path.resolve(process.argv[shotsAt + 1]) : null;
const CHROMIUM = process.env.VELMORA_CHROMIUM || '/usr/bin/chromium';
const started = Date.now();
const since = () => ((Date.now() - started) / 1000).toFixed(1) + ' s';

let browser = null, host = null, profile = null;
async function finish(code) {
  if (browser) await browser.close().catch(() => {});
  if (host) host.server.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  process.exit(code);
}
// Bounded: a hung page fails the test instead of holding up the run.
setTimeout(() => { console.log('FAIL: the browser test took longer than 300 s'); finish(1); }, 300000).unref();

function fail(what) {
  console.log(`FAIL: ${what} (${since()})`);
  kit.keepLast('failed.png');
  return finish(1);
}
const kit = pageKit({ fail, since, shotDir });
const { shot, waitFor, region, tap, click, keep, open, settled } = kit;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, userDataDir: profile, args: chromiumArgs() });
  return kit.preparePage((await browser.pages())[0]);
}

// From the onboarding screen in as a guest: "PLAY AS GUEST", and "CONTINUE" on the guest
// panel when it asks, to the start menu.
async function enterAsGuest(page, when) {
  await waitFor(page, `onboarding screen ${when}`, 15, region(850, 1470, 40, 30, AMBER));
  await tap(page, 540, 1488);
  const s = await waitFor(page, `guest panel or start menu ${when}`, 8,
    (L, s2) => near(mean(L, s2, 260, 1335, 60, 30), AMBER, 40) || near(mean(L, s2, 750, 985, 70, 30), AMBER, 40));
  if (near(mean(await layoutOf(page), s, 260, 1335, 60, 30), AMBER, 40)) await tap(page, 540, 1355);
  await waitFor(page, `start menu ${when}`, 8, region(750, 985, 70, 30, AMBER));
}

(async () => {
  if (!fs.existsSync(path.join(dir, 'velmora.wasm'))) return fail(`no web build in ${dir}: run tools/build-web.sh`);
  if (!fs.existsSync(CHROMIUM)) return fail(`no Chromium at ${CHROMIUM}; tools/install-deps.sh installs it`);
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  host = await serve(dir);
  let page = await launch();

  // With the network reported up, the house banner shows at the foot of the screen.
  let firstFrame = await open(page, host.url);
  console.log(`first frame ${firstFrame.toFixed(0)} ms after navigation (first visit)`);
  const L = await layoutOf(page);
  if (Math.abs(L.cw - L.w * L.dpr) > 1 || Math.abs(L.ch - L.h * L.dpr) > 1)
    return fail(`the canvas has ${L.cw} x ${L.ch} pixels for ${L.w} x ${L.h} CSS pixels at ${L.dpr}: not sharp`);
  await waitFor(page, 'onboarding screen', 15, region(850, 1470, 40, 30, AMBER));
  await sleep(1500);  // the banner comes up a moment after the screen
  const strip = async () => {
    const L3 = await layoutOf(page), s = await shot(page), cells = [];
    for (let i = 0; i < 8; i++) cells.push(mean(L3, s, 120 + i * 105, 1800, 105, 90).reduce((a, b) => a + b));
    return cells;
  };
  const withNetwork = await strip();
  await keep(page, 'onboarding');

  // The rest of the way runs with the browser saying it is offline, so no advert covers it;
  // the next load reads navigator.onLine afresh, and the banner is gone.
  await page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'onLine', { get: () => false }));
  await page.reload({ waitUntil: 'domcontentloaded' });
  await page.waitForFunction(() => window.Module && Module.firstFrameAt, { timeout: 30000 });

  // Splash, then onboarding: "PLAY AS GUEST", then the guest panel's "CONTINUE" (touch).
  await waitFor(page, 'onboarding screen offline', 15, region(850, 1470, 40, 30, AMBER));
  await sleep(1500);
  const withoutNetwork = await strip();
  if (withNetwork.every((v, i) => Math.abs(v - withoutNetwork[i]) < 30))
    return fail('the foot of the screen is the same with and without the network: no banner, or a banner offline');
  console.log('ok: the banner shows while the browser is online and not while it is offline');
  await enterAsGuest(page, 'without the network');
  await keep(page, 'start-menu');

  // The browser's back gesture goes to the game as its back key and never leaves the page:
  // the same document keeps running, the start menu stays, and the gesture can come again.
  await page.evaluate(() => { window.velmoraStillHere = true; });
  for (let i = 0; i < 2; i++) {
    await page.evaluate(() => history.back());
    await sleep(500);
  }
  if (!(await page.evaluate(() => window.velmoraStillHere === true && history.state && history.state.velmora === 1)))
    return fail('the back gesture left the game');
  await waitFor(page, 'start menu after two back gestures', 5, region(750, 985, 70, 30, AMBER));

  // PLAY, "Vs Computer", "2 Players", the colour panel's PLAY (the same points as the window test).
  await tap(page, 540, 920);
  await waitFor(page, 'main menu', 8, region(800, 895, 50, 30, AMBER));
  await tap(page, 540, 910);
  await waitFor(page, 'player count', 5, region(700, 835, 60, 30, AMBER));
  await tap(page, 540, 850);
  await waitFor(page, 'colour panel', 5, region(700, 1405, 60, 30, GREEN));  // its PLAY, under the computer's level
  await tap(page, 540, 1420);

  // The match: seat 0 plays red at the bottom left; its four tokens wait in its yard. A token
  // on a yard spot darkens it; an empty spot is light.
  await waitFor(page, 'Ludo board', 10, region(60, 1100, 40, 40, [246, 100, 91]));
  await keep(page, 'match');
  const SPOTS = [[135, 1140], [277, 1140], [135, 1282], [277, 1282]];
  const spots = (L2, s) => SPOTS.map(([x, y]) => mean(L2, s, x, y, 60, 60).reduce((a, b) => a + b));
  let L2 = await layoutOf(page);
  const before = spots(L2, await shot(page));
  if (before.some((v) => v > 440)) return fail(`a yard spot is empty before the first roll (${before.map(Math.round)})`);
  let left = false;
  for (const until = Date.now() + 90000; Date.now() < until && !left;) {
    await tap(page, 105, 1602);  // seat 0's die; taps while the computer plays are not taken
    await sleep(1200);
    L2 = await layoutOf(page);
    const now = spots(L2, await shot(page));
    if (now.some((v) => v > 440)) {
      left = true;
      console.log(`ok: a token left its yard (${since()}; spots ${now.map(Math.round)})`);
    }
  }
  if (!left) return fail('no token of seat 0 left its yard in 90 s of tapping the die');
  await keep(page, 'match-token-out');

  // Out through the match's exit dialog (red "YES", green "NO"), with the mouse this time.
  await click(page, 87, 90);
  await waitFor(page, 'exit dialog of the match', 5, region(220, 1110, 40, 30, RED, 30));
  await click(page, 350, 1128);
  for (const until = Date.now() + 10000; ;) {
    const L3 = await layoutOf(page), s = await shot(page);
    if (near(mean(L3, s, 750, 985, 70, 30), AMBER, 40)) break;
    if (Date.now() > until) return fail('the start menu did not come back after leaving the match');
    // A match left early may show its result first; its button leads on to the start menu.
    if (near(mean(L3, s, 350, 1315, 40, 25), [107, 77, 219], 30)) await click(page, 540, 1328);
    await sleep(300);
  }
  console.log(`ok: back in the start menu (${since()})`);

  // Settings: the music switch at the right of its row. Its picture is read before and after.
  const MUSIC = [750, 660, 120, 120];
  const settings = async (what) => {
    await tap(page, 980, 130);
    return waitFor(page, what, 5, region(200, 1460, 80, 30, [250, 247, 254], 25));  // the panel's white foot
  };
  // The picture as a 6 x 6 grid of brightness: the slash of "off" changes several cells.
  const picture = async () => {
    const L3 = await layoutOf(page), s = await shot(page);
    const [x, y, w, h] = MUSIC, cells = [];
    for (let j = 0; j < 6; j++)
      for (let i = 0; i < 6; i++) cells.push(mean(L3, s, x + i * w / 6, y + j * h / 6, w / 6, h / 6).reduce((a, b) => a + b));
    return cells;
  };
  const alike = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 30);
  await settings('settings panel');
  await sleep(300);
  const on = await picture();
  await tap(page, 810, 720);
  await sleep(600);
  const off = await picture();
  if (alike(on, off)) return fail(`the music switch did not change its picture (${on.map(Math.round)})`);
  await keep(page, 'settings-music-off');
  await settled(page);

  // A reload finds the music still off, and goes straight to the start menu for the guest.
  firstFrame = await open(page, host.url);
  console.log(`first frame ${firstFrame.toFixed(0)} ms after navigation (reload)`);
  await enterAsGuest(page, 'after the reload');
  await settings('settings panel after the reload');
  await sleep(300);
  let now = await picture();
  if (!alike(now, off) || alike(now, on)) return fail(`music is not off after the reload (${now.map(Math.round)})`);
  console.log(`ok: music still off after the reload (${since()})`);

  // ... and after the browser itself is closed and started again on the same profile.
  await browser.close();
  page = await launch();
  await page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'onLine', { get: () => false }));
  await open(page, host.url);
  await enterAsGuest(page, 'after a browser restart');
  await settings('settings panel after a browser restart');
  await sleep(300);
  now = await picture();
  if (!alike(now, off)) return fail(`music is not off after a browser restart (${now.map(Math.round)})`);
  console.log(`ok: music still off after a browser restart (${since()})`);

  // A damaged saved file is kept aside under a name that says so, the player is told, and the
  // game starts afresh: music is on again.
  await page.evaluate(() => {
    FS.writeFile('/saved/velmora/preferences.db', 'this is not a database, it was damaged on the way');
    Module.velmoraPersist();
  });
  await settled(page);
  await open(page, host.url);
  const names = await page.evaluate(() => FS.readdir('/saved/velmora'));
  if (!names.some((n) => /^preferences\.db\..+-\d{8}-\d{6}/.test(n)))
    return fail(`the damaged file was not kept aside (folder holds ${names.join(', ')})`);
  console.log(`ok: the damaged file was kept aside (${names.filter((n) => n.startsWith('preferences.db.')).join(', ')})`);
  await sleep(800);
  await keep(page, 'notice-after-damaged-file');
  await enterAsGuest(page, 'after the damaged file');
  await settings('settings panel after the damaged file');
  await sleep(300);
  now = await picture();
  if (!alike(now, on)) return fail(`music is not back on after starting afresh (${now.map(Math.round)})`);
  console.log(`ok: started afresh with music on (${since()})`);
  await keep(page, 'after-damaged-file');

  // Offline: the service worker has every file; with the network gone the game still starts.
  await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, { timeout: 15000 })
    .catch(() => fail('no service worker controls the page after a visit'));
  await page.evaluate(() => navigator.serviceWorker.ready);
  const sent = host.stats.bytes;
  await page.setOfflineMode(true);
  host.server.close();
  host.server.closeAllConnections && host.server.closeAllConnections();
  const before2 = host.stats.requests;
  firstFrame = await open(page, host.url);
  if (host.stats.requests !== before2) return fail('the offline start reached the server');
  await enterAsGuest(page, 'with the network off');
  console.log(`ok: started offline, first frame ${firstFrame.toFixed(0)} ms after navigation (${since()})`);
  console.log(`bytes sent by the server over the whole test: ${sent}`);
  console.log(`PASS (${since()})`);
  return finish(0);
})().catch((e) => fail(e.stack || String(e)));

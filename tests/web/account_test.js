// The web build against a real game service: a velmora-server on loopback with its store in a
// temporary folder, the page opened with "?service=" pointing at it, an account registered
// through the page with taps and the keyboard, the daily bonus collected, and a reload that
// goes from the splash straight to the signed-in start menu. The account is checked in the
// service's own store.
//
// With --failover the service is two instances that share their store (PostgreSQL) and their
// state (Redis), and the page is given both ("?service=A,B"). A serves the registration; then
// it stops, and the app must reach B on its own: the daily bonus is collected there with the
// session the account got from A, and the reload passes A by to find B.
//
//   node account_test.js BUILD_WEB_DIR VELMORA_SERVER [--failover] [--shots DIR]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');
const { startServer, startCluster } = require('./service.js');
const { chromiumArgs, mean, near, AMBER, GREEN, pageKit } = require('./screen.js');

const dir = path.resolve(process.argv[2] || 'build-web');
const serverProgram = path.resolve(process.argv[3] || 'build/velmora-server');
const shotsAt = process.argv.indexOf('--shots');
const shotDir = shotsAt > 0 ? path.resolve(process.argv[shotsAt + 1]) : null;
const failover = process.argv.includes('--failover');
const shotName = (name) => (failover ? `failover-${name}` : name);
const CHROMIUM = process.env.VELMORA_CHROMIUM || '/usr/bin/chromium';
const started = Date.now();
const since = () => ((Date.now() - started) / 1000).toFixed(1) + ' s';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const COIN = [248, 198, 82];  // the coin beside the balance, which a guest's profile box lacks

// The game service: stop() resolves to its fault (null when it ended cleanly), log() to what
// it printed, query(sql) to an answer from its store.
let browser = null, host = null, profile = null, service = null;
async function finish(code) {
  if (browser) await browser.close().catch(() => {});
  if (host) host.server.close();
  if (service) {
    const fault = await service.stop();
    if (fault) {
      console.log(`FAIL: ${fault}\n--- game service\n${service.log()}`);
      code = 1;
    }
    service = null;
  }
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  process.exit(code);
}
setTimeout(() => { console.log('FAIL: the account test took longer than 180 s'); finish(1); }, 180000).unref();

function fail(what) {
  console.log(`FAIL: ${what} (${since()})`);
  if (service) console.log('--- game service\n' + service.log());
  kit.keepLast(shotName('account-failed.png'));
  return finish(1);
}
const kit = pageKit({ fail, since, shotDir });
const { waitFor, region, tap, keep, open, settled } = kit;
async function typeInto(page, x, y, text) {
  await tap(page, x, y);
  await sleep(150);
  await page.keyboard.type(text, { delay: 20 });
}

// One velmora-server with its embedded store.
async function oneServer() {
  const server = await startServer(serverProgram);
  return {
    urls: server.url,
    query: (sql) => execFileSync('sqlite3', [server.store, sql]).toString().trim(),
    log: () => server.log,
    stop: async () => {
      const fault = await server.stop();
      fs.rmSync(server.data, { recursive: true, force: true });
      return fault;
    },
  };
}
// Two instances sharing a store and a Redis; `first` and `second` are the instances.
async function twoInstances() {
  const cluster = await startCluster(serverProgram, 2);
  const [first, second] = cluster.instances;
  return {
    urls: `${first.url},${second.url}`, first, second,
    query: cluster.query,
    log: () => cluster.instances.map((i) => `[${i.url}]\n${i.log}`).join('\n'),
    stop: cluster.stop,
  };
}
const query = (sql) => service.query(sql);

(async () => {
  if (!fs.existsSync(path.join(dir, 'velmora.wasm'))) return fail(`no web build in ${dir}: run tools/build-web.sh`);
  if (!fs.existsSync(serverProgram)) return fail(`no velmora-server at ${serverProgram}`);
  if (!fs.existsSync(CHROMIUM)) return fail(`no Chromium at ${CHROMIUM}; tools/install-deps.sh installs it`);
  service = await (failover ? twoInstances() : oneServer()).catch((e) => fail(e.message));
  console.log(`game service at ${service.urls}`);
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-chromium-'));
  host = await serve(dir);
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, userDataDir: profile, args: chromiumArgs() });
  const page = await kit.preparePage((await browser.pages())[0]);
  // The browser says it is offline, so that no advert covers the screens; the service on
  // loopback is reached all the same.
  await page.evaluateOnNewDocument(() => Object.defineProperty(Navigator.prototype, 'onLine', { get: () => false }));
  const pageUrl = `${host.url}?service=${encodeURIComponent(service.urls)}`;
  await open(page, pageUrl);

  // The account form: name, user name, password, then REGISTER.
  await waitFor(page, 'onboarding screen', 15, region(850, 1470, 40, 30, AMBER));
  await typeInto(page, 540, 667, 'Noa');
  await typeInto(page, 540, 795, 'noa_web');
  await typeInto(page, 400, 922, 'correct horse 9');
  await keep(page, shotName('account-register-filled'));
  await tap(page, 540, 1190);
  // Signed in: the start menu opens with the account's daily bonus.
  await waitFor(page, 'daily bonus of the signed-in start menu', 15, region(350, 1280, 30, 20, GREEN));
  const id = query("SELECT id FROM accounts WHERE username_folded = 'noa_web'");
  if (!id) return fail('the service has no account noa_web');
  console.log(`ok: the account is in the service's store (${since()})`);
  if (failover) {
    // The instance the page is on stops; only the other one is left to collect the bonus.
    const fault = await service.first.stop();
    if (fault) return fail(`${service.first.url}: ${fault}`);
    console.log(`ok: ${service.first.url} stopped cleanly; ${service.second.url} is left (${since()})`);
  }
  await tap(page, 540, 1290);  // Collect
  await waitFor(page, 'signed-in start menu with its balance', 8,
    (L, s) => near(mean(L, s, 750, 985, 70, 30), AMBER, 40) && near(mean(L, s, 535, 152, 28, 28), COIN, 40));
  await keep(page, shotName('account-signed-in'));
  let coins = 0;
  for (const until = Date.now() + 8000; Date.now() < until && coins <= 5000; await sleep(200))
    coins = Number(query(`SELECT coins FROM accounts WHERE id = '${id}'`));
  if (coins <= 5000) return fail(`the daily bonus did not reach the account (${coins} coins)`);
  console.log(`ok: the account has ${coins} coins after the daily bonus`);
  await settled(page);

  // A reload: from the splash straight to the start menu, still signed in.
  await open(page, pageUrl);
  await waitFor(page, 'start menu after the reload, signed in', 15,
    (L, s) => near(mean(L, s, 750, 985, 70, 30), AMBER, 40) && near(mean(L, s, 535, 152, 28, 28), COIN, 40),
    (L, s) => near(mean(L, s, 850, 1470, 40, 30), AMBER, 40));
  console.log(`PASS (${since()})`);
  return finish(0);
})().catch((e) => fail(e.stack || String(e)));

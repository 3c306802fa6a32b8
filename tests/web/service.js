// The game service for the browser tests: a velmora-server on loopback with its embedded store
// in a folder of the test's, or a cluster of instances sharing a PostgreSQL database and a
// Redis of their own; what each prints kept for a failure message, and a stop that wants a
// clean exit.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const { spawn, execFileSync } = require('child_process');

// A loopback port nobody listens on right now.
function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts `program` on `port` (0: one it picks) with its store in `data` (a new temporary folder
// when none is given), or with the options `store` instead; resolves once it says where it
// listens.
function startServer(program, { data = null, port = 0, store = null } = {}) {
  if (!store) data = data || fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-service-'));
  const options = store || ['--data', data];
  const child = spawn(program, [...options, '--listen', `127.0.0.1:${port}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  const service = { data, log: '', url: null, exit: null };
  const exited = new Promise((r) => child.once('exit', (code, signal) => {
    service.exit = signal ? signal : code;
    r(service.exit);
  }));
  // Ends it with SIGTERM; resolves to null for a clean exit (status 0 within 10 s), else to
  // what went wrong.
  service.stop = async () => {
    if (service.exit === null) child.kill('SIGTERM');
    const end = await Promise.race([exited, new Promise((r) => setTimeout(() => r('timeout'), 10000).unref())]);
    if (end === 'timeout') {
      child.kill('SIGKILL');
      return 'velmora-server did not end within 10 s of SIGTERM';
    }
    return end === 0 ? null : `velmora-server ended with ${end}`;
  };
  // Its store's file (none for a store elsewhere).
  service.store = data ? path.join(data, 'velmora-server.db') : null;
  return new Promise((resolve, reject) => {
    const seen = (chunk) => {
      service.log += chunk.toString();
      const m = service.url ? null : service.log.match(/ws:\/\/127\.0\.0\.1:\d+\//);
      if (m) {
        service.url = m[0];
        resolve(service);
      }
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', seen);
    exited.then(() => reject(new Error(`velmora-server ended at start:\n${service.log}`)));
    setTimeout(() => reject(new Error('velmora-server did not say where it listens')), 15000).unref();
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// PostgreSQL runs as its own user when the test runs as root.
const asOwner = (argv) => (process.getuid() === 0 ? ['runuser', '-u', 'postgres', '--', ...argv] : argv);
const run = (argv) => execFileSync(argv[0], argv.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] }).toString();

// `count` instances of `program` on ports they pick, sharing a PostgreSQL database and a Redis
// started for them on loopback in a temporary folder: players signed in on one are signed in
// on all. Resolves to { instances, query, stop }: query(sql) runs SQL on the shared database,
// stop() stops what is still running and resolves to the faults of the instances (null when
// every one ended cleanly).
async function startCluster(program, count = 2) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-web-cluster-'));
  const pgBin = fs.readdirSync('/usr/lib/postgresql').sort((a, b) => Number(a) - Number(b)).map(
    (v) => `/usr/lib/postgresql/${v}/bin`).filter((b) => fs.existsSync(`${b}/initdb`)).pop();
  if (!pgBin) throw new Error('PostgreSQL is not installed');
  const pgDir = path.join(dir, 'pg');
  fs.mkdirSync(pgDir);
  if (process.getuid() === 0) {
    fs.chmodSync(dir, 0o711);  // the postgres user passes through to its own folder
    run(['chown', 'postgres', pgDir]);
  }
  const cluster = { instances: [], dir, pgPort: 0, redis: null };
  let pgStarted = false;
  cluster.stop = async () => {
    const faults = [];
    for (const i of cluster.instances) {
      const fault = await i.stop();
      if (fault) faults.push(`${i.url}: ${fault}\n--- its log\n${i.log}`);
    }
    if (cluster.redis && cluster.redis.exitCode === null && cluster.redis.signalCode === null) {
      cluster.redis.kill('SIGTERM');
      await new Promise((r) => { cluster.redis.once('exit', r); setTimeout(r, 5000).unref(); });
    }
    if (pgStarted) {
      try { run(asOwner([`${pgBin}/pg_ctl`, '-D', `${pgDir}/data`, '-m', 'fast', '-w', 'stop'])); } catch (e) { /* gone */ }
    }
    fs.rmSync(dir, { recursive: true, force: true });
    return faults.length ? faults.join('\n') : null;
  };
  try {
    run(asOwner([`${pgBin}/initdb`, '-D', `${pgDir}/data`, '-A', 'trust', '-U', 'postgres', '-E', 'UTF8', '--no-sync']));
    cluster.pgPort = await freePort();
    run(asOwner([`${pgBin}/pg_ctl`, '-D', `${pgDir}/data`, '-l', `${pgDir}/server.log`, '-w', '-t', '60', '-o',
      `-p ${cluster.pgPort} -k ${pgDir} -c listen_addresses=127.0.0.1`, 'start']));
    pgStarted = true;
    run(['psql', '-h', '127.0.0.1', '-p', String(cluster.pgPort), '-U', 'postgres', '-qc', 'CREATE DATABASE velmora']);
    const postgres = `postgresql://postgres@127.0.0.1:${cluster.pgPort}/velmora`;
    cluster.query = (sql) => run(['psql', '-h', '127.0.0.1', '-p', String(cluster.pgPort), '-U', 'postgres',
      '-d', 'velmora', '-Atc', sql]).trim();

    const redisPort = await freePort();
    cluster.redis = spawn('redis-server', ['--port', String(redisPort), '--bind', '127.0.0.1', '--dir', dir,
      '--save', '', '--appendonly', 'no'], { stdio: 'ignore' });
    for (let tries = 0; ; ++tries) {
      const up = await new Promise((r) => {
        const s = net.connect(redisPort, '127.0.0.1', () => { s.destroy(); r(true); });
        s.once('error', () => r(false));
      });
      if (up) break;
      if (tries > 100) throw new Error('Redis did not start');
      await sleep(50);
    }
    for (let i = 1; i <= count; ++i) {
      cluster.instances.push(await startServer(program, {
        store: ['--postgres', postgres, '--redis', `redis://127.0.0.1:${redisPort}`, '--instance', `web-${i}`],
      }));
    }
  } catch (e) {
    await cluster.stop();
    throw e;
  }
  return cluster;
}

module.exports = { freePort, startServer, startCluster };

// The browser half of bench/web: plays the site in headless Chromium RUNS
// times and writes one figure a line to the files bench/web reads.
//   node bench/web_page.js RUNS SCRIPT WORK
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const web = path.join(__dirname, '..', 'tests', 'web');
const { chromium } = require(path.join(web, 'node_modules', 'playwright-core'));
const { serve } = require(path.join(web, 'server.js'));

const [runs, scriptPath, work, longScriptPath] = [Number(process.argv[2]), process.argv[3], process.argv[4],
  process.argv[5]];
const site = process.env.KEGLARIX_SITE;
const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'];

// Processor seconds of the processes whose command line names the folder:
// all of them, and the page's own (the renderer and the GPU process).
function cpuSeconds(folder) {
  const seconds = { all: 0, page: 0 };
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!command.includes(folder)) continue;
      const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      const used = (Number(fields[11]) + Number(fields[12])) / 100;   // utime, stime
      seconds.all += used;
      if (/--type=(renderer|gpu-process)/.test(command)) seconds.page += used;
    } catch (error) {
      // The process ended meanwhile.
    }
  }
  return seconds;
}

function record(name, value) {
  fs.appendFileSync(path.join(work, name), `${value}\n`);
}

// The files a visit loads, gzip-compressed: the page with its scripts, service
// worker, manifest and icon, and one of the programs (never what a room
// loads, only there).
function gzipBytes(folder, program) {
  const other = program === 'keglarix' ? 'keglarix-script' : 'keglarix';
  const names = fs.readdirSync(folder).filter((name) => !name.startsWith(`${other}.`) &&
    !name.startsWith('keglarix-together.') && name !== 'together.js');
  return names.reduce((sum, name) =>
    sum + zlib.gzipSync(fs.readFileSync(path.join(folder, name)), { level: 9 }).length, 0);
}

async function oneRun(server, run) {
  const profile = fs.mkdtempSync(path.join(work, `chromium${run}-`));
  const context = await chromium.launchPersistentContext(profile, { executablePath: '/usr/bin/chromium', args });
  const page = context.pages()[0] || await context.newPage();
  // A visit: everything the page loads, and how soon the title is on the canvas.
  server.reset();
  await page.goto(`${server.url}/index.html?mute`);
  await page.waitForFunction(() => document.body.dataset.shown, null, { timeout: 30000 });
  record('title_ms', Number(await page.evaluate(() => document.body.dataset.shown)).toFixed(0));
  await page.waitForFunction(() => document.body.dataset.waiting === '1', null, { timeout: 30000 });
  record('bytes_kb', (server.bytesSent() / 1024).toFixed(1));
  // Idle at the first question.
  await page.waitForTimeout(1000);
  const before = cpuSeconds(profile);
  await page.waitForTimeout(10000);
  const after = cpuSeconds(profile);
  record('idle_pct', ((100 * (after.page - before.page)) / 10).toFixed(2));
  record('idle_all_pct', ((100 * (after.all - before.all)) / 10).toFixed(2));
  server.reset();
  record('page_rate', await scriptRate(server, page, scriptPath, 'page_rate'));
  record('script_kb', (server.bytesSent() / 1024).toFixed(1));
  if (longScriptPath) record('page_rate_100', await scriptRate(server, page, longScriptPath, 'page_rate_100'));
  await context.close();
}

// Script mode: the game seconds of the whole scripted game over the
// processor time of the page's thread while the program ran, read from
// Chromium's trace (the thread time of the task that ran it: the program and
// the first compiles the browser does on that thread). Wall time would count
// the time the thread waited for a core on a busy machine, which native's
// processor time does not. The wall time and the optimiser's work on the
// browser's other threads are written beside it.
async function scriptRate(server, page, script, name) {
  const trace = await startTrace(page);
  await page.goto(`${server.url}/index.html?script=/bench/${path.basename(script)}&clock=10:00:00`);
  await page.waitForFunction(() => document.body.dataset.status !== '', null, { timeout: 120000 });
  const result = await page.evaluate(() => ({
    status: document.body.dataset.status, ms: Number(document.body.dataset.mainMs),
    log: document.getElementById('log').textContent,
  }));
  const work = programWork(await trace.end(), result.ms);
  if (result.status !== '0' || !result.log.includes('"game_over"')) throw new Error('the script did not play a whole game');
  const lines = result.log.trim().split('\n');
  const gameSeconds = JSON.parse(lines[lines.length - 1]).t;
  record(`${name}_wall`, (gameSeconds / (result.ms / 1000)).toFixed(0));
  record(`${name}_first_compiles_ms`, work.firstCompiles.toFixed(1));
  record(`${name}_optimiser_ms`, work.optimiser.toFixed(1));
  return (gameSeconds / (work.thread / 1000)).toFixed(0);
}

// Records the page's trace from now on; end() resolves to its events.
async function startTrace(page) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (data) => events.push(...data.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: ['toplevel', 'v8.wasm'] }, transferMode: 'ReportEvents',
  });
  return {
    end: async () => {
      await cdp.send('Tracing.end');
      await complete;
      await cdp.detach();
      return events;
    },
  };
}

// From the trace: the processor milliseconds of the page's thread in the
// task that ran the program (the one that compiled most of its functions,
// which must last as long as the wall time the page measured), of the first
// compiles on that thread, and of the optimiser on the others.
function programWork(events, wallMs) {
  const main = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map((e) => `${e.pid}:${e.tid}`));
  const onMain = (e) => main.has(`${e.pid}:${e.tid}`);
  const sum = (list) => list.reduce((total, e) => total + (e.tdur || 0), 0) / 1000;
  const within = (task) => (e) => e.ts >= task.ts && e.ts < task.ts + task.dur;
  const firstCompiles = events.filter((e) => e.name === 'wasm.CompileLazy' && onMain(e));
  const tasks = events.filter((e) => e.ph === 'X' && e.cat === 'toplevel' && onMain(e) && e.tdur !== undefined);
  const compiledIn = (task) => sum(firstCompiles.filter((e) => e.pid === task.pid && within(task)(e)));
  // With no first compiles to go by (code the browser kept), the longest task.
  const weight = (task) => [compiledIn(task), task.dur];
  const heavier = (a, b) => a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);
  const run = tasks.reduce((most, e) => (!most || heavier(weight(e), weight(most)) ? e : most), null);
  if (!run || run.dur / 1000 < wallMs) throw new Error('no task of the page\'s thread in the trace holds the program\'s run');
  return {
    thread: run.tdur / 1000,
    firstCompiles: compiledIn(run),
    optimiser: sum(events.filter((e) => e.name === 'wasm.ExecuteCompilationUnits' && !onMain(e) && within(run)(e))),
  };
}

(async () => {
  const counted = await serve({ '/': site, '/bench/': path.dirname(scriptPath) });
  record('gzip_kb', (gzipBytes(site, 'keglarix') / 1024).toFixed(1));
  record('script_gzip_kb', (gzipBytes(site, 'keglarix-script') / 1024).toFixed(1));
  for (let run = 1; run <= runs; run++) await oneRun(counted, run);
  await counted.close();
})().catch((error) => {
  console.error(error);
  process.exit(1);
});

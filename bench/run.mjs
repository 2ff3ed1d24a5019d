// Runs every benchmark and prints one table. Run from the project root:
//
//   scripts/bench [--rounds N] [--build-dir DIR] [--no-build] [--skip-review-bench] [--skip-extras]
//                 [--skip-service-bench] [--large-service-bench] [--skip-quality] [--windows kestrelwood,bare,chromium]
//   scripts/bench quality [--build-dir DIR] [--no-build] [...]   (section 7 alone; bench/quality/run.mjs)
// --large-service-bench also runs the review service on the repository with
// ten times the changed lines (2,000,000; generated once, several minutes).
// KW_BENCH_VERBOSE=1 echoes every report line as it arrives;
// KW_BENCH_EXTRAS=kestrelwood,chromium chooses the windows of the page-work runs.
//
// What it measures (each figure with a peer or a floor is a ratio from the
// same run; windows are started in turn, the order rotating every round,
// after one warm-up round; medians):
//   1. page file sizes: raw and stored (brotli) bytes of the built files;
//   2. serving a page file per request (Google Benchmark, serve_page_bench);
//   3. start to first paint and memory of Kestrelwood (the bench driver, the
//      real application plus timing hooks) against the bare window (floor)
//      and against Chromium's app mode (peer), all on one Xvfb display, with
//      the start-up breakdown and the start-up work (files opened, decoders);
//   4. in the open windows: the bridge round trip, drawing 1,000 cards and
//      parseReviewMessage doubling ratios (JavaScriptCore and Chromium);
//   5. bench/page/runReviewBench.mjs (analysis in V8, drawing in headless Chromium);
//   6. bench/service/reviewBench.mjs: the review service (review_bench) on a
//      generated 20,000-file repository against `git diff --stat`: wall time
//      and peak memory, growth from 1/8 to all of a 2,000-file change, and
//      where the review's time goes (its own rounds: 3 unless --rounds is given);
//   7. bench/quality/run.mjs: the offline reviewer's findings on the scanners'
//      own samples and on real changes (recall, false positives, right line,
//      findings per 1,000 added lines), and Debian's ansible-lint beside it.
import { spawn, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';
import { startDisplay } from '../tests/native/desktop.mjs';
import { startFakeReviewService } from '../tests/fixtures/fake-review-service.mjs';
import { fmt, group, median, ratio, verdict } from './figures.mjs';
import { runServiceBench } from './service/reviewBench.mjs';
import { runAiReviewBench } from './service/aiReviewBench.mjs';
import { runQualityBench } from './quality/run.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
process.chdir(root);

// ---------------------------------------------------------------- options
const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const at = argv.indexOf(name);
  return at >= 0 ? argv[at + 1] : fallback;
};
const flag = (name) => argv.includes(name);
const ROUNDS = Number(option('--rounds', '5'));
const BUILD = resolve(option('--build-dir', 'build-bench'));
const PAGE_DIST = join(BUILD, 'page-dist');
const KESTRELWOOD = join(BUILD, 'shell', 'kestrelwood');
const DRIVER = join(BUILD, 'bench', 'kestrelwood_bench');
const BARE = join(BUILD, 'bench', 'bare_window');
const SERVE_BENCH = join(BUILD, 'bench', 'serve_page_bench');
const CHROMIUM = '/usr/bin/chromium';
const FIRST_PAINT = join(here, 'shell', 'first_paint.js');
const PAGE_ORIGIN = 'kestrelwood://localhost';
const PROVIDERS = {
  providers: [
    { provider_type: 'claude', name: 'Claude', available: true },
    { provider_type: 'gemini', name: 'Gemini', available: true },
  ],
  default_provider: 'claude',
};

const work = mkdtempSync(join(tmpdir(), 'kw-bench-'));
const loadAtStart = loadavg();
const startedAt = Date.now();

// ---------------------------------------------------------------- output
const lines = [];
function out(text = '') {
  lines.push(text);
  console.log(text);
}
function row(cells, widths) {
  return cells.map((cell, i) => String(cell).padEnd(widths[i] ?? 12)).join('  ').trimEnd();
}
function table(header, rows) {
  const widths = header.map((h, i) => Math.max(String(h).length, ...rows.map((r) => String(r[i] ?? '').length)));
  out(row(header, widths));
  out(row(widths.map((w) => '-'.repeat(w)), widths));
  for (const r of rows) out(row(r, widths));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------- build
function build() {
  if (flag('--no-build')) return;
  console.error(`building into ${BUILD} ...`);
  if (!existsSync(join(BUILD, 'build.ninja'))) {
    execFileSync('cmake', ['-S', root, '-B', BUILD, '-G', 'Ninja'], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  execFileSync(
    'cmake',
    ['--build', BUILD, '-j2', '--target', 'kestrelwood', 'kestrelwood_bench', 'bare_window', 'serve_page_bench'],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
}

// ---------------------------------------------------------------- processes
/** Parent of every process we can see: pid -> ppid. */
function parentMap() {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
    } catch {
      /* gone meanwhile */
    }
  }
  return parents;
}

/** The process and all its descendants. */
function processTree(pid) {
  const parents = parentMap();
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

/** PSS and RSS in kB summed over the tree, and per command name. */
function treeMemory(pid) {
  let pss = 0;
  let rss = 0;
  const byName = {};
  const cpuByName = {};
  for (const member of processTree(pid)) {
    let text;
    try {
      text = readFileSync(`/proc/${member}/smaps_rollup`, 'utf8');
    } catch {
      continue;
    }
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    pss += field('Pss');
    rss += field('Rss');
    const name = commandName(member);
    byName[name] = (byName[name] ?? 0) + field('Pss');
    try {
      const stat = readFileSync(`/proc/${member}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      cpuByName[name] = (cpuByName[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) * 10;  // ticks of 10 ms
    } catch {
      /* gone meanwhile */
    }
  }
  return { pss, rss, byName, cpuByName };
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

/** Ends a window we started: SIGTERM to it, then its leftover descendants by id. */
async function endTree(child) {
  const members = processTree(child.pid);
  if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline && members.some(alive)) await sleep(50);
  for (const pid of members) {
    if (alive(pid)) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
  }
}

// ---------------------------------------------------------------- page server for Chromium
/** Serves page-dist on a loopback port, with the bench scripts placed first in <head>. */
async function startPageServer() {
  const files = {
    '/index.html': ['text/html', readFileSync(join(PAGE_DIST, 'index.html'), 'utf8')],
    '/assets/index-d70ff6b1.js': ['text/javascript', readFileSync(join(PAGE_DIST, 'assets/index-d70ff6b1.js'))],
    '/assets/index-f93eb5d8.css': ['text/css', readFileSync(join(PAGE_DIST, 'assets/index-f93eb5d8.css'))],
  };
  let headScripts = '';
  let onReport = () => {};
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    if (path === '/__bench' && req.method === 'POST') {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        onReport(Buffer.concat(chunks).toString('utf8'));
        res.writeHead(204).end();
      });
      return;
    }
    const [type, body] = files[path === '/' ? '/index.html' : path] ?? files['/index.html'];
    const payload = type === 'text/html' ? body.replace('<head>', () => `<head>${headScripts}`) : body;
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(payload), 'Cache-Control': 'no-store' });
    res.end(payload);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    setScripts(sources) {
      const inline = (s) => `<script>${s.replace(/<\/script/gi, '<\\/script')}</script>`;
      headScripts = inline(`window.__kwBenchReportUrl = '/__bench';`) + sources.map(inline).join('');
    },
    setReporter(fn) {
      onReport = fn;
    },
    close: () => new Promise((r) => server.close(r)),
  };
}

// ---------------------------------------------------------------- one window run
/**
 * Starts one window, waits for its first paint (and, with `untilResult`,
 * for the "result done" line), measures memory two seconds after the first
 * paint, and ends it. Returns the marks (ms after spawn), memory and results.
 */
async function runWindow(kind, display, pageServer, extraScript, { untilResult = false, timeoutMs = 90_000 } = {}) {
  const env = { ...display.env };
  let command;
  let args;
  const profile = mkdtempSync(join(work, 'chromium-profile-'));
  const scripts = [FIRST_PAINT, ...(extraScript ? [extraScript] : [])];
  if (kind === 'kestrelwood') {
    command = DRIVER;
    args = scripts;
  } else if (kind === 'bare') {
    command = BARE;
    args = [PAGE_DIST, ...scripts];
  } else {
    command = CHROMIUM;
    args = [
      `--app=${pageServer.origin}/`,
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`, '--window-size=1200,800', '--window-position=0,0',
      '--no-default-browser-check', '--password-store=basic',
      ...(process.env.KW_BENCH_VERBOSE ? ['--enable-logging=stderr', '--v=0'] : []),
    ];
    pageServer.setScripts(scripts.map((file) => readFileSync(file, 'utf8')));
  }

  const text = { stdout: '', stderr: '' };
  let spawnedAt = Date.now();
  const reports = [];
  const marks = {};
  const results = {};
  // WebKit writes console lines to the terminal; Chromium's page reports
  // through the page server (its console lines, when logged, are ignored).
  const absorb = (chunk) => {
    for (const line of chunk.split('\n')) {
      const at = line.indexOf('KWBENCH ');
      if (at < 0) continue;
      reports.push(line.slice(at + 8).trim());
      if (process.env.KW_BENCH_VERBOSE) console.error(`${kind} +${Date.now() - spawnedAt} ms: ${line.slice(at + 8, at + 200)}`);
    }
  };
  pageServer.setReporter((line) => absorb(line));

  spawnedAt = Date.now();
  const child = spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stdout.on('data', (d) => {
    text.stdout += d;
    if (kind !== 'chromium') absorb(String(d));
  });
  child.stderr.on('data', (d) => {
    text.stderr += d;
    if (kind !== 'chromium') absorb(String(d));
  });
  const parse = () => {
    for (const line of reports.splice(0)) {
      const [what, name, ...rest] = line.split(' ');
      if (what === 'mark') marks[name] = Number(rest[0]) - spawnedAt;
      else if (what === 'result') results[name] = JSON.parse(rest.join(' '));
      else if (what === 'decoders-before-first-request') marks.decodersBeforeFirstRequest = Number(name);
      else if (what === 'serve') (marks.served ??= []).push({ url: name, bytes: Number(rest[0]), ms: Number(rest[1]) });
    }
  };
  const deadline = Date.now() + timeoutMs;
  let memory = null;
  try {
    while (Date.now() < deadline && child.exitCode === null) {
      parse();
      if (marks['first-paint'] !== undefined) break;
      await sleep(20);
    }
    if (marks['first-paint'] === undefined) throw new Error(`${kind}: no first paint (exit ${child.exitCode})`);
    const paintedAt = spawnedAt + marks['first-paint'];
    await sleep(Math.max(0, paintedAt + 2000 - Date.now()));
    memory = treeMemory(child.pid);
    if (untilResult) {
      while (Date.now() < deadline && child.exitCode === null) {
        parse();
        if (results.done || results.failed) break;
        await sleep(50);
      }
    }
    parse();
    if (process.env.KW_BENCH_VERBOSE) console.error(`${kind} output:\n${text.stdout.slice(-2000)}\n${text.stderr.slice(-4000)}`);
  } catch (failure) {
    process.stderr.write(`${text.stderr.slice(-3000)}\n`);
    throw failure;
  } finally {
    await endTree(child);
    rmSync(profile, { recursive: true, force: true });
  }
  return { kind, marks, memory, results };
}

// ---------------------------------------------------------------- sections
function pageSizes() {
  const stored = {};
  for (const line of execFileSync(SERVE_BENCH, ['--sizes'], { encoding: 'utf8' }).split('\n')) {
    const [word, key, bytes, raw] = line.split(' ');
    if (word === 'size') stored[key] = { stored: Number(bytes), raw: Number(raw) };
  }
  const rawOf = (path) => readFileSync(join(PAGE_DIST, path)).length;
  const entries = [
    ['script', '/assets/index-d70ff6b1.js', 60_400, 15_000],
    ['style sheet', '/assets/index-f93eb5d8.css', 2_565, 2_565],
    ['entry document', '/index.html', 185, null],
  ];
  out('\n## Page files (raw = built file in page-dist; stored = brotli bytes in the executable)');
  const rows = [];
  const checks = [];
  for (const [name, key, original, target] of entries) {
    const raw = rawOf(key.slice(1));
    const s = stored[key]?.stored;
    const ok = target === null ? null : s <= target;
    if (target !== null) checks.push([`${name} stored bytes <= ${group(target)}`, `${group(s)}`, verdict(ok)]);
    rows.push([name, group(raw), group(s), group(original), ratio(s, original), target === null ? '-' : `<= ${group(target)}: ${verdict(ok)}`]);
  }
  table(['file', 'raw bytes', 'stored (brotli)', 'original stored', 'stored/original', 'target'], rows);
  return checks;
}

function serveBench() {
  out('\n## Serving a page file per request (servePageRequest: decompress + answer; floor: copy the raw bytes)');
  const json = JSON.parse(
    execFileSync(
      SERVE_BENCH,
      ['--benchmark_format=json', '--benchmark_repetitions=5', '--benchmark_report_aggregates_only=true',
        '--benchmark_min_time=0.2s'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] },
    ),
  );
  const medianOf = (name) => json.benchmarks.find((b) => b.run_name === name && b.aggregate_name === 'median');
  const rows = [];
  for (const key of ['/index.html', '/assets/index-d70ff6b1.js', '/assets/index-f93eb5d8.css']) {
    const serve = medianOf(`serve${key}`);
    const copy = medianOf(`copy_raw${key}`);
    const us = (b) => (b ? b.real_time / (b.time_unit === 'ns' ? 1000 : b.time_unit === 'us' ? 1 : 0.001) : NaN);
    rows.push([key, group(serve?.served_bytes), fmt(us(serve), 1), fmt(us(copy), 2), ratio(us(serve), us(copy)),
      fmt((serve?.served_bytes ?? NaN) / us(serve), 0)]);
  }
  table(['file', 'served bytes', 'serve us (median)', 'raw copy us', 'serve/copy', 'MB/s served'], rows);
}

/** Files the shipped binary's UI process opens from start to first paint, by kind. */
async function startupFiles(display, service) {
  out('\n## Start-up work of the shipped binary (strace -f -e trace=openat,open,execve, UI process only, until the');
  out('   page has asked /providers and 1.5 s more)');
  const traceFile = join(work, 'startup.trace');
  service.reset();
  service.respond('/providers', { body: PROVIDERS });
  const strace = spawn('strace', ['-f', '-qq', '-e', 'trace=openat,open,execve', '-o', traceFile, KESTRELWOOD], {
    env: display.env,
    stdio: 'ignore',
  });
  try {
    await service.waitForRequests('/providers', 1);
    await sleep(1500);
  } finally {
    const shell = processTree(strace.pid).find((pid) => pid !== strace.pid && commandName(pid) === 'kestrelwood');
    if (shell) process.kill(shell, 'SIGTERM');
    await endTree(strace);
  }
  const trace = readFileSync(traceFile, 'utf8').split('\n').filter(Boolean);
  const pidOf = (line) => Number(line.split(' ')[0]);
  const uiPid = pidOf(trace[0]);
  const helpers = new Set(trace.filter((l) => l.includes(' execve(') && pidOf(l) !== uiPid).map(pidOf));
  const kinds = { 'shared libraries': 0, 'system data (/usr/share, /etc, /usr/lib data)': 0, '/proc /sys /dev': 0, other: 0 };
  const others = new Set();
  const projectFiles = new Set();
  for (const line of trace) {
    if (helpers.has(pidOf(line))) continue;
    const m = /open(?:at)?\((?:[^,]+, )?"([^"]+)"/.exec(line);
    if (!m || / = -1 /.test(line)) continue;
    const path = m[1];
    if (path.startsWith(root) || path.includes('page-dist')) projectFiles.add(path);
    if (/\.so(\.|$)/.test(path) || path === '/etc/ld.so.cache') kinds['shared libraries']++;
    else if (/^\/(proc|sys|dev)\//.test(path)) kinds['/proc /sys /dev']++;
    else if (/^\/(usr\/share|etc|usr\/lib)\//.test(path)) kinds['system data (/usr/share, /etc, /usr/lib data)']++;
    else {
      kinds.other++;
      others.add(path.replace(/\/kw-runtime-[^/]+/, '/kw-runtime-*'));
    }
  }
  table(['opened by the UI process (successful opens)', 'count'], Object.entries(kinds));
  if (others.size) out(`   other: ${[...others].slice(0, 12).join(', ')}`);
  out(`   files under the project or page-dist opened: ${projectFiles.size}${projectFiles.size ? ' ' + [...projectFiles].join(', ') : ''}`);
  return projectFiles.size;
}

// ---------------------------------------------------------------- main
async function main() {
  build();
  out(`# Kestrelwood benchmarks  (${new Date(startedAt).toISOString()}, ${cpus().length} cores, ` +
    `load average at start ${loadAtStart.map((l) => l.toFixed(2)).join(' ')})`);
  const checks = pageSizes();
  serveBench();

  const bundle = async (skipParse) => {
    const file = join(work, skipParse ? 'page_work_noparse.js' : 'page_work.js');
    await esbuild.build({
      entryPoints: [join(here, 'shell', 'page_work.ts')],
      bundle: true, format: 'iife', minify: true, target: 'es2020', logLevel: 'warning',
      jsx: 'automatic', jsxImportSource: 'preact',
      banner: { js: skipParse ? 'window.__kwBenchSkipParse = true;' : '' },
      outfile: file,
    });
    return file;
  };
  const pageWork = flag('--skip-extras') ? null : await bundle(false);
  const pageWorkNoParse = flag('--skip-extras') ? null : await bundle(true);

  const display = await startDisplay();
  const pageServer = await startPageServer();
  console.error('waiting for 127.0.0.1:3030 ...');
  const service = await startFakeReviewService({ origins: [PAGE_ORIGIN, pageServer.origin], waitForPortMs: 15 * 60_000 });
  service.respond('/providers', { body: PROVIDERS });
  const kinds = option('--windows', 'kestrelwood,bare,chromium').split(',');
  const runs = Object.fromEntries(['kestrelwood', 'bare', 'chromium'].map((k) => [k, []]));
  let projectFilesOpened = NaN;
  const extras = { kestrelwood: [], chromium: [], bare: [] };
  try {
    // Start to first paint and memory: one warm-up round, then ROUNDS rounds,
    // the order rotating so that each window runs first, second and third.
    for (let round = ROUNDS > 0 ? -1 : 0; round < ROUNDS; round++) {
      const order = kinds.map((_, i) => kinds[(i + Math.max(round, 0)) % kinds.length]);
      for (const kind of order) {
        service.reset();
        service.respond('/providers', { body: PROVIDERS });
        const result = await runWindow(kind, display, pageServer, null);
        console.error(`round ${round < 0 ? 'warm-up' : round + 1}: ${kind} first paint ${fmt(result.marks['first-paint'])} ms, ` +
          `PSS ${fmt(result.memory.pss / 1024, 1)} MB`);
        if (round >= 0) runs[kind].push(result);
      }
    }
    projectFilesOpened = await startupFiles(display, service);

    // The page work in the open windows: Kestrelwood and Chromium alternated,
    // the bare window once for drawing.
    if (pageWork) {
      for (const kind of (process.env.KW_BENCH_EXTRAS ?? 'kestrelwood,chromium,bare,kestrelwood,chromium').split(',')) {
        service.reset();
        service.respond('/providers', { body: PROVIDERS });
        const script = kind === 'bare' || extras[kind].length > 0 ? pageWorkNoParse : pageWork;
        const result = await runWindow(kind, display, pageServer, script, { untilResult: true, timeoutMs: 240_000 });
        if (result.results.failed) console.error(`${kind}: page work failed: ${result.results.failed}`);
        console.error(`page work: ${kind} done`);
        extras[kind].push(result.results);
      }
    }
  } finally {
    await service.close();
    await pageServer.close();
    display.stop();
  }

  // ------------------------------------------------------------ start-up table
  const m = (kind, name) => median(runs[kind].map((r) => r.marks[name]));
  const mem = (kind, field) => median(runs[kind].map((r) => r.memory[field] / 1024));
  const cpu = (kind) => median(runs[kind].map((r) => Object.values(r.memory.cpuByName).reduce((a, b) => a + b, 0)));
  out(`\n## Start to first paint of the full screen (start-up checks answered, two frames later) and memory two`);
  out(`   seconds after it; median of ${ROUNDS} rounds after a warm-up round, order rotated every round; one Xvfb display.`);
  out(`   Kestrelwood = the real application plus timing hooks (bench driver), window with its menu bar;`);
  out(`   bare = bench/shell/bare_window (no menu bar, page from memory); Chromium = --app, fresh profile each run.`);
  table(
    ['figure', 'Kestrelwood', 'bare window', 'Chromium app', 'Kw/bare', 'Kw/Chromium', 'target'],
    [
      ['start to first paint, ms', fmt(m('kestrelwood', 'first-paint')), fmt(m('bare', 'first-paint')), fmt(m('chromium', 'first-paint')),
        ratio(m('kestrelwood', 'first-paint'), m('bare', 'first-paint')), ratio(m('kestrelwood', 'first-paint'), m('chromium', 'first-paint')),
        `<= 1.10x bare: ${verdict(m('kestrelwood', 'first-paint') <= 1.1 * m('bare', 'first-paint'))}`],
      ['PSS total, MB', fmt(mem('kestrelwood', 'pss'), 1), fmt(mem('bare', 'pss'), 1), fmt(mem('chromium', 'pss'), 1),
        ratio(mem('kestrelwood', 'pss'), mem('bare', 'pss')), ratio(mem('kestrelwood', 'pss'), mem('chromium', 'pss')),
        `<= 1.05x bare: ${verdict(mem('kestrelwood', 'pss') <= 1.05 * mem('bare', 'pss'))}`],
      ['RSS total, MB', fmt(mem('kestrelwood', 'rss'), 1), fmt(mem('bare', 'rss'), 1), fmt(mem('chromium', 'rss'), 1),
        ratio(mem('kestrelwood', 'rss'), mem('bare', 'rss')), ratio(mem('kestrelwood', 'rss'), mem('chromium', 'rss')),
        `<= 1.05x bare: ${verdict(mem('kestrelwood', 'rss') <= 1.05 * mem('bare', 'rss'))}`],
      ['processor time, all processes, ms', fmt(cpu('kestrelwood')), fmt(cpu('bare')), fmt(cpu('chromium')),
        ratio(cpu('kestrelwood'), cpu('bare')), ratio(cpu('kestrelwood'), cpu('chromium')), '(until memory is read)'],
    ],
  );
  out('   per-run first paint, ms:  ' + kinds.map((k) => `${k} ${runs[k].map((r) => fmt(r.marks['first-paint'])).join(' ')}`).join(' | '));
  out('   per-run PSS, MB:          ' + kinds.map((k) => `${k} ${runs[k].map((r) => fmt(r.memory.pss / 1024, 1)).join(' ')}`).join(' | '));
  const byName = (kind) => {
    const names = {};
    for (const r of runs[kind]) for (const [n, kb] of Object.entries(r.memory.byName)) (names[n] ??= []).push(kb / 1024);
    return Object.entries(names).map(([n, v]) => `${n} ${fmt(median(v), 1)}`).join(', ');
  };
  for (const kind of kinds) out(`   PSS by process (MB, median) ${kind}: ${byName(kind)}`);
  const cpuByName = (kind) => {
    const names = {};
    for (const r of runs[kind]) for (const [n, ms] of Object.entries(r.memory.cpuByName)) (names[n] ??= []).push(ms);
    return Object.entries(names).map(([n, v]) => `${n} ${fmt(median(v))}`).join(', ');
  };
  for (const kind of kinds) out(`   processor time until 2 s after first paint (ms, median) ${kind}: ${cpuByName(kind)}`);

  out('\n## Start-up breakdown (ms after spawn, median; Kestrelwood marks from the bench driver, bare marks from its own code)');
  const stages = [
    ['process start -> main()', 'main'],
    ['context built (page files read, bare only)', 'context'],
    ['GTK initialised (+ application registered)', 'gtk-init'],
    ['web view ready (window, menu, view, load started)', 'webview-ready'],
    ['page served (first scheme request answered)', 'page-served'],
    ['document committed', 'load-committed'],
    ['document loaded (script and sheet served)', 'load-finished'],
    ['start-up checks drawn', 'checks-drawn'],
    ['first paint (two frames later)', 'first-paint'],
  ];
  table(['stage', 'Kestrelwood', 'bare window', 'Kw - bare'], stages.map(([label, name]) =>
    [label, fmt(m('kestrelwood', name)), fmt(m('bare', name)), fmt(m('kestrelwood', name) - m('bare', name))]));
  const decoders = median(runs.kestrelwood.map((r) => r.marks.decodersBeforeFirstRequest));
  const served = runs.kestrelwood[0]?.marks.served ?? [];
  out(`   brotli decoders created before the web view's first page request: ${fmt(decoders)} (each run); ` +
    `page requests answered, each with one decoder: ${served.map((s) => `${s.url.replace(PAGE_ORIGIN, '')} ${fmt(s.ms, 2)} ms`).join(', ')}`);
  out(`   (the shell reads no page file from disk: see the strace table above; files of the project opened: ${projectFilesOpened})`);

  // ------------------------------------------------------------ page work tables
  if (pageWork) {
    const all = (kind, name) => extras[kind].map((r) => r[name]).filter(Boolean);
    const bridge = all('kestrelwood', 'bridge');
    out('\n## Bridge round trip in the real window (page -> shell -> page), App "getAppVersion"');
    if (bridge.length) {
      const perTrip = bridge.flatMap((b) => b.perTripMs);
      table(['figure', 'value'], [
        ['median per round trip, ms', fmt(median(perTrip), 3)],
        ['batches x trips', `${perTrip.length} x ${bridge[0].batch}`],
        ['answer', JSON.stringify(bridge[0].version)],
      ]);
    } else out('   no figure (the bridge did not answer)');

    out('\n## Drawing 1,000 cards in the open window (render + style + layout; median of 5 draws per run, after a warm-up draw)');
    const draw = (kind) => all(kind, 'draw');
    const drawMedian = (kind) => median(draw(kind).flatMap((d) => d.runsMs));
    const floorMedian = (kind) => median(draw(kind).map((d) => d.floorMs));
    table(['window', 'cards ms', 'plain elements ms', 'cards/plain', 'vs Chromium', 'elements'],
      ['kestrelwood', 'bare', 'chromium'].map((k) => [k, fmt(drawMedian(k), 1), fmt(floorMedian(k), 1),
        ratio(drawMedian(k), floorMedian(k)), ratio(drawMedian(k), drawMedian('chromium')), draw(k)[0]?.elements ?? 'n/a']));

    out('\n## parseReviewMessage in the page: time at n and 2n (128 KB to 1 MB), ratio t(2n)/t(n) (wall time, best of 7)');
    const parse = { kestrelwood: all('kestrelwood', 'parse')[0], chromium: all('chromium', 'parse')[0] };
    if (parse.kestrelwood && parse.chromium) {
      const rows = parse.kestrelwood.families.map((f, i) => {
        const c = parse.chromium.families[i];
        return [f.name, f.ratios.map((r) => r.toFixed(2)).join(' '), fmt(f.ms[3], 1), c.ratios.map((r) => r.toFixed(2)).join(' '),
          fmt(c.ms[3], 1), ratio(f.ms[3], c.ms[3])];
      });
      table(['family', 'WebKit ratios', 'WebKit ms @1MB', 'Chromium ratios', 'Chromium ms @1MB', 'WebKit/Chromium'], rows);
      const worst = (p) => Math.max(...p.families.flatMap((f) => f.ratios));
      const real = (p) => p.families[0].mbPerSecondAt1MB;
      out(`   realistic review throughput at 1 MB: WebKit ${fmt(real(parse.kestrelwood), 1)} MB/s, Chromium ${fmt(real(parse.chromium), 1)} MB/s`);
      checks.push([`parse doubling ratio <= 2.3 (WebKit, real shell)`, worst(parse.kestrelwood).toFixed(2), verdict(worst(parse.kestrelwood) <= 2.3)]);
      checks.push([`parse doubling ratio <= 2.3 (Chromium app)`, worst(parse.chromium).toFixed(2), verdict(worst(parse.chromium) <= 2.3)]);
    } else out('   no figure');
  }

  checks.unshift(
    ['start to first paint <= 1.10x bare', ratio(m('kestrelwood', 'first-paint'), m('bare', 'first-paint')),
      verdict(m('kestrelwood', 'first-paint') <= 1.1 * m('bare', 'first-paint'))],
    ['memory (PSS) <= 1.05x bare', ratio(mem('kestrelwood', 'pss'), mem('bare', 'pss')),
      verdict(mem('kestrelwood', 'pss') <= 1.05 * mem('bare', 'pss'))],
    ['memory (RSS) <= 1.05x bare', ratio(mem('kestrelwood', 'rss'), mem('bare', 'rss')),
      verdict(mem('kestrelwood', 'rss') <= 1.05 * mem('bare', 'rss'))],
    ['no page bytes decompressed before the first page request', fmt(decoders), verdict(decoders === 0)],
    ['no project file opened at start-up', fmt(projectFilesOpened), verdict(projectFilesOpened === 0)],
  );

  if (!flag('--skip-review-bench')) {
    out('\n## bench/page/runReviewBench.mjs (analysis in V8 under Node, card drawing in headless Chromium)');
    const text = execFileSync(process.execPath, [join(here, 'page', 'runReviewBench.mjs')], { encoding: 'utf8' });
    for (const line of text.split('\n')) out(`   ${line}`);
    const worst = [...text.matchAll(/largest ratio: ([\d.]+)/g)].map((x) => Number(x[1]));
    if (worst.length) checks.push(['parse doubling ratio <= 2.3 (V8, runReviewBench)', Math.max(...worst).toFixed(2), verdict(Math.max(...worst) <= 2.3)]);
  }

  if (!flag('--skip-service-bench')) {
    out('');
    const service = await runServiceBench({
      rounds: argv.includes('--rounds') ? ROUNDS : undefined,
      buildDir: BUILD,
      build: !flag('--no-build'),
      out,
    });
    checks.push(...service.checks);
    if (flag('--large-service-bench')) {
      out('');
      const large = await runServiceBench({ rounds: argv.includes('--rounds') ? ROUNDS : undefined, buildDir: BUILD, build: false, size: 'large', out });
      checks.push(...large.checks);
    }
    out('');
    const ai = await runAiReviewBench({ buildDir: BUILD, build: !flag('--no-build'), out });
    checks.push(...ai.checks);
  }

  if (!flag('--skip-quality')) {
    const quality = await runQualityBench({ buildDir: BUILD, build: !flag('--no-build'), out, argv, printTargets: false });
    checks.push(...quality.checks);
  }

  out('\n## Targets');
  table(['target', 'figure', 'verdict'], checks);
  out(`\nload average at end ${loadavg().map((l) => l.toFixed(2)).join(' ')}; took ${fmt((Date.now() - startedAt) / 1000)} s`);
}

try {
  if (argv[0] === 'quality') await runQualityBench({ buildDir: BUILD, build: !flag('--no-build'), out, argv: argv.slice(1) });
  else await main();
} finally {
  rmSync(work, { recursive: true, force: true });
}

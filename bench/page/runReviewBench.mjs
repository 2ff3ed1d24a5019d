// Review analysis and drawing benchmark.
//
// Run from the project root:   node bench/page/runReviewBench.mjs [analysis|drawing]
// (no argument runs both parts).
//
// Prints, for a realistic review and for each hostile family, the time that
// parseReviewMessage takes (and, separately, parsing plus classifying and
// formatting every line of the review column) on messages of n and 2n
// characters up to 1 MB, with the ratio t(2n)/t(n); linear time keeps it near
// 2. The time is processor time, not wall time, so that other work on the
// machine does not skew the ratios. Then the time to
// draw 100 and 1,000 cards (render plus layout, style sheet applied) in
// headless Chromium (/usr/bin/chromium via playwright-core).
import * as esbuild from 'esbuild';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

// Collect garbage before every timed run, so that a collection left over
// from building the input does not land in the figure.
setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc');

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const work = mkdtempSync(join(tmpdir(), 'review-bench-'));

const esbuildCommon = { bundle: true, logLevel: 'warning', jsx: 'automatic', jsxImportSource: 'preact' };

async function loadAnalysis() {
  const entry = join(work, 'analysis-entry.ts');
  const outfile = join(work, 'analysis.mjs');
  await esbuild.build({
    ...esbuildCommon,
    stdin: {
      contents: [
        `export { parseReviewMessage } from ${JSON.stringify(join(root, 'page/src/review/parseReviewMessage.ts'))};`,
        `export { classifyReviewLine } from ${JSON.stringify(join(root, 'page/src/review/classifyReviewLine.ts'))};`,
        `export { formatReviewParagraph } from ${JSON.stringify(join(root, 'page/src/review/formatReviewParagraph.ts'))};`,
        `export { MESSAGE_FAMILIES } from ${JSON.stringify(join(here, 'benchMessages.ts'))};`,
      ].join('\n'),
      resolveDir: root,
      loader: 'ts',
      sourcefile: entry,
    },
    outfile,
    format: 'esm',
    platform: 'node',
  });
  return import(pathToFileURL(outfile).href);
}

/** Processor time of this process in milliseconds: unlike wall time, it does not count waiting for the CPU. */
function cpuMilliseconds() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

/** Processor time of one call, in milliseconds, after a garbage collection. */
function timeOnce(fn, input) {
  collectGarbage();
  const start = cpuMilliseconds();
  fn(input);
  return cpuMilliseconds() - start;
}

/**
 * Smallest processor time of several runs for each input, after a warm-up.
 * Runs go round the inputs in turn, so that every size sees the same
 * conditions on the machine and each size has one figure in both of its pairs.
 */
function timeInputs(fn, inputs) {
  for (const input of inputs) fn(input);
  const best = inputs.map(() => Infinity);
  let total = 0;
  for (let run = 0; run < 25 && (run < 9 || total < 1500); run++) {
    inputs.forEach((input, index) => {
      const elapsed = timeOnce(fn, input);
      total += elapsed;
      best[index] = Math.min(best[index], elapsed);
    });
  }
  return best;
}

const KB = 1024;
// n starts at 128 KB: below about 100 KB the analysis of a message fits the
// processor's cache (and V8 keeps the line arrays, under 16,384 entries, in
// its regular heap), so a doubling across that size shows a one-time step
// of 1.5 to 3.5 that does not repeat at larger sizes.
const SIZES = [128 * KB, 256 * KB, 512 * KB];

function pad(text, width) {
  return String(text).padEnd(width);
}

async function benchAnalysis() {
  const { parseReviewMessage, classifyReviewLine, formatReviewParagraph, MESSAGE_FAMILIES } = await loadAnalysis();
  const drawLines = (message) => {
    let drawn = 0;
    for (const section of parseReviewMessage(message).textSections) {
      for (const text of section.split('\n')) {
        const line = classifyReviewLine(text);
        if (line === null) continue;
        if (line.kind === 'paragraph') formatReviewParagraph(line.line);
        drawn++;
      }
    }
    return drawn;
  };
  const tasks = [
    ['parseReviewMessage', parseReviewMessage],
    ['parse + classify/format column lines (a 1 MB single line yields up to 10 MB of markup)', drawLines],
  ];
  for (const [taskName, fn] of tasks) {
    let worst = 0;
    console.log(`\n${taskName}: time at n and 2n (processor time, best of several runs), ratio t(2n)/t(n)`);
    console.log(`${pad('family', 34)}${pad('n', 9)}${pad('t(n) ms', 10)}${pad('t(2n) ms', 10)}${pad('ratio', 7)}MB/s at 2n`);
    for (const family of MESSAGE_FAMILIES) {
      const sizes = [...SIZES, 2 * SIZES[SIZES.length - 1]];
      const times = timeInputs(fn, sizes.map((size) => family.build(size)));
      for (const [index, n] of SIZES.entries()) {
        const small = times[index];
        const large = times[index + 1];
        const ratio = large / small;
        worst = Math.max(worst, ratio);
        const throughput = (2 * n) / KB / KB / (large / 1000);
        console.log(
          `${pad(family.name, 34)}${pad(`${n / KB} KB`, 9)}${pad(small.toFixed(2), 10)}${pad(large.toFixed(2), 10)}` +
            `${pad(ratio.toFixed(2), 7)}${throughput.toFixed(0)}`,
        );
      }
      const growth = times[times.length - 1] / times[0];
      console.log(`${pad('', 34)}${sizes[0] / KB} KB to ${sizes[sizes.length - 1] / KB / KB} MB (x${sizes.length > 1 ? 2 ** (sizes.length - 1) : 1}): time x${growth.toFixed(1)}`);
    }
    console.log(`largest ratio: ${worst.toFixed(2)}`);
  }
}

async function benchDrawing() {
  const chromium = '/usr/bin/chromium';
  if (!existsSync(chromium)) {
    console.log(`\ncard drawing: skipped, ${chromium} is missing`);
    return;
  }
  const bundle = await esbuild.build({
    ...esbuildCommon,
    entryPoints: [join(here, 'drawCardsPage.tsx')],
    write: false,
    format: 'iife',
    minify: true,
    target: 'es2020',
  });
  const script = bundle.outputFiles[0].text;
  const style = readFileSync(join(root, 'page/assets/style.css'), 'utf8');
  const { chromium: launcher } = await import('playwright-core');
  const browser = await launcher.launch({
    executablePath: chromium,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    await page.setContent(`<!doctype html><html><head><meta charset="utf-8"><style>${style}</style></head>` +
      `<body><div id="root"></div><script>${script.replace(/<\/script/gi, '<\\/script')}</script></body></html>`);
    console.log('\ncard drawing in headless Chromium (render + layout, style sheet applied), wall time;');
    console.log('the floor is the same number of elements drawn as plain divs with a short text');
    const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
    for (const count of [100, 1000]) {
      const cards = [];
      const floor = [];
      let elements = 0;
      for (let run = 0; run < 5; run++) {
        const drawn = await page.evaluate((n) => window.drawCards(n), count);
        elements = drawn.elements;
        cards.push(drawn.milliseconds);
        floor.push((await page.evaluate((n) => window.drawPlainElements(n), elements)).milliseconds);
      }
      const cardTime = median(cards);
      const floorTime = median(floor);
      console.log(
        `${pad(`${count} cards`, 12)}${pad(`${elements} elements`, 18)}median ${cardTime.toFixed(1)} ms ` +
          `(best ${Math.min(...cards).toFixed(1)}), floor ${floorTime.toFixed(1)} ms, ratio ${(cardTime / floorTime).toFixed(2)}`,
      );
    }
  } finally {
    await browser.close();
  }
}

const only = process.argv[2];
try {
  if (only !== 'drawing') await benchAnalysis();
  if (only !== 'analysis') await benchDrawing();
} finally {
  rmSync(work, { recursive: true, force: true });
}

// Drawing hostile and very large reviews in headless Chromium.
//
// Run from the project root:   node bench/page/hostileDrawBench.mjs [inputs|large] [REPETITIONS]
// (no argument runs both parts; REPETITIONS, 100000 by default, sizes the
// pathological inputs).
//
// Part "inputs": each pathological input of the message analysis (long runs of
// path characters, unclosed fences, asterisk runs, units repeated 100,000
// times; tests/fixtures/hostileReviewText.ts) as the message of a one-card
// review, drawn by the real results panel with the style sheet applied.
// Prints the analysis alone (parse, classify and format every line), the draw
// (render, style and layout, analysis included), the wait for the next frame
// to be painted, the time until the slices near the view have drawn, a
// redraw, and the time to scroll the card to its end until everything is
// drawn (medians of 3 runs); the draw is held against the goal of 100 ms.
// "elements" gives those drawn at first and those drawn in all. An ordinary
// short message comes first: its paint and settle figures are the floor that
// painting this page costs here (headless, software raster).
//
// Part "large": a review of 5,000 suggestions with 50 KB messages (about
// 250 MB of JSON): the time to parse the body, to draw the panel until the
// cards near the view have drawn, to draw it again (any change of screen
// state does), and to scroll to the middle and the end; with the page's
// memory from the DevTools protocol (Performance.getMetrics: JSHeapUsedSize,
// DOM nodes) after each step.
import * as esbuild from 'esbuild';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const chromiumPath = '/usr/bin/chromium';
const GOAL_MS = 100;
const MB = 1024 * 1024;

function pad(text, width) {
  return String(text).padEnd(width);
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function openBenchPage(repetitions) {
  const bundle = await esbuild.build({
    entryPoints: [join(here, 'hostileDrawPage.tsx')],
    bundle: true,
    write: false,
    format: 'iife',
    minify: true,
    target: 'es2020',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    logLevel: 'warning',
  });
  const script = bundle.outputFiles[0].text;
  const style = readFileSync(join(root, 'page/assets/style.css'), 'utf8');
  const { chromium } = await import('playwright-core');
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await page.setContent(
    `<!doctype html><html><head><meta charset="utf-8"><style>${style}</style></head>` +
      `<body><div id="root"></div><script>window.repetitions = ${repetitions};</script><script>${script.replace(/<\/script/gi, '<\\/script')}</script></body></html>`,
  );
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const memory = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
    return `JS heap ${(metrics.JSHeapUsedSize / MB).toFixed(0)} MB, ${metrics.Nodes} DOM nodes`;
  };
  return { browser, page, memory };
}

async function benchInputs(page, repetitions) {
  const names = await page.evaluate(() => window.inputNames);
  console.log(
    `\npathological inputs (units repeated ${repetitions} times), one card each, medians of 3 runs, in ms: analysis alone; ` +
      `draw (render, style, layout); paint (until the next frame is painted); settled (the slices near the view drawn); ` +
      `pause (the longest task while settling, 0 when none over 50 ms); redraw; ` +
      `to end (scrolled down past the end of what is drawn until all is, one run, given up after 30 s); goal ${GOAL_MS} ms per draw`,
  );
  console.log(
    `${pad('input', 34)}${pad('chars', 9)}${pad('elements', 17)}${pad('analysis', 10)}${pad('draw', 8)}` +
      `${pad('paint', 7)}${pad('settled', 9)}${pad('pause', 7)}${pad('redraw', 8)}${pad('to end', 9)}goal`,
  );
  let met = 0;
  for (const [index, name] of names.entries()) {
    const runs = [];
    // Scrolling to the end is timed once, in the last run.
    for (let run = 0; run < 3; run++) runs.push(await page.evaluate(([i, toEnd]) => window.drawInput(i, toEnd), [index, run === 2]));
    const length = await page.evaluate((i) => window.inputLength(i), index);
    const figure = (key) => median(runs.map((r) => r[key]));
    const draw = figure('drawMs');
    const ok = draw < GOAL_MS;
    if (ok && index > 0) met++; // the first row is the floor, not an input
    console.log(
      `${pad(name, 34)}${pad(length, 9)}${pad(`${runs[2].elements}/${runs[2].allElements}`, 17)}` +
        `${pad(figure('analysisMs').toFixed(1), 10)}${pad(draw.toFixed(1), 8)}${pad(figure('paintMs').toFixed(0), 7)}` +
        `${pad(figure('settledMs').toFixed(0), 9)}${pad(figure('longestPauseMs').toFixed(0), 7)}` +
        `${pad(figure('redrawMs').toFixed(1), 8)}${pad(Number.isNaN(runs[2].toEndMs) ? '>30000' : runs[2].toEndMs.toFixed(0), 9)}` +
        `${ok ? 'met' : `MISSED (x${(draw / GOAL_MS).toFixed(1)})`}`,
    );
    await page.evaluate(() => window.clearPanel());
  }
  console.log(`goal met by ${met} of ${names.length - 1} pathological inputs`);
}

async function benchLarge(page, memory) {
  const count = 5000;
  const size = 50 * 1024;
  console.log(`\na review of ${count} suggestions with ${size / 1024} KB messages`);
  const chars = await page.evaluate(([n, s]) => window.makeLargeBody(n, s), [count, size]);
  console.log(`body: ${(chars / MB).toFixed(0)} MB of JSON; before drawing: ${await memory()}`);
  const drawn = await page.evaluate(() => window.drawLargeBody());
  console.log(`parse the body: ${drawn.parseMs.toFixed(0)} ms`);
  console.log(
    `draw: ${drawn.firstDrawMs.toFixed(0)} ms to the first paint, ${drawn.settledMs.toFixed(0)} ms until the cards near the view ` +
      `have drawn (${drawn.cards} cards, ${drawn.drawnCards} with columns, ${drawn.elements} elements)`,
  );
  console.log(`redraw after a change of screen state: ${drawn.redrawMs.toFixed(0)} ms`);
  console.log(`after drawing: ${await memory()}`);
  for (const fraction of [0.5, 1]) {
    const scrolled = await page.evaluate((f) => window.scrollLarge(f), fraction);
    console.log(
      `scroll to ${fraction * 100}%: ${scrolled.milliseconds.toFixed(0)} ms until drawn ` +
        `(${scrolled.drawnCards} cards with columns, ${scrolled.elements} elements); ${await memory()}`,
    );
  }
  const still = Date.now();
  await page.evaluate(() => document.title);
  console.log(`page answers a script call in ${Date.now() - still} ms`);
}

if (!existsSync(chromiumPath)) {
  console.log(`skipped: ${chromiumPath} is missing`);
} else {
  const only = process.argv[2];
  const repetitions = Number(process.argv[3] ?? 100_000);
  const { browser, page, memory } = await openBenchPage(repetitions);
  try {
    if (only !== 'large') await benchInputs(page, repetitions);
    if (only !== 'inputs') await benchLarge(page, memory);
  } finally {
    await browser.close();
  }
}

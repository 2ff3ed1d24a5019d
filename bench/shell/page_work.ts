// Measurements run in a page that has reached its first paint (the runner
// bundles this file and hands it to each window as a document-start script):
//   - the bridge round trip (page -> shell -> page) of the App module's
//     "getAppVersion", where the shell's bridge function exists;
//   - drawing 1,000 cards (the results panel with the page's style sheet
//     applied) and, as a floor, as many plain elements;
//   - parseReviewMessage time at n and 2n up to 1 MB for every message family.
// Results go out through the first-paint reporter as "result NAME JSON".
// Timers here have 1 ms steps in WebKit, so short operations are timed in
// batches and divided.
import '../page/drawCardsPage';
import { parseReviewMessage } from '../../page/src/review/parseReviewMessage';
import { MESSAGE_FAMILIES } from '../page/benchMessages';

interface BenchWindow {
  __kwBenchAfterPaint?: () => void;
  __kwBenchReport: (line: string) => void;
  __kwBenchSkipParse?: boolean;
  __kestrelwoodPost?: (request: Record<string, unknown>) => void;
  [property: string]: unknown;
}
const page = window as unknown as BenchWindow & Window;

function report(name: string, value: unknown): void {
  page.__kwBenchReport(`result ${name} ${JSON.stringify(value)}`);
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[sorted.length >> 1]!;
}

const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

/** One App "getAppVersion" through the bridge; resolves with the answer. */
function askVersion(post: (request: Record<string, unknown>) => void): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const ids = new Uint32Array(2);
    crypto.getRandomValues(ids);
    const [ok, err] = [ids[0]!, ids[1]!];
    const settle = (name: string, other: string, done: (value: unknown) => void) =>
      Object.defineProperty(page, name, {
        value: (value: unknown) => {
          delete page[name];
          delete page[other];
          done(value);
        },
        writable: false,
        configurable: true,
      });
    settle(`_${ok}`, `_${err}`, resolve);
    settle(`_${err}`, `_${ok}`, reject);
    post({ cmd: 'kestrelwoodNative', callback: ok, error: err, module: 'App', message: { cmd: 'getAppVersion' } });
  });
}

async function benchBridge(): Promise<void> {
  const post = page.__kestrelwoodPost;
  if (typeof post !== 'function') return;
  const batch = 25;
  const version = await askVersion(post);
  for (let i = 0; i < batch; i++) await askVersion(post);  // warm-up
  const perTrip: number[] = [];
  for (let round = 0; round < 9; round++) {
    const start = performance.now();
    for (let i = 0; i < batch; i++) await askVersion(post);
    perTrip.push((performance.now() - start) / batch);
  }
  report('bridge', { version, batch, batches: perTrip.length, medianMs: median(perTrip), perTripMs: perTrip });
}

async function benchDrawing(): Promise<void> {
  const cards: number[] = [];
  const plain: number[] = [];
  let elements = 0;
  page.drawCards(1000);  // warm-up
  await pause();
  for (let run = 0; run < 5; run++) {
    const drawn = page.drawCards(1000);
    elements = drawn.elements;
    cards.push(drawn.milliseconds);
    await pause();
    plain.push(page.drawPlainElements(elements).milliseconds);
    await pause();
  }
  report('draw', { cards: 1000, elements, medianMs: median(cards), floorMs: median(plain), runsMs: cards });
}

const KB = 1024;
const SIZES = [128 * KB, 256 * KB, 512 * KB, 1024 * KB];

/** Milliseconds per call, averaged over `reps` calls (chosen to fill about 40 ms). */
function timeCall(message: string, reps: number): number {
  const start = performance.now();
  for (let i = 0; i < reps; i++) parseReviewMessage(message);
  return (performance.now() - start) / reps;
}

async function benchParse(): Promise<void> {
  const families: { name: string; ms: number[]; ratios: number[]; mbPerSecondAt1MB: number }[] = [];
  for (const family of MESSAGE_FAMILIES) {
    const inputs = SIZES.map((size) => family.build(size));
    const reps = inputs.map((input) => {
      const start = performance.now();
      parseReviewMessage(input);
      const once = Math.max(performance.now() - start, 0.05);
      return Math.max(1, Math.ceil(40 / once));
    });
    const best = inputs.map(() => Infinity);
    for (let run = 0; run < 7; run++) {
      inputs.forEach((input, index) => {
        best[index] = Math.min(best[index]!, timeCall(input, reps[index]!));
      });
      await pause();
    }
    const ratios = best.slice(1).map((t, index) => t / best[index]!);
    families.push({
      name: family.name,
      ms: best,
      ratios,
      mbPerSecondAt1MB: 1 / (best[best.length - 1]! / 1000),
    });
  }
  report('parse', { sizesKB: SIZES.map((s) => s / KB), families });
}

page.__kwBenchAfterPaint = async () => {
  try {
    await benchBridge();
    await benchDrawing();
    if (!page.__kwBenchSkipParse) await benchParse();
    report('done', true);
  } catch (failure) {
    report('failed', String(failure));
  }
};

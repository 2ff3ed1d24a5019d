// A standalone page for the hostile-drawing benchmark: it draws a results
// panel from the real components (style sheet applied by the runner) and
// reports how long drawing and layout took.
import { render } from 'preact';
import { classifyReviewLine } from '../../page/src/review/classifyReviewLine';
import { parseReviewMessage } from '../../page/src/review/parseReviewMessage';
import { ResultsPanel } from '../../page/src/review/ResultsPanel';
import type { ReviewResult } from '../../page/src/service/reviewTypes';
import { largeReviewBody, longReviewMessage, pathologicalInputs } from '../../tests/fixtures/hostileReviewText';

// The runner sets the number of repetitions before this script runs.
const inputs = pathologicalInputs((window as unknown as { repetitions?: number }).repetitions);

export interface Drawn {
  /** Analysis alone: parse the message, classify and format every line of the review column. */
  analysisMs: number;
  /** Render, layout and the first frame painted (the analysis included). */
  drawMs: number;
  /** Until the slices near the view have drawn and nothing changes any more. */
  settledMs: number;
  /** The same panel drawn again from the same result, as after any change of screen state. */
  redrawMs: number;
  elements: number;
  /** Elements once the card is drawn to its end. */
  allElements: number;
  /** Scrolling to the end until everything is drawn (NaN: not asked for, or given up). */
  toEndMs: number;
}

export interface LargeDrawn {
  /** JSON.parse of the whole body, as the page's HTTP client does. */
  parseMs: number;
  /** The synchronous render and layout. */
  firstDrawMs: number;
  /** Until the cards near the view have drawn their columns and nothing changes any more. */
  settledMs: number;
  redrawMs: number;
  cards: number;
  drawnCards: number;
  elements: number;
}

declare global {
  interface Window {
    inputNames: string[];
    inputLength: (index: number) => number;
    drawInput: (index: number, toEnd: boolean) => Promise<Drawn>;
    makeLargeBody: (count: number, size: number) => number;
    drawLargeBody: () => Promise<LargeDrawn>;
    scrollLarge: (fraction: number) => Promise<{ milliseconds: number; drawnCards: number; elements: number }>;
    clearPanel: () => void;
  }
}

function clearRoot(): HTMLElement {
  const root = document.getElementById('root')!;
  render(null, root);
  root.textContent = '';
  void root.offsetHeight;
  return root;
}

function analyse(messages: string[]): number {
  const start = performance.now();
  for (const message of messages) {
    for (const section of parseReviewMessage(message).textSections) {
      for (const line of section.split('\n')) classifyReviewLine(line);
    }
  }
  return performance.now() - start;
}

/** Resolves after the next frame has been painted. */
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/**
 * Resolves once `measure` has not changed for three frames, or after
 * `limitMs`; gives its last value.
 */
async function settle(measure: () => number, limitMs = Infinity): Promise<number> {
  const start = performance.now();
  let last = -1;
  let still = 0;
  while (still < 3 && performance.now() - start < limitMs) {
    await nextFrame();
    const value = measure();
    still = value === last ? still + 1 : 0;
    last = value;
  }
  return last;
}

/** Scrolling a card to its end is given up after this long; the figure then shows as missing. */
const TO_END_LIMIT_MS = 30_000;

async function draw(result: ReviewResult, toEnd: boolean): Promise<Drawn> {
  const root = clearRoot();
  const analysisMs = analyse(result.suggestions.map((suggestion) => suggestion.message));
  await nextFrame();
  let start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight; // style and layout belong to the figure
  await nextFrame();
  const drawMs = performance.now() - start;
  const elementCount = () => root.getElementsByTagName('*').length;
  // Text-only slices add no element: count the characters drawn too.
  const drawnSoFar = () => elementCount() * 1e8 + (root.textContent?.length ?? 0);
  await settle(drawnSoFar);
  const elements = elementCount();
  const settledMs = performance.now() - start;
  start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight;
  const redrawMs = performance.now() - start;
  // Scroll to the end until nothing more draws.
  let toEndMs = NaN;
  if (toEnd) {
    const panel = root.querySelector('.review-results')!;
    start = performance.now();
    await settle(() => {
      panel.scrollTop = panel.scrollHeight;
      return drawnSoFar();
    }, TO_END_LIMIT_MS);
    toEndMs = root.querySelector('.more-below') ? NaN : performance.now() - start;
  }
  return { analysisMs, drawMs, settledMs, redrawMs, elements, allElements: elementCount(), toEndMs };
}

window.inputNames = inputs.map((input) => input.name);
window.inputLength = (index) => inputs[index]!.message.length;
window.drawInput = (index, toEnd) =>
  draw(
    {
      summary: inputs[index]!.name,
      suggestions: [{ severity: 'high', category: 'security', file: 'src/a.rs', line: 1, message: inputs[index]!.message }],
    },
    toEnd,
  );
/** Resolves once the number of drawn card columns has not changed for three frames. */
const settleCards = (root: HTMLElement) => settle(() => root.querySelectorAll('.review-columns > .source-column').length);

let largeBody = '';

window.makeLargeBody = (count, size) => {
  const { head, chunk, count: repeats, tail } = largeReviewBody(count, longReviewMessage(size));
  largeBody = head + chunk.repeat(repeats) + tail;
  return largeBody.length;
};

window.drawLargeBody = async () => {
  const root = clearRoot();
  let start = performance.now();
  const result = JSON.parse(largeBody) as ReviewResult;
  const parseMs = performance.now() - start;
  start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight;
  const firstDrawMs = performance.now() - start;
  const drawnCards = await settleCards(root);
  const settledMs = performance.now() - start;
  start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight;
  const redrawMs = performance.now() - start;
  return {
    parseMs,
    firstDrawMs,
    settledMs,
    redrawMs,
    cards: root.querySelectorAll('.review-item').length,
    drawnCards,
    elements: root.querySelectorAll('*').length,
  };
};

/** Scrolls the results panel to `fraction` of its height and waits for the cards there. */
window.scrollLarge = async (fraction) => {
  const root = document.getElementById('root')!;
  const panel = root.querySelector('.review-results')!;
  const start = performance.now();
  panel.scrollTop = fraction * (panel.scrollHeight - panel.clientHeight);
  const drawnCards = await settleCards(root);
  return { milliseconds: performance.now() - start, drawnCards, elements: root.querySelectorAll('*').length };
};

window.clearPanel = () => void clearRoot();

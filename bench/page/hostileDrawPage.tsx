// A standalone page for the hostile-drawing benchmark: it draws a results
// panel from the real components (style sheet applied by the runner) and
// reports how long drawing and layout took.
import { render } from 'preact';
import { classifyReviewLine } from '../../page/src/review/classifyReviewLine';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { parseReviewMessage } from '../../page/src/review/parseReviewMessage';
import { ResultsPanel } from '../../page/src/review/ResultsPanel';
import type { ReviewResult } from '../../page/src/service/reviewTypes';
import { largeReviewBody, longReviewMessage, pathologicalInputs } from '../../tests/fixtures/hostileReviewText';
import { clearRoot } from './clearRoot';

// The runner sets the number of repetitions before this script runs. An
// ordinary short message comes first, as the floor of every figure.
const inputs = [
  { name: 'ordinary short message (floor)', message: 'Looks good overall; see src/a.rs:3, **bold** and `code`.' },
  ...pathologicalInputs((window as unknown as { repetitions?: number }).repetitions),
];

export interface Drawn {
  /** Analysis alone: parse the message, classify and format every line of the review column. */
  analysisMs: number;
  /** Render, style and layout (the analysis included). */
  drawMs: number;
  /** From the end of the draw until the next frame has been painted. */
  paintMs: number;
  /** Until the slices near the view have drawn and nothing changes any more. */
  settledMs: number;
  /** The longest task after the draw, until settled (0: none over 50 ms). */
  longestPauseMs: number;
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

function analyse(messages: string[]): number {
  const start = performance.now();
  for (const message of messages) {
    for (const section of parseReviewMessage(message).textSections) {
      for (const text of section.split('\n')) {
        const line = classifyReviewLine(text);
        if (line?.kind === 'paragraph') formatReviewParagraph(line.line);
      }
    }
  }
  return performance.now() - start;
}

/** Resolves after the next frame has been painted. */
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Resolves once `measure` has not changed for three frames; gives its last value. */
async function settle(measure: () => number): Promise<number> {
  let last = -1;
  let still = 0;
  while (still < 3) {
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
  const drawMs = performance.now() - start;
  await nextFrame();
  const paintMs = performance.now() - start - drawMs;
  const elementCount = () => root.getElementsByTagName('*').length;
  // Text-only slices add no element: count the characters drawn too.
  const drawnSoFar = () => elementCount() * 1e8 + (root.textContent?.length ?? 0);
  // The longest task while the slices near the view draw: how long the page stops answering.
  let longestPauseMs = 0;
  const pauses = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) longestPauseMs = Math.max(longestPauseMs, entry.duration);
  });
  pauses.observe({ type: 'longtask' });
  await settle(drawnSoFar);
  pauses.disconnect();
  const elements = elementCount();
  const settledMs = performance.now() - start;
  start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight;
  const redrawMs = performance.now() - start;
  // Scroll down as a reader does, past the end of what each column has drawn,
  // until everything is drawn.
  let toEndMs = NaN;
  if (toEnd) {
    start = performance.now();
    for (let marker = root.querySelector('.more-below'); marker; marker = root.querySelector('.more-below')) {
      if (performance.now() - start > TO_END_LIMIT_MS) break;
      marker.scrollIntoView({ block: 'center' });
      await nextFrame();
    }
    toEndMs = root.querySelector('.more-below') ? NaN : performance.now() - start;
  }
  return { analysisMs, drawMs, paintMs, settledMs, longestPauseMs, redrawMs, elements, allElements: elementCount(), toEndMs };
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

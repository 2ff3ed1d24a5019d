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
  /** Render and layout of the whole panel (the analysis included). */
  drawMs: number;
  /** The same panel drawn again from the same result, as after any change of screen state. */
  redrawMs: number;
  elements: number;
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
    drawInput: (index: number) => Drawn;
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

function draw(result: ReviewResult): Drawn {
  const root = clearRoot();
  const analysisMs = analyse(result.suggestions.map((suggestion) => suggestion.message));
  let start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight; // style and layout belong to the figure
  const drawMs = performance.now() - start;
  start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight;
  const redrawMs = performance.now() - start;
  return { analysisMs, drawMs, redrawMs, elements: root.querySelectorAll('*').length };
}

window.inputNames = inputs.map((input) => input.name);
window.inputLength = (index) => inputs[index]!.message.length;
window.drawInput = (index) =>
  draw({
    summary: inputs[index]!.name,
    suggestions: [{ severity: 'high', category: 'security', file: 'src/a.rs', line: 1, message: inputs[index]!.message }],
  });
/** Resolves once the number of drawn card columns has not changed for three frames. */
async function settle(root: HTMLElement): Promise<number> {
  const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  let last = -1;
  let still = 0;
  while (still < 3) {
    await frame();
    const drawn = root.querySelectorAll('.review-columns > .source-column').length;
    still = drawn === last ? still + 1 : 0;
    last = drawn;
  }
  return last;
}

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
  const drawnCards = await settle(root);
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
  const drawnCards = await settle(root);
  return { milliseconds: performance.now() - start, drawnCards, elements: root.querySelectorAll('*').length };
};

window.clearPanel = () => void clearRoot();

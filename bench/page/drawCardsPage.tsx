// A standalone page for the card-drawing benchmark: it draws a results panel
// with a given number of cards and reports how long drawing and layout took.
import { render } from 'preact';
import { ResultsPanel } from '../../page/src/review/ResultsPanel';
import type { ReviewResult, Suggestion } from '../../page/src/service/reviewTypes';
import { MESSAGE_FAMILIES } from './benchMessages';
import { clearRoot } from './clearRoot';

const SEVERITIES = ['high', 'medium', 'low', 'critical'];
const realistic = MESSAGE_FAMILIES[0]!.build;

function makeResult(count: number): ReviewResult {
  const suggestions: Suggestion[] = [];
  for (let i = 0; i < count; i++) {
    suggestions.push({
      severity: SEVERITIES[i % SEVERITIES.length]!,
      category: `category-${i % 7}`,
      file: i % 3 === 0 ? undefined : `src/file${i}.rs`,
      line: i % 2 === 0 ? i + 1 : undefined,
      message: i % 5 === 4 ? 'Looks good overall.' : realistic(600 + (i % 4) * 200),
    });
  }
  return { summary: `${count} suggestions`, suggestions };
}

export interface Drawn {
  milliseconds: number;
  elements: number;
}

declare global {
  interface Window {
    drawCards: (count: number) => Drawn;
    drawPlainElements: (count: number) => Drawn;
  }
}

window.drawCards = (count) => {
  const root = clearRoot();
  const result = makeResult(count);
  const start = performance.now();
  render(<ResultsPanel result={result} onApply={() => {}} />, root);
  void root.offsetHeight; // include style and layout in the figure
  return { milliseconds: performance.now() - start, elements: root.querySelectorAll('*').length };
};

/** A floor for comparison: the same number of elements as plain divs with a short text. */
window.drawPlainElements = (count) => {
  const root = clearRoot();
  const start = performance.now();
  for (let i = 0; i < count; i++) {
    const div = document.createElement('div');
    div.textContent = `element ${i}`;
    root.appendChild(div);
  }
  void root.offsetHeight;
  return { milliseconds: performance.now() - start, elements: count };
};

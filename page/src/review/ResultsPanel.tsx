// The results of a review: heading, summary, and one card per suggestion in
// the order received. The result comes from the review service, so its shape
// is checked here too: a summary that is not text draws an empty summary, a
// suggestion list that is not a list draws no cards.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { ReviewResult, Suggestion } from '../service/reviewTypes';
import { createNearWatcher } from './nearViewport';
import { DeferredSuggestionCard, SuggestionCard } from './SuggestionCard';

export interface ResultsPanelProps {
  result: ReviewResult;
  onApply: (suggestion: Suggestion) => void;
  /** Shows the "new" badge of suggestions marked `is_new` (a service with history marks them). */
  marksNew?: boolean;
}

/**
 * Message text that is drawn at once. Cards past it draw their columns only
 * while near the view: thousands of long messages drawn whole would take
 * minutes and more memory than the page has.
 */
export const EAGER_MESSAGE_CHARS = 256 * 1024;

/** How many leading cards fit in the eager budget; at least one. */
function eagerCardCount(suggestions: readonly unknown[]): number {
  let chars = 0;
  for (let index = 0; index < suggestions.length; index++) {
    const entry = suggestions[index];
    const message = typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>).message : undefined;
    chars += typeof message === 'string' ? message.length : 0;
    if (chars > EAGER_MESSAGE_CHARS && index > 0) return index;
  }
  return suggestions.length;
}

export function ResultsPanel({ result, onApply, marksNew = false }: ResultsPanelProps) {
  const body = (typeof result === 'object' && result !== null ? result : {}) as Record<string, unknown>;
  const summary = typeof body.summary === 'string' ? body.summary : '';
  const suggestions: unknown[] = Array.isArray(body.suggestions) ? body.suggestions : [];
  const eager = eagerCardCount(suggestions);
  const panel = useRef<HTMLDivElement>(null);
  const [watcher] = useState(() => createNearWatcher(() => panel.current));
  useEffect(() => () => watcher.disconnect(), [watcher]);
  return (
    <div class="review-results" ref={panel}>
      <div class="review-header">
        <h2>Code Review Results</h2>
        <p class="summary">{summary}</p>
      </div>
      <div class="review-content">
        {suggestions.map((suggestion, index) =>
          index < eager ? (
            <SuggestionCard key={index} suggestion={suggestion} onApply={onApply} watcher={watcher} marksNew={marksNew} />
          ) : (
            <DeferredSuggestionCard key={index} suggestion={suggestion} onApply={onApply} watcher={watcher} marksNew={marksNew} />
          ),
        )}
      </div>
    </div>
  );
}

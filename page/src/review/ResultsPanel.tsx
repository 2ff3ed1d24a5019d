// The results of a review: heading, summary, and one card per suggestion in
// the order received. The result comes from the review service, so its shape
// is checked here too: a summary that is not text draws an empty summary, a
// suggestion list that is not a list draws no cards.
import type { ReviewResult, Suggestion } from '../service/reviewTypes';
import { SuggestionCard } from './SuggestionCard';

export interface ResultsPanelProps {
  result: ReviewResult;
  onApply: (suggestion: Suggestion) => void;
}

export function ResultsPanel({ result, onApply }: ResultsPanelProps) {
  const body = (typeof result === 'object' && result !== null ? result : {}) as Record<string, unknown>;
  const summary = typeof body.summary === 'string' ? body.summary : '';
  const suggestions: unknown[] = Array.isArray(body.suggestions) ? body.suggestions : [];
  return (
    <div class="review-results">
      <div class="review-header">
        <h2>Code Review Results</h2>
        <p class="summary">{summary}</p>
      </div>
      <div class="review-content">
        {suggestions.map((suggestion, index) => (
          <SuggestionCard key={index} suggestion={suggestion} onApply={onApply} />
        ))}
      </div>
    </div>
  );
}

// Placeholder until the results panel is built: the screen's slot for it.
import type { ReviewResult, Suggestion } from '../service/reviewTypes';

export interface ResultsPanelProps {
  result: ReviewResult;
  onApply: (suggestion: Suggestion) => void;
}

export function ResultsPanel(_props: ResultsPanelProps) {
  return <div class="review-results" />;
}

// One card per suggestion: the source column and the review column, both
// drawn from the analysis of the suggestion's message.
import type { Suggestion } from '../service/reviewTypes';
import { parseReviewMessage } from './parseReviewMessage';
import { readSuggestion } from './readSuggestion';
import { ReviewColumn } from './ReviewColumn';
import { SourceColumn } from './SourceColumn';

interface SuggestionCardProps {
  /** The entry as the service sent it; handed back unchanged on apply. */
  suggestion: unknown;
  onApply: (suggestion: Suggestion) => void;
}

export function SuggestionCard({ suggestion, onApply }: SuggestionCardProps) {
  const fields = readSuggestion(suggestion);
  const parsed = parseReviewMessage(fields.message);
  return (
    <div class="review-item">
      <div class="review-columns">
        <SourceColumn fields={fields} parsed={parsed} onApply={() => onApply(suggestion as Suggestion)} />
        <ReviewColumn textSections={parsed.textSections} />
      </div>
    </div>
  );
}

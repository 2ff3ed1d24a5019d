// The results of a review: heading, summary, and one card per suggestion in
// the order received. The result comes from the review service, so its shape
// is checked here too: a summary that is not text draws an empty summary, a
// suggestion list that is not a list draws no cards. With a service that
// dismisses findings, the dismissed ones can be shown, greyed, under the
// results.
import { useEffect, useRef, useState } from 'preact/hooks';
import { readFingerprint, type DismissedFinding } from '../service/readDismissals';
import type { ReviewResult, Suggestion } from '../service/reviewTypes';
import type { CardDismissal } from './DismissControls';
import { createNearWatcher, type NearWatcher } from './nearViewport';
import { DeferredSuggestionCard, SuggestionCard } from './SuggestionCard';

/** What the panel needs from a service that dismisses findings. */
export interface ResultsDismissal {
  /** The findings this result leaves out as dismissed. */
  dismissed: DismissedFinding[];
  /** Whether they are drawn under the results. */
  shown: boolean;
  onToggle(): void;
  onDismiss(fingerprint: string, reason: string): Promise<boolean>;
  onRestore(fingerprint: string): Promise<void>;
}

export interface ResultsPanelProps {
  result: ReviewResult;
  onApply: (suggestion: Suggestion) => void;
  /** Shows the "new" badge of suggestions marked `is_new` (a service with history marks them). */
  marksNew?: boolean;
  /** Given only by a service that dismisses findings. */
  dismissal?: ResultsDismissal | undefined;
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

interface CardListProps {
  suggestions: unknown[];
  onApply: (suggestion: Suggestion) => void;
  watcher: NearWatcher;
  marksNew: boolean;
  dismissalOf: (suggestion: unknown, index: number) => CardDismissal | undefined;
}

/** One card per suggestion, the leading ones drawn at once and the rest as they come near the view. */
function cardList({ suggestions, onApply, watcher, marksNew, dismissalOf }: CardListProps) {
  const eager = eagerCardCount(suggestions);
  return suggestions.map((suggestion, index) => {
    const Card = index < eager ? SuggestionCard : DeferredSuggestionCard;
    return (
      <Card
        key={index}
        suggestion={suggestion}
        onApply={onApply}
        watcher={watcher}
        marksNew={marksNew}
        dismissal={dismissalOf(suggestion, index)}
      />
    );
  });
}

/** The cards' Dismiss: on every card whose suggestion has a fingerprint. */
function dismissableOf(dismissal: ResultsDismissal | undefined) {
  return (suggestion: unknown): CardDismissal | undefined => {
    if (dismissal === undefined) return undefined;
    const fingerprint = readFingerprint(suggestion);
    return fingerprint === null ? undefined : { kind: 'dismissable', fingerprint, onDismiss: dismissal.onDismiss };
  };
}

/** The toggle under the results and, while shown, the dismissed findings, greyed, each with Restore. */
function DismissedFindings(props: { dismissal: ResultsDismissal; onApply: (s: Suggestion) => void; watcher: NearWatcher; marksNew: boolean }) {
  const { dismissal } = props;
  const findings = dismissal.dismissed;
  return (
    <div class="dismissed-findings">
      <button type="button" class="dismissed-toggle" aria-expanded={dismissal.shown} onClick={dismissal.onToggle}>
        {dismissal.shown ? 'Hide dismissed' : 'Show dismissed'}
      </button>
      {dismissal.shown && (
        <div class="dismissed-list">
          {cardList({
            ...props,
            suggestions: findings.map((finding) => finding.suggestion),
            dismissalOf: (_suggestion, index) => ({
              kind: 'dismissed',
              fingerprint: findings[index]!.fingerprint,
              reason: findings[index]!.reason,
              onRestore: dismissal.onRestore,
            }),
          })}
        </div>
      )}
    </div>
  );
}

export function ResultsPanel({ result, onApply, marksNew = false, dismissal }: ResultsPanelProps) {
  const body = (typeof result === 'object' && result !== null ? result : {}) as Record<string, unknown>;
  const summary = typeof body.summary === 'string' ? body.summary : '';
  const suggestions: unknown[] = Array.isArray(body.suggestions) ? body.suggestions : [];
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
        {cardList({ suggestions, onApply, watcher, marksNew, dismissalOf: dismissableOf(dismissal) })}
      </div>
      {dismissal !== undefined && dismissal.dismissed.length > 0 && (
        <DismissedFindings dismissal={dismissal} onApply={onApply} watcher={watcher} marksNew={marksNew} />
      )}
    </div>
  );
}

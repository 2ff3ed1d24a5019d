// Moving a finding between the results and the dismissed findings, by its
// fingerprint. A dismissal is the service's by fingerprint, so every card
// that carries it moves together. Pure: the operations apply these to the
// state as it is when the service's answer arrives.
import { readFingerprint, type DismissedFinding } from '../service/readDismissals';
import type { ReviewScreenState } from './ReviewScreenState';

/** The suggestions with `fingerprint` leave the results and join the dismissed findings with `reason`. */
export function moveToDismissed(state: ReviewScreenState, fingerprint: string, reason: string): ReviewScreenState {
  const result = state.reviewResult;
  if (result === null) return state;
  const moving = result.suggestions.filter((suggestion) => readFingerprint(suggestion) === fingerprint);
  if (moving.length === 0) return state;
  return {
    ...state,
    reviewResult: { ...result, suggestions: result.suggestions.filter((suggestion) => !moving.includes(suggestion)) },
    dismissedFindings: [...(state.dismissedFindings ?? []), ...moving.map((suggestion) => ({ fingerprint, reason, suggestion }))],
  };
}

/**
 * The dismissed findings with `fingerprint` go back to the end of the
 * results. With none left the list folds away, to open folded next time.
 */
export function moveToResults(state: ReviewScreenState, fingerprint: string): ReviewScreenState {
  const result = state.reviewResult;
  const dismissed = state.dismissedFindings ?? [];
  const moving = dismissed.filter((finding) => finding.fingerprint === fingerprint);
  if (result === null || moving.length === 0) return state;
  const staying: DismissedFinding[] = dismissed.filter((finding) => finding.fingerprint !== fingerprint);
  return {
    ...state,
    reviewResult: { ...result, suggestions: [...result.suggestions, ...moving.map((finding) => finding.suggestion)] },
    dismissedFindings: staying,
    showDismissed: staying.length > 0 && state.showDismissed === true,
  };
}

// Reads the fields a card draws from a suggestion the review service sent.
// The body is untrusted: a field that is missing or of the wrong type falls
// back to a fixed value instead of breaking the card; valid values pass as
// received.
import type { Suggestion } from '../service/reviewTypes';

/** Shown (upper-cased on the badge) when a suggestion carries no severity text. */
export const UNKNOWN_SEVERITY = 'unknown';
/** Shown when a suggestion carries no category text. */
export const UNKNOWN_CATEGORY = 'uncategorized';

export interface SuggestionFields {
  severity: string;
  category: string;
  message: string;
  /** Set only when the file is present: a non-empty string. */
  file: string | null;
  /** Set only when the line is present: a finite number other than 0. */
  line: number | null;
  /** The service found this suggestion new since its last review of the same branches (`is_new` true). */
  isNew: boolean;
}

function field(entry: unknown, name: keyof Suggestion | 'is_new'): unknown {
  return typeof entry === 'object' && entry !== null ? (entry as Record<string, unknown>)[name] : undefined;
}

export function readSuggestion(entry: unknown): SuggestionFields {
  const severity = field(entry, 'severity');
  const category = field(entry, 'category');
  const message = field(entry, 'message');
  const file = field(entry, 'file');
  const line = field(entry, 'line');
  return {
    severity: typeof severity === 'string' ? severity : UNKNOWN_SEVERITY,
    category: typeof category === 'string' ? category : UNKNOWN_CATEGORY,
    message: typeof message === 'string' ? message : '',
    file: typeof file === 'string' && file !== '' ? file : null,
    line: typeof line === 'number' && Number.isFinite(line) && line !== 0 ? line : null,
    isNew: field(entry, 'is_new') === true,
  };
}

import { HttpError } from '../service/httpClient';
import type { ApplySuggestionRequest, ApplySuggestionResult, Suggestion } from '../service/reviewTypes';

export const MISSING_LOCATION_ALERT = 'Cannot apply suggestion: missing file or line information';

/**
 * The request that applies a suggestion, fields in wire order, or null when
 * the repository, the file or the line is missing. A line counts only as a
 * non-zero number; a message that is not text is sent as empty text.
 */
export function buildApplyRequest(repoPath: string, suggestion: Suggestion): ApplySuggestionRequest | null {
  const { file, line, message } = suggestion as Partial<Record<keyof Suggestion, unknown>>;
  if (repoPath === '' || typeof file !== 'string' || file === '') return null;
  if (typeof line !== 'number' || !Number.isFinite(line) || line === 0) return null;
  return {
    repo_path: repoPath,
    file_path: file,
    line_number: line,
    suggestion: typeof message === 'string' ? message : '',
    original_line: null,
  };
}

export function applyResultAlert(result: ApplySuggestionResult): string {
  return result.success ? `✅ ${result.message}` : `❌ Failed to apply suggestion: ${result.message}`;
}

/** First non-empty of: the body's `message`, the failure's message, "Unknown error". */
export function applyFailureAlert(failure: unknown): string {
  let detail = '';
  if (failure instanceof HttpError && typeof failure.body === 'object' && failure.body !== null) {
    const message = (failure.body as Record<string, unknown>).message;
    if (typeof message === 'string') detail = message;
  }
  if (detail === '' && failure instanceof Error) detail = failure.message;
  return `❌ Error applying suggestion: ${detail || 'Unknown error'}`;
}

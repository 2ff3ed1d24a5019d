import { HttpError } from '../service/httpClient';

/** The `error` text of a failure's body; none unless it is a non-empty string. */
function bodyError(body: unknown): string {
  if (typeof body !== 'object' || body === null) return '';
  const error = (body as Record<string, unknown>).error;
  return typeof error === 'string' ? error : '';
}

/** The error line for a failed review, from the first case that applies. */
export function reviewFailureText(failure: unknown): string {
  const http = failure instanceof HttpError ? failure : undefined;
  if (http?.code === 'ECONNABORTED') {
    return 'Review timeout. Please try with a smaller diff or check your AI provider.';
  }
  const error = bodyError(http?.body);
  if (http?.status === 500) {
    return `AI Provider Error: ${error || 'Internal server error. Please try again or switch AI providers.'}`;
  }
  if (http?.status === 400) {
    return `Invalid Request: ${error || 'Please check your repository and branch selection.'}`;
  }
  return error || 'Review failed. Please check your connection and try again.';
}

/** A review job whose event stream ended before its result or failure. */
export class ReviewStreamBroke extends Error {
  constructor() {
    super('The connection to the review was lost before it finished. Please run the review again.');
    this.name = 'ReviewStreamBroke';
  }
}

export const REVIEW_CANCELLED = 'The review was cancelled.';

/**
 * The error line for a failed review job: a failure the service reports for
 * the job reads as the same failure of the one-request road would, except
 * that a cancelled review (status 499) says so; a broken stream says that.
 */
export function jobFailureText(failure: unknown): string {
  if (failure instanceof ReviewStreamBroke) return failure.message;
  if (failure instanceof HttpError && failure.status === 499) return REVIEW_CANCELLED;
  return reviewFailureText(failure);
}

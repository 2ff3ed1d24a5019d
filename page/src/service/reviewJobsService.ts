// The endpoints of a review service that has jobs and history. The page
// calls them only when the service's /health lists the feature. Bodies are
// returned unchecked: the screen reads them through the guards.
import { HttpError, httpClient, parseBody, type RequestOptions } from './httpClient';
import { EMPTY_EVENT_STREAM, readEventStream, type StreamEvent } from './eventStream';
import type { ReviewRequest } from './reviewTypes';
import { REVIEW_SERVICE_URL } from './reviewServiceUrl';

export interface ReviewJobsService {
  /** POST /reviews: answers `{"id"}` once the job has started. */
  startReview(request: ReviewRequest, options?: RequestOptions): Promise<unknown>;
  /**
   * GET /reviews/<id>/events: the job's events, in order, until the stream
   * ends. A failing status rejects with its `HttpError`; a stream that breaks
   * just ends. Aborting `signal` ends it with the abort's rejection.
   */
  reviewEvents(id: string, signal: AbortSignal): AsyncIterable<StreamEvent>;
  /** DELETE /reviews/<id>: answers `{"cancelled"}`. */
  cancelReview(id: string): Promise<unknown>;
  /** GET /reviews?repo_path=: the stored reviews of one repository, newest first. */
  recentReviews(repoPath: string): Promise<unknown>;
  /** GET /reviews/<id>: one stored review. */
  storedReview(id: string): Promise<unknown>;
}

const jobUrl = (id: string) => `${REVIEW_SERVICE_URL}/reviews/${encodeURIComponent(id)}`;

async function* reviewEvents(id: string, signal: AbortSignal): AsyncIterable<StreamEvent> {
  let response: Response;
  try {
    response = await fetch(`${jobUrl(id)}/events`, {
      headers: { Accept: 'text/event-stream' },
      credentials: 'omit',
      signal,
    });
  } catch (failure) {
    if (signal.aborted) throw failure;
    throw new HttpError('Network Error');
  }
  if (!response.ok || response.body === null) {
    const body = parseBody(await response.text().catch(() => ''));
    throw new HttpError(`Request failed with status code ${response.status}`, { status: response.status, body });
  }
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let pending = EMPTY_EVENT_STREAM;
  try {
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch (failure) {
        if (signal.aborted) throw failure;
        return; // the connection broke: the stream ends here
      }
      if (chunk.done) return;
      const read = readEventStream(pending, decoder.decode(chunk.value, { stream: true }));
      pending = read.pending;
      yield* read.events;
    }
  } finally {
    reader.cancel().catch(() => undefined);
  }
}

export const reviewJobsService: ReviewJobsService = {
  startReview: (request, options) => httpClient.post(`${REVIEW_SERVICE_URL}/reviews`, request, options),
  reviewEvents,
  cancelReview: (id) => httpClient.delete(jobUrl(id)),
  recentReviews: (repoPath) =>
    httpClient.get(`${REVIEW_SERVICE_URL}/reviews?repo_path=${encodeURIComponent(repoPath)}`),
  storedReview: (id) => httpClient.get(jobUrl(id)),
};

// One review run as a job of the service: start it, follow its events until
// its result or failure, and end it early on cancel or after the five-minute
// wait. An early end settles the run at once; the job on the service is then
// cancelled as soon as its id is known.
import { HttpError } from '../service/httpClient';
import { eventData, readJobFailure, readJobId, readJobProgress, type JobProgress } from '../service/readJobBodies';
import { readReviewResult } from '../service/readServiceBodies';
import type { ReviewJobsService } from '../service/reviewJobsService';
import { REVIEW_TIMEOUT_MS } from '../service/reviewService';
import type { ReviewRequest, ReviewResult } from '../service/reviewTypes';
import { ReviewStreamBroke } from './reviewFailureText';
import { UnexpectedBody } from './unexpectedBody';

export type ReviewJobOutcome =
  /** `body` is the result event's data as it came, for the fields a feature adds to it. */
  | { kind: 'result'; result: ReviewResult; body: unknown }
  | { kind: 'failed'; failure: unknown }
  | { kind: 'cancelled' };

export interface ReviewJobRun {
  /** Ends the run as cancelled (nothing once it has ended) and cancels the job on the service. */
  cancel(): void;
  /** Settles once, with the first of: result, failure, cancel, time-out. */
  outcome: Promise<ReviewJobOutcome>;
}

/** The failure a `failed` event stands for, shaped as the one-request road's failure would be. */
function failedEvent(data: string): HttpError {
  const { status, error } = readJobFailure(eventData(data));
  const body = { error };
  return status === 0
    ? new HttpError('Review failed', { body })
    : new HttpError(`Request failed with status code ${status}`, { status, body });
}

export function startReviewJob(
  jobs: ReviewJobsService,
  request: ReviewRequest,
  onProgress: (progress: JobProgress) => void,
): ReviewJobRun {
  const stream = new AbortController();
  let id: string | null = null;
  let settled = false;
  let cancelJob = false;
  let finish!: (outcome: ReviewJobOutcome) => void;
  const outcome = new Promise<ReviewJobOutcome>((resolve) => (finish = resolve));

  // The page has given up on the job: whether the DELETE lands is not its concern any more.
  const sendCancel = () => void jobs.cancelReview(id!).catch(() => undefined);
  const end = (result: ReviewJobOutcome, cancel: boolean) => {
    if (settled) return;
    settled = true;
    clearTimeout(timer);
    stream.abort();
    cancelJob = cancel;
    if (cancel && id !== null) sendCancel();
    finish(result);
  };
  const timer = setTimeout(
    () => end({ kind: 'failed', failure: new HttpError(`timeout of ${REVIEW_TIMEOUT_MS}ms exceeded`, { code: 'ECONNABORTED' }) }, true),
    REVIEW_TIMEOUT_MS,
  );

  const follow = async () => {
    // The start is never abandoned halfway: its answer names the job to cancel.
    const started = await jobs.startReview(request);
    id = readJobId(started);
    if (id === null) throw new UnexpectedBody('review job', started);
    if (settled) {
      if (cancelJob) sendCancel();
      return;
    }
    for await (const event of jobs.reviewEvents(id, stream.signal)) {
      if (event.event === 'progress') {
        const progress = readJobProgress(eventData(event.data));
        if (progress !== null && !settled) onProgress(progress);
      } else if (event.event === 'result') {
        const data = eventData(event.data);
        const result = readReviewResult(data);
        if (result === null) throw new UnexpectedBody('review result', data);
        end({ kind: 'result', result, body: data }, false);
        return;
      } else if (event.event === 'failed') {
        throw failedEvent(event.data);
      }
    }
    throw new ReviewStreamBroke();
  };
  follow().catch((failure) => end({ kind: 'failed', failure }, false));

  return { cancel: () => end({ kind: 'cancelled' }, true), outcome };
}

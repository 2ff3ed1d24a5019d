// The screen's operations against a scripted service that has jobs and
// history: the run follows the job's events, shows its step and the time
// since the press, ends on result, failure, cancel or the five-minute wait,
// and the stored reviews of the repository come and go with it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { StreamEvent } from '../../page/src/service/eventStream';
import { HttpError } from '../../page/src/service/httpClient';
import type { ReviewJobsService } from '../../page/src/service/reviewJobsService';
import type { ReviewService } from '../../page/src/service/reviewService';
import { createReviewScreenOperations } from '../../page/src/screen/reviewScreenOperations';
import { initialReviewScreenState, type ReviewScreenState } from '../../page/src/screen/ReviewScreenState';
import { createScreenStore } from '../../page/src/screen/screenStore';

/** A stream of events the test writes to, ended or broken when the test says so. */
function eventChannel() {
  const queue: StreamEvent[] = [];
  let closed = false;
  let wake: (() => void) | null = null;
  const nudge = () => {
    wake?.();
    wake = null;
  };
  return {
    send(event: string, data: unknown) {
      queue.push({ event, data: typeof data === 'string' ? data : JSON.stringify(data) });
      nudge();
    },
    end() {
      closed = true;
      nudge();
    },
    async *read(signal: AbortSignal): AsyncIterable<StreamEvent> {
      for (;;) {
        if (signal.aborted) throw new DOMException('aborted', 'AbortError');
        const next = queue.shift();
        if (next) yield next;
        else if (closed) return;
        else await new Promise<void>((resolve) => (wake = resolve));
      }
    },
  };
}

const RESULT = { summary: 'One finding', suggestions: [{ severity: 'high', category: 'security', message: 'x', is_new: true }] };
const ROWS = {
  reviews: [
    { id: 'r1', started_at: '2026-12-16T18:00:00Z', base_branch: 'main', target_branch: 'f', provider: 'ollama', summary: 's', counts: { high: 1, medium: 0, low: 0 } },
  ],
};

function jobsScreen(options: { features?: string[]; initial?: Partial<ReviewScreenState> } = {}) {
  const calls: string[] = [];
  const channel = eventChannel();
  let startAnswer: { resolve(body: unknown): void; reject(failure: unknown): void } | null = null;
  let eventsFailure: unknown = null;
  const stored = new Map<string, unknown>([['r1', RESULT]]);
  let listAnswer: (path: string) => Promise<unknown> = async () => ROWS;
  const service: ReviewService = {
    health: async () => ({ status: 'ok', features: options.features ?? ['jobs', 'history'] }),
    providers: async () => ({ providers: [] }),
    validateRepo: async (path) => {
      calls.push(`validate ${path}`);
      return { path, current_branch: 'f', is_dirty: false };
    },
    branches: async () => [{ name: 'f', is_current: true }],
    review: async () => {
      calls.push('POST /review');
      return RESULT;
    },
    applySuggestion: async () => ({ success: true, message: '' }),
  };
  const jobs: ReviewJobsService = {
    startReview: (request) => {
      calls.push(`POST /reviews ${JSON.stringify(request)}`);
      return new Promise((resolve, reject) => (startAnswer = { resolve, reject }));
    },
    reviewEvents: (id, signal) => {
      calls.push(`events ${id}`);
      if (eventsFailure !== null) {
        const failure = eventsFailure;
        return (async function* () {
          throw failure;
        })();
      }
      return channel.read(signal);
    },
    cancelReview: async (id) => {
      calls.push(`DELETE ${id}`);
      return { cancelled: true };
    },
    recentReviews: (path) => {
      calls.push(`list ${path}`);
      return listAnswer(path);
    },
    storedReview: async (id) => {
      calls.push(`open ${id}`);
      if (!stored.has(id)) throw new HttpError('Request failed with status code 404', { status: 404, body: {} });
      return stored.get(id);
    },
  };
  const logs: string[] = [];
  const store = createScreenStore({
    ...initialReviewScreenState(),
    repoPath: '/repo',
    branches: [{ name: 'f', is_current: true }],
    ...options.initial,
  });
  const operations = createReviewScreenOperations(store, {
    service,
    jobs,
    pickFolder: async () => null,
    alert: () => undefined,
    logError: (label, failure) => logs.push(`${label} ${String(failure)}`),
    now: () => Date.now(),
  });
  const flush = () => vi.advanceTimersByTimeAsync(0);
  return {
    store,
    operations,
    calls,
    logs,
    channel,
    flush,
    answerStart: (body: unknown) => startAnswer!.resolve(body),
    failStart: (failure: unknown) => startAnswer!.reject(failure),
    failEvents: (failure: unknown) => (eventsFailure = failure),
    answerList: (answer: (path: string) => Promise<unknown>) => (listAnswer = answer),
  };
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('a review run as a job', () => {
  it('shows each step and the time since the press, then stores the result and lists the stored reviews', async () => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    expect(screen.store.get()).toMatchObject({
      running: true,
      reviewProgress: { stage: '', detail: '', done: 0, total: 0, elapsedMs: 0 },
    });

    screen.answerStart({ id: 'job 1' });
    await screen.flush();
    screen.channel.send('progress', { stage: 'Asking the model', detail: 'main.tf', done: 1, total: 2, elapsed_ms: 9999 });
    await screen.flush();
    expect(screen.store.get().reviewProgress).toEqual({ stage: 'Asking the model', detail: 'main.tf', done: 1, total: 2, elapsedMs: 0 });

    await vi.advanceTimersByTimeAsync(2500);
    expect(screen.store.get().reviewProgress?.elapsedMs).toBe(2000);
    screen.channel.send('progress', 'not json');
    screen.channel.send('result', RESULT);
    await done;

    expect(screen.store.get()).toMatchObject({ running: false, reviewProgress: null, reviewResult: RESULT, errorText: '' });
    expect(screen.store.get().recentReviews?.map((row) => row.id)).toEqual(['r1']);
    expect(screen.calls).toEqual(['POST /reviews {"path":"/repo","base_branch":"main"}', 'events job 1', 'list /repo']);
    expect(screen.logs).toEqual([]);
  });

  it.each<[string, (screen: ReturnType<typeof jobsScreen>) => void, string]>([
    ['a failed event with status 500', (s) => s.channel.send('failed', { status: 500, error: 'model down' }), 'AI Provider Error: model down'],
    ['a failed event with status 400 and no error', (s) => s.channel.send('failed', { status: 400 }), 'Invalid Request: Please check your repository and branch selection.'],
    ['a failed event with status 499', (s) => s.channel.send('failed', { status: 499 }), 'The review was cancelled.'],
    ['an odd failed event', (s) => s.channel.send('failed', '<html>'), 'Review failed. Please check your connection and try again.'],
    ['a result that is no record', (s) => s.channel.send('result', '[1]'), 'Review failed. Please check your connection and try again.'],
    ['a stream that ends first', (s) => s.channel.end(), 'The connection to the review was lost before it finished. Please run the review again.'],
  ])('%s ends the run with its error line', async (_name, happen, text) => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    screen.answerStart({ id: 'j' });
    await screen.flush();
    happen(screen);
    await done;
    expect(screen.store.get()).toMatchObject({ running: false, reviewProgress: null, reviewResult: null, errorText: text });
    expect(screen.logs).toHaveLength(1);
    expect(screen.logs[0]).toMatch(/^Review error: /);
    expect(screen.calls).not.toContain('list /repo');
  });

  it.each<[string, (screen: ReturnType<typeof jobsScreen>) => void, string]>([
    ['the start refused with 400', (s) => s.failStart(new HttpError('x', { status: 400, body: { error: 'unknown branch' } })), 'Invalid Request: unknown branch'],
    ['a start answer without an id', (s) => s.answerStart({ job: 1 }), 'Review failed. Please check your connection and try again.'],
    ['events answered 404', (s) => {
      s.failEvents(new HttpError('x', { status: 404, body: { error: 'There is no review with that id.' } }));
      s.answerStart({ id: 'j' });
    }, 'There is no review with that id.'],
  ])('%s reads as the same failure of a review', async (_name, happen, text) => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    happen(screen);
    await done;
    expect(screen.store.get()).toMatchObject({ running: false, errorText: text });
  });

  it('Cancel ends the run at once, sends DELETE for the job and ignores what the stream still says', async () => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    screen.answerStart({ id: 'j7' });
    await screen.flush();
    screen.operations.cancelReview();
    await done;
    screen.channel.send('result', RESULT);
    await screen.flush();
    expect(screen.store.get()).toMatchObject({ running: false, reviewProgress: null, reviewResult: null, errorText: 'The review was cancelled.' });
    expect(screen.calls).toEqual(['POST /reviews {"path":"/repo","base_branch":"main"}', 'events j7', 'DELETE j7']);
    expect(screen.logs).toEqual([]);
    screen.operations.cancelReview();
    expect(screen.calls.filter((call) => call.startsWith('DELETE'))).toHaveLength(1);
  });

  it('Cancel before the job has its id cancels the job once the id arrives', async () => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    screen.operations.cancelReview();
    await done;
    expect(screen.store.get().errorText).toBe('The review was cancelled.');
    screen.answerStart({ id: 'late' });
    await screen.flush();
    expect(screen.calls.slice(1)).toEqual(['DELETE late']);
  });

  it('gives up after five minutes, cancels the job and reads as a time-out', async () => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    const done = screen.operations.runReview();
    screen.answerStart({ id: 'slow' });
    await vi.advanceTimersByTimeAsync(299_999);
    expect(screen.store.get().running).toBe(true);
    expect(screen.store.get().reviewProgress?.elapsedMs).toBe(299_000);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(screen.store.get().errorText).toBe('Review timeout. Please try with a smaller diff or check your AI provider.');
    expect(screen.calls.at(-1)).toBe('DELETE slow');
    expect(screen.logs[0]).toContain('timeout of 300000ms exceeded');
  });
});

describe('a service without features', () => {
  it.each([[[]], [['history']]])('with features %j the review takes the one request road', async (features) => {
    const screen = jobsScreen({ features });
    await screen.operations.checkHealth();
    await screen.operations.runReview();
    expect(screen.calls.filter((call) => call.startsWith('POST'))).toEqual(['POST /review']);
    expect(screen.store.get().reviewResult).toEqual(RESULT);
  });

  it('a health answer without features leaves the state as the plain screen has it', async () => {
    const screen = jobsScreen({ features: 'none' as unknown as string[] });
    await screen.operations.checkHealth();
    await screen.operations.validateRepository('/repo');
    await screen.operations.runReview();
    expect(Object.keys(screen.store.get())).toEqual(Object.keys(initialReviewScreenState()));
    expect(screen.calls).toEqual(['validate /repo', 'POST /review']);
  });
});

describe('recent reviews', () => {
  it('are listed when a repository is validated; an answer for a repository chosen before is dropped', async () => {
    const screen = jobsScreen();
    await screen.operations.checkHealth();
    let answerOld!: (body: unknown) => void;
    screen.answerList((path) => (path === '/old' ? new Promise((resolve) => (answerOld = resolve)) : Promise.resolve(ROWS)));
    const old = screen.operations.validateRepository('/old');
    await screen.flush();
    screen.store.update((state) => ({ ...state, repoPath: '/repo' }));
    await screen.operations.validateRepository('/repo');
    answerOld({ reviews: [{ id: 'stale' }] });
    await old;
    expect(screen.store.get().recentReviews?.map((row) => row.id)).toEqual(['r1']);
  });

  it('an odd or failing list shows none and leaves the error line alone', async () => {
    const screen = jobsScreen({ initial: { errorText: 'kept' } });
    await screen.operations.checkHealth();
    screen.store.update((state) => ({ ...state, recentReviews: [] }));
    screen.answerList(async () => ({ reviews: 'many' }));
    await screen.operations.loadRecentReviews('/repo');
    expect(screen.store.get().recentReviews).toEqual([]);
    screen.answerList(async () => {
      throw new HttpError('Network Error');
    });
    await screen.operations.loadRecentReviews('/repo');
    expect(screen.store.get()).toMatchObject({ recentReviews: [], errorText: 'kept' });
  });

  it('open a stored review in the results panel, or say it could not', async () => {
    const screen = jobsScreen({ initial: { errorText: 'old' } });
    await screen.operations.checkHealth();
    await screen.operations.openStoredReview('r1');
    expect(screen.store.get()).toMatchObject({ reviewResult: RESULT, errorText: '' });
    await screen.operations.openStoredReview('gone');
    expect(screen.store.get()).toMatchObject({ reviewResult: RESULT, errorText: 'Failed to open the stored review' });
  });
});

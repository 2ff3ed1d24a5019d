// The screen's operations against a scripted service that dismisses
// findings: a result brings its dismissed findings, Dismiss and Restore send
// their requests and move the cards, success shows a notice in the error
// line's place and failure the page's own sentence; against a service that
// does not dismiss, nothing of this exists.
import { describe, expect, it } from 'vitest';
import type { DismissRequest, DismissService, UndismissRequest } from '../../page/src/service/dismissService';
import { HttpError } from '../../page/src/service/httpClient';
import type { ReviewJobsService } from '../../page/src/service/reviewJobsService';
import type { ReviewService } from '../../page/src/service/reviewService';
import { createReviewScreenOperations } from '../../page/src/screen/reviewScreenOperations';
import { initialReviewScreenState, type ReviewScreenState } from '../../page/src/screen/ReviewScreenState';
import { createScreenStore } from '../../page/src/screen/screenStore';

const FP = '00ff00ff00ff00ff';
const OLD = 'aaaaaaaaaaaaaaaa';
const FINDING = { severity: 'high', category: 'security', file: 'main.tf', line: 15, message: '**SSH open to the world**\n\nPort 22.', fingerprint: FP };
const OTHER = { severity: 'low', category: 'style', message: 'Looks good overall.' };
const LEFT_OUT = { severity: 'medium', category: 'secrets', message: '**Test key**', fingerprint: OLD, dismissed_reason: 'fixture' };
const RESULT = { summary: 'Two findings', suggestions: [FINDING, OTHER], dismissed: [LEFT_OUT] };
const DISMISSED_NOTICE = 'Finding dismissed: SSH open to the world. Later reviews leave it out while its lines are unchanged.';

type Answer = () => Promise<unknown>;

function dismissScreen(options: { features?: string[]; initial?: Partial<ReviewScreenState>; review?: unknown } = {}) {
  const sent: (DismissRequest | UndismissRequest | string)[] = [];
  let dismissAnswer: Answer = async () => ({ dismissed: true });
  let undismissAnswer: Answer = async () => ({ undismissed: true });
  const service: ReviewService = {
    health: async () => ({ status: 'ok', features: options.features ?? ['dismiss'] }),
    providers: async () => ({ providers: [] }),
    validateRepo: async (path) => ({ path, current_branch: 'f', is_dirty: false }),
    branches: async () => [{ name: 'f', is_current: true }],
    review: async () => {
      sent.push('POST /review');
      return options.review ?? RESULT;
    },
    applySuggestion: async () => ({ success: true, message: '' }),
  };
  const dismissals: DismissService = {
    dismiss: (request) => {
      sent.push(request);
      return dismissAnswer();
    },
    undismiss: (request) => {
      sent.push(request);
      return undismissAnswer();
    },
  };
  const store = createScreenStore({ ...initialReviewScreenState(), repoPath: '/repo', ...options.initial });
  const logs: string[] = [];
  const jobs: ReviewJobsService = {
    startReview: async () => ({ id: 'j1' }),
    reviewEvents: async function* () {
      yield { event: 'result', data: JSON.stringify(RESULT) };
    },
    cancelReview: async () => ({ cancelled: true }),
    recentReviews: async () => ({ reviews: [] }),
    storedReview: async () => RESULT,
  };
  const operations = createReviewScreenOperations(store, {
    service,
    jobs,
    dismissals,
    pickFolder: async () => null,
    alert: () => undefined,
    logError: (label) => logs.push(label),
  });
  return {
    store,
    operations,
    sent,
    logs,
    answerDismiss: (answer: Answer) => (dismissAnswer = answer),
    answerUndismiss: (answer: Answer) => (undismissAnswer = answer),
  };
}

/** A screen whose review has run, its result shown. */
async function reviewed(options: Parameters<typeof dismissScreen>[0] = {}) {
  const screen = dismissScreen(options);
  await screen.operations.checkHealth();
  await screen.operations.runReview();
  return screen;
}

describe('a result from a service that dismisses', () => {
  it.each<[string, (screen: ReturnType<typeof dismissScreen>) => Promise<void>]>([
    ['a review', (s) => s.operations.runReview()],
    ['a review run as a job', async (s) => {
      s.store.update((state) => ({ ...state, serviceFeatures: { ...state.serviceFeatures!, jobs: true } }));
      await s.operations.runReview();
    }],
    ['a stored review', async (s) => {
      s.store.update((state) => ({ ...state, serviceFeatures: { ...state.serviceFeatures!, history: true } }));
      await s.operations.openStoredReview('r1');
    }],
  ])('%s brings its dismissed findings, folded', async (_road, run) => {
    const screen = dismissScreen({ initial: { showDismissed: true } });
    await screen.operations.checkHealth();
    await run(screen);
    expect(screen.store.get()).toMatchObject({
      reviewResult: { summary: 'Two findings', suggestions: [FINDING, OTHER] },
      dismissedFindings: [{ fingerprint: OLD, reason: 'fixture', suggestion: LEFT_OUT }],
      showDismissed: false,
    });
    expect(screen.logs).toEqual([]);
  });

  it('a new review clears the notice and the dismissed findings of the last one', async () => {
    const screen = await reviewed();
    screen.store.update((state) => ({ ...state, noticeText: 'Finding restored', showDismissed: true }));
    const running = screen.operations.runReview();
    expect(screen.store.get()).toMatchObject({ running: true, reviewResult: null, noticeText: '', dismissedFindings: [], showDismissed: false });
    await running;
  });
});

describe('Dismiss', () => {
  it('sends the repository, the fingerprint and the trimmed reason; the card leaves for the dismissed list and a notice shows', async () => {
    const screen = await reviewed();
    screen.store.update((state) => ({ ...state, errorText: 'an earlier failure' }));
    expect(await screen.operations.dismissFinding(FP, '  tests only  ')).toBe(true);
    expect(screen.sent.slice(1)).toEqual([{ repo_path: '/repo', fingerprint: FP, reason: 'tests only' }]);
    expect(JSON.stringify(screen.sent[1])).toBe(`{"repo_path":"/repo","fingerprint":"${FP}","reason":"tests only"}`);
    const state = screen.store.get();
    expect(state.reviewResult?.suggestions).toEqual([OTHER]);
    expect(state.dismissedFindings?.map((finding) => [finding.fingerprint, finding.reason])).toEqual([
      [OLD, 'fixture'],
      [FP, 'tests only'],
    ]);
    expect(state).toMatchObject({ errorText: '', noticeText: DISMISSED_NOTICE });
  });

  it.each<[string, Answer]>([
    ['a refusal with the service sentence', async () => {
      throw new HttpError('Request failed with status code 400', { status: 400, body: { error: 'unknown fingerprint' } });
    }],
    ['no answer', async () => {
      throw new HttpError('Network Error');
    }],
    ['an answer that does not confirm it', async () => ({ dismissed: false })],
    ['an answer that is text', async () => 'ok'],
  ])('%s keeps the card and shows the failure in place of the notice', async (_case, answer) => {
    const screen = await reviewed();
    screen.store.update((state) => ({ ...state, noticeText: 'Finding restored' }));
    screen.answerDismiss(answer);
    expect(await screen.operations.dismissFinding(FP, 'why')).toBe(false);
    expect(screen.store.get()).toMatchObject({
      reviewResult: { suggestions: [FINDING, OTHER] },
      dismissedFindings: [{ fingerprint: OLD }],
      errorText: 'Failed to dismiss the finding',
      noticeText: '',
    });
    expect(screen.logs).toEqual([]);
  });
});

describe('Restore', () => {
  it.each([[{ undismissed: true }], [{ undismissed: false }]])(
    'answered %j, the finding goes back to the end of the results with a notice',
    async (body) => {
      const screen = await reviewed();
      screen.store.update((state) => ({ ...state, showDismissed: true }));
      screen.answerUndismiss(async () => body);
      await screen.operations.restoreFinding(OLD);
      expect(screen.sent.slice(1)).toEqual([{ repo_path: '/repo', fingerprint: OLD }]);
      expect(screen.store.get()).toMatchObject({
        reviewResult: { suggestions: [FINDING, OTHER, LEFT_OUT] },
        dismissedFindings: [],
        showDismissed: false,
        noticeText: 'Finding restored',
      });
    },
  );

  it('a failure leaves the finding dismissed and says so', async () => {
    const screen = await reviewed();
    screen.answerUndismiss(async () => {
      throw new HttpError('Request failed with status code 500', { status: 500, body: { error: 'disk full' } });
    });
    await screen.operations.restoreFinding(OLD);
    expect(screen.store.get()).toMatchObject({
      reviewResult: { suggestions: [FINDING, OTHER] },
      dismissedFindings: [{ fingerprint: OLD }],
      errorText: 'Failed to restore the finding',
    });
  });

  it('the toggle shows and hides the dismissed findings', async () => {
    const screen = await reviewed();
    screen.operations.toggleDismissed();
    expect(screen.store.get().showDismissed).toBe(true);
    screen.operations.toggleDismissed();
    expect(screen.store.get().showDismissed).toBe(false);
  });
});

describe('a service that does not dismiss', () => {
  it.each([[[]], [['jobs', 'history']]])('with features %j the state keeps its own fields and nothing is sent', async (features) => {
    const screen = await reviewed({ features });
    expect(await screen.operations.dismissFinding(FP, 'why')).toBe(false);
    await screen.operations.restoreFinding(OLD);
    expect(screen.sent.filter((entry) => typeof entry !== 'string')).toEqual([]);
    const keys = Object.keys(screen.store.get());
    for (const key of ['dismissedFindings', 'showDismissed', 'noticeText']) expect(keys).not.toContain(key);
    if (features.length === 0) expect(keys).toEqual(Object.keys(initialReviewScreenState()));
  });
});

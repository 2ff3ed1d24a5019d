// The screen's operations against a scripted service whose answers the test
// releases one by one: each answer is applied to the state as it is when the
// answer arrives, and every failure stays inside its operation.
import { describe, expect, it } from 'vitest';
import { createReviewScreenOperations, type ScreenDependencies } from '../../page/src/screen/reviewScreenOperations';
import { initialReviewScreenState, type ReviewScreenState } from '../../page/src/screen/ReviewScreenState';
import { createScreenStore } from '../../page/src/screen/screenStore';
import { HttpError } from '../../page/src/service/httpClient';
import type { ReviewService } from '../../page/src/service/reviewService';
import type { Suggestion } from '../../page/src/service/reviewTypes';

interface Pending {
  endpoint: keyof ReviewService;
  argument: unknown;
  resolve(body: unknown): void;
  reject(failure: unknown): void;
}

/** A service whose every call waits until the test answers it. */
function scriptedScreen(initial: Partial<ReviewScreenState> = {}) {
  const pending: Pending[] = [];
  const call = (endpoint: keyof ReviewService) => (argument?: unknown) =>
    new Promise<unknown>((resolve, reject) => pending.push({ endpoint, argument, resolve, reject }));
  const service: ReviewService = {
    health: call('health'),
    providers: call('providers'),
    validateRepo: call('validateRepo'),
    branches: call('branches'),
    review: call('review'),
    applySuggestion: call('applySuggestion'),
  };
  const alerts: string[] = [];
  const logs: string[] = [];
  const picks: (() => Promise<unknown>)[] = [];
  const deps: ScreenDependencies = {
    service,
    pickFolder: () => (picks.shift() ?? (() => Promise.resolve(null)))(),
    alert: (text) => alerts.push(text),
    logError: (label, failure) => logs.push(`${label} ${String(failure)}`),
  };
  const store = createScreenStore({ ...initialReviewScreenState(), ...initial });
  const operations = createReviewScreenOperations(store, deps);
  /** Takes the oldest pending call to `endpoint`. */
  const next = async (endpoint: keyof ReviewService): Promise<Pending> => {
    for (let tries = 0; tries < 50; tries += 1) {
      const index = pending.findIndex((entry) => entry.endpoint === endpoint);
      if (index >= 0) return pending.splice(index, 1)[0]!;
      await Promise.resolve();
    }
    throw new Error(`no pending call to ${endpoint}`);
  };
  const settle = () => new Promise((done) => setTimeout(done, 0));
  return { store, operations, alerts, logs, picks, next, settle };
}

describe('screen operations', () => {
  it('applies a late provider list to the current state, keeping what changed meanwhile', async () => {
    const screen = scriptedScreen();
    void screen.operations.checkHealth();
    void screen.operations.checkProviders();
    screen.store.update((state) => ({ ...state, projectType: 'generic', errorText: 'earlier' }));

    (await screen.next('providers')).resolve({ providers: [{ provider_type: 'gemini', name: 'Gemini', available: true }], default_provider: 'gemini' });
    (await screen.next('health')).reject(new HttpError('Network Error'));
    await screen.settle();

    const state = screen.store.get();
    expect(state.projectType).toBe('generic');
    expect(state.selectedProvider).toBe('gemini');
    expect(state.providerList?.providers).toHaveLength(1);
    expect(state.errorText).toBe('Backend not available. Please start the backend server.');
  });

  it('logs a failed provider check and changes nothing', async () => {
    const screen = scriptedScreen();
    void screen.operations.checkProviders();
    (await screen.next('providers')).reject(new HttpError('Network Error'));
    await screen.settle();
    expect(screen.logs).toEqual(['Failed to check providers: HttpError: Network Error']);
    expect(screen.store.get()).toEqual(initialReviewScreenState());
  });

  it.each([[null], [''], [['/a', '/b']], [42]])('ignores a picker answer of %j', async (answer) => {
    const screen = scriptedScreen({ errorText: 'kept' });
    screen.picks.push(() => Promise.resolve(answer));
    await screen.operations.selectRepository();
    expect(screen.store.get()).toEqual({ ...initialReviewScreenState(), errorText: 'kept' });
  });

  it('validates the chosen folder, then lists its branches and preselects the current one', async () => {
    const screen = scriptedScreen({ errorText: 'old', targetBranch: 'x' });
    screen.picks.push(() => Promise.resolve('/repo'));
    const done = screen.operations.selectRepository();

    const validation = await screen.next('validateRepo');
    expect(validation.argument).toBe('/repo');
    expect(screen.store.get()).toMatchObject({ repoPath: '/repo', errorText: '' });
    validation.resolve({ path: '/repo', current_branch: 'dev', is_dirty: false });

    const listing = await screen.next('branches');
    expect(screen.store.get().repoInfo?.current_branch).toBe('dev');
    listing.resolve([{ name: 'main', is_current: false }, { name: 'dev', is_current: true }]);
    await done;
    expect(screen.store.get()).toMatchObject({ baseBranch: 'main', targetBranch: 'dev' });
    expect(screen.store.get().branches).toHaveLength(2);
  });

  it('treats a branch list that is not a list as a failed listing', async () => {
    const branches = [{ name: 'main', is_current: true }];
    const screen = scriptedScreen({ branches, targetBranch: 'main' });
    const done = screen.operations.loadBranches('/repo');
    (await screen.next('branches')).resolve({ main: { is_current: true } });
    await done;
    expect(screen.store.get()).toMatchObject({ errorText: 'Failed to load branches', branches, targetBranch: 'main' });
  });

  it('runs a review with the choices of the moment of the press and ends with running false', async () => {
    const screen = scriptedScreen({ repoPath: '/repo', errorText: 'old', reviewResult: { summary: 'old', suggestions: [] } });
    const done = screen.operations.runReview();
    expect(screen.store.get()).toMatchObject({ running: true, errorText: '', reviewResult: null });
    screen.store.update((state) => ({ ...state, baseBranch: 'changed meanwhile' }));

    const review = await screen.next('review');
    expect(review.argument).toEqual({ path: '/repo', base_branch: 'main' });
    review.reject(new HttpError('Request failed with status code 500', { status: 500, body: { error: 'quota' } }));
    await done;
    expect(screen.store.get()).toMatchObject({
      running: false,
      reviewResult: null,
      errorText: 'AI Provider Error: quota',
      baseBranch: 'changed meanwhile',
    });
    expect(screen.logs).toEqual(['Review error: HttpError: Request failed with status code 500']);
  });

  it('does nothing without a repository or a base branch', async () => {
    for (const initial of [{ repoPath: '' }, { repoPath: '/r', baseBranch: '' }]) {
      const screen = scriptedScreen(initial);
      await screen.operations.runReview();
      expect(screen.store.get()).toEqual({ ...initialReviewScreenState(), ...initial });
    }
  });

  it('reports a review body that is not a result in the error line', async () => {
    const screen = scriptedScreen({ repoPath: '/repo' });
    const done = screen.operations.runReview();
    (await screen.next('review')).resolve('<html>proxy page</html>');
    await done;
    expect(screen.store.get()).toMatchObject({
      running: false,
      reviewResult: null,
      errorText: 'Review failed. Please check your connection and try again.',
    });
    expect(screen.logs[0]).toMatch(/^Review error: /);
  });

  it('applies a suggestion and alerts each outcome without touching the state', async () => {
    const screen = scriptedScreen({ repoPath: '/repo', errorText: 'stays' });
    const before = screen.store.get();
    const suggestion: Suggestion = { severity: 'low', category: 'style', file: 'a.tf', line: 3, message: 'm' };

    await screen.operations.applySuggestion({ ...suggestion, line: 0 });
    const first = screen.operations.applySuggestion(suggestion);
    const second = screen.operations.applySuggestion(suggestion);
    const firstCall = await screen.next('applySuggestion');
    const secondCall = await screen.next('applySuggestion');
    expect(firstCall.argument).toEqual({ repo_path: '/repo', file_path: 'a.tf', line_number: 3, suggestion: 'm', original_line: null });
    secondCall.resolve({ success: false, message: 'conflict' });
    firstCall.reject(new HttpError('Network Error'));
    await Promise.all([first, second]);

    expect(screen.alerts).toEqual([
      'Cannot apply suggestion: missing file or line information',
      '❌ Failed to apply suggestion: conflict',
      '❌ Error applying suggestion: Network Error',
    ]);
    expect(screen.store.get()).toBe(before);
  });
});

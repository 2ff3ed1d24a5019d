// The screen's operations. Each catches its own failures and applies its
// effect to the current state when its answer arrives; nothing is cancelled
// or queued, so of two overlapping requests the later answer decides.
// A review run as a job of the service is the one thing the user can stop.
import type { DismissService } from '../service/dismissService';
import { readDismissAnswer, readDismissedFindings, readFingerprint, readUndismissAnswer } from '../service/readDismissals';
import { readRecentReviews } from '../service/readRecentReviews';
import { readServiceFeatures, type ServiceFeatures } from '../service/readServiceFeatures';
import type { ReviewJobsService } from '../service/reviewJobsService';
import type { ReviewService } from '../service/reviewService';
import type { Suggestion } from '../service/reviewTypes';
import {
  readApplySuggestionResult,
  readBranchList,
  readProviderList,
  readRepositoryInfo,
  readReviewResult,
} from '../service/readServiceBodies';
import { applyFailureAlert, applyResultAlert, buildApplyRequest, MISSING_LOCATION_ALERT } from './applySuggestionAlerts';
import { moveToDismissed, moveToResults } from './dismissedFindings';
import { DISMISS_FAILED, dismissedNotice, findingLabel, RESTORE_FAILED, RESTORED_NOTICE } from './dismissNotices';
import { jobFailureText, REVIEW_CANCELLED, reviewFailureText } from './reviewFailureText';
import { startReviewJob, type ReviewJobRun } from './reviewJobRun';
import { buildReviewRequest } from './reviewRequest';
import type { ReviewRequest } from '../service/reviewTypes';
import type { ReviewScreenState } from './ReviewScreenState';
import type { ScreenStore } from './screenStore';
import { UnexpectedBody } from './unexpectedBody';

export interface ScreenDependencies {
  service: ReviewService;
  /** Asks the shell for the folder picker: a path, null on cancel, or a rejection. */
  pickFolder(): Promise<unknown>;
  alert(text: string): void;
  /** Where the two console lines go. */
  logError(label: string, failure: unknown): void;
  /** The job and history endpoints, used only while the service lists them as features. */
  jobs?: ReviewJobsService;
  /** The page's clock in milliseconds, for the elapsed time of a running review. */
  now?: () => number;
  /** Dismissing and restoring findings, used only while the service lists "dismiss". */
  dismissals?: DismissService;
}

/** The elapsed time of a running review moves on once a second. */
const ELAPSED_TICK_MS = 1000;
const STORED_REVIEW_FAILED = 'Failed to open the stored review';

export interface ReviewScreenOperations {
  checkHealth(): Promise<void>;
  checkProviders(): Promise<void>;
  selectRepository(): Promise<void>;
  validateRepository(path: string): Promise<void>;
  loadBranches(path: string): Promise<void>;
  runReview(): Promise<void>;
  applySuggestion(suggestion: Suggestion): Promise<void>;
  /** Stops the review that runs as a job; nothing when none does. */
  cancelReview(): void;
  /** Fetches the stored reviews of a repository into the list. */
  loadRecentReviews(path: string): Promise<void>;
  /** Shows a stored review in the results panel as if it had just run. */
  openStoredReview(id: string): Promise<void>;
  /**
   * Asks the service to leave the finding out of later reviews; its cards
   * move to the dismissed findings. Answers whether the service took it.
   */
  dismissFinding(fingerprint: string, reason: string): Promise<boolean>;
  /** Asks the service to review the finding again; its cards move back into the results. */
  restoreFinding(fingerprint: string): Promise<void>;
  /** Shows or hides the dismissed findings under the results. */
  toggleDismissed(): void;
}

/**
 * The error line with `errorText`. It and the notice share one place and one
 * message, so any change of the error line also ends the notice.
 */
function withErrorText(state: ReviewScreenState, errorText: string): ReviewScreenState {
  return state.noticeText ? { ...state, errorText, noticeText: '' } : { ...state, errorText };
}

const withNotice = (state: ReviewScreenState, noticeText: string): ReviewScreenState => ({ ...state, errorText: '', noticeText });

export function createReviewScreenOperations(store: ScreenStore, deps: ScreenDependencies): ReviewScreenOperations {
  const { service } = deps;
  const now = deps.now ?? (() => Date.now());
  const setError = (errorText: string) => store.update((state) => withErrorText(state, errorText));
  /** The job endpoints when the service offers `feature` and the page can reach them. */
  const offering = (feature: keyof ServiceFeatures): ReviewJobsService | null =>
    deps.jobs !== undefined && store.get().serviceFeatures?.[feature] === true ? deps.jobs : null;
  const dismissing = (): DismissService | null =>
    deps.dismissals !== undefined && store.get().serviceFeatures?.dismiss === true ? deps.dismissals : null;
  /**
   * The dismissed findings a new result brings (none while it is pending),
   * folded; nothing at all against a service that does not dismiss.
   */
  const dismissalsOf = (body: unknown): Partial<ReviewScreenState> =>
    dismissing() === null ? {} : { dismissedFindings: readDismissedFindings(body), showDismissed: false };
  let runningJob: ReviewJobRun | null = null;

  const checkHealth = async () => {
    let body: unknown;
    try {
      body = await service.health();
    } catch {
      setError('Backend not available. Please start the backend server.');
      return;
    }
    const serviceFeatures = readServiceFeatures(body);
    if (serviceFeatures.jobs || serviceFeatures.history || serviceFeatures.dismiss) {
      store.update((state) => ({ ...state, serviceFeatures }));
    }
  };

  const loadRecentReviews = async (path: string) => {
    const history = offering('history');
    if (history === null) return;
    try {
      const rows = readRecentReviews(await history.recentReviews(path)) ?? [];
      // An answer for a repository that is no longer the chosen one is old news.
      store.update((state) => (state.repoPath === path ? { ...state, recentReviews: rows } : state));
    } catch {
      // The list is an extra: without it the screen stays as it was.
    }
  };

  const openStoredReview = async (id: string) => {
    const history = offering('history');
    if (history === null || store.get().running) return;
    setError('');
    try {
      const body = await history.storedReview(id);
      const reviewResult = readReviewResult(body);
      if (reviewResult === null) throw new UnexpectedBody('stored review', body);
      // A review started meanwhile owns the results panel.
      store.update((state) => (state.running ? state : { ...state, reviewResult, ...dismissalsOf(body) }));
    } catch {
      setError(STORED_REVIEW_FAILED);
    }
  };

  const checkProviders = async () => {
    try {
      const body = await service.providers();
      const providerList = readProviderList(body);
      if (providerList === null) throw new UnexpectedBody('provider list', body);
      const fallback = providerList.default_provider;
      store.update((state) => ({
        ...state,
        providerList,
        selectedProvider: typeof fallback === 'string' && fallback !== '' ? fallback : state.selectedProvider,
      }));
    } catch (failure) {
      deps.logError('Failed to check providers:', failure);
    }
  };

  const loadBranches = async (path: string) => {
    try {
      const body = await service.branches(path);
      const branches = readBranchList(body);
      if (branches === null) throw new UnexpectedBody('branch list', body);
      const current = branches.find((branch) => branch.is_current);
      store.update((state) => ({
        ...state,
        branches,
        targetBranch: current ? current.name : state.targetBranch,
      }));
    } catch {
      setError('Failed to load branches');
    }
  };

  const validateRepository = async (path: string) => {
    // The list of stored reviews belongs to the repository chosen before.
    store.update((state) => ({ ...withErrorText(state, ''), ...(state.recentReviews ? { recentReviews: [] } : {}) }));
    let repoInfo;
    try {
      const body = await service.validateRepo(path);
      repoInfo = readRepositoryInfo(body, path);
      if (repoInfo === null) throw new UnexpectedBody('repository', body);
    } catch {
      store.update((state) => ({ ...state, errorText: 'Invalid repository or repository not found', repoInfo: null }));
      return;
    }
    const validated = repoInfo;
    store.update((state) => ({ ...state, repoInfo: validated }));
    if (offering('history') === null) {
      await loadBranches(path);
      return;
    }
    await Promise.all([loadBranches(path), loadRecentReviews(path)]);
  };

  const selectRepository = async () => {
    let answer: unknown;
    try {
      answer = await deps.pickFolder();
    } catch {
      setError('Failed to select repository');
      return;
    }
    // Cancel (null), an empty path or anything that is not one path: nothing to do.
    if (typeof answer !== 'string' || answer === '') return;
    const repoPath = answer;
    store.update((state) => ({ ...state, repoPath }));
    await validateRepository(repoPath);
  };

  /** The job road: progress and elapsed time under the button, and a way to stop. */
  const runReviewAsJob = async (jobs: ReviewJobsService, request: ReviewRequest) => {
    const startedAt = now();
    store.update((state) => ({
      ...withErrorText(state, ''),
      running: true,
      reviewResult: null,
      ...dismissalsOf(null),
      reviewProgress: { stage: '', detail: '', done: 0, total: 0, elapsedMs: 0 },
    }));
    const tick = setInterval(() => {
      store.update((state) =>
        state.reviewProgress ? { ...state, reviewProgress: { ...state.reviewProgress, elapsedMs: now() - startedAt } } : state,
      );
    }, ELAPSED_TICK_MS);
    const run = startReviewJob(jobs, request, (progress) =>
      store.update((state) =>
        state.reviewProgress ? { ...state, reviewProgress: { ...progress, elapsedMs: state.reviewProgress.elapsedMs } } : state,
      ),
    );
    runningJob = run;
    const outcome = await run.outcome;
    runningJob = null;
    clearInterval(tick);
    if (outcome.kind === 'result') {
      store.update((state) => ({ ...state, reviewResult: outcome.result, ...dismissalsOf(outcome.body) }));
    } else if (outcome.kind === 'cancelled') {
      setError(REVIEW_CANCELLED);
    } else {
      deps.logError('Review error:', outcome.failure);
      setError(jobFailureText(outcome.failure));
    }
    store.update((state) => ({ ...state, running: false, reviewProgress: null }));
    return outcome.kind === 'result';
  };

  const runReview = async () => {
    const choices = store.get();
    if (choices.repoPath === '' || choices.baseBranch === '') return;
    const request = buildReviewRequest(choices);
    const jobs = offering('jobs');
    let succeeded = false;
    if (jobs !== null) {
      succeeded = await runReviewAsJob(jobs, request);
    } else {
      store.update((state) => ({ ...withErrorText(state, ''), running: true, reviewResult: null, ...dismissalsOf(null) }));
      try {
        const body = await service.review(request);
        const reviewResult = readReviewResult(body);
        if (reviewResult === null) throw new UnexpectedBody('review result', body);
        store.update((state) => ({ ...state, reviewResult, ...dismissalsOf(body) }));
        succeeded = true;
      } catch (failure) {
        deps.logError('Review error:', failure);
        setError(reviewFailureText(failure));
      } finally {
        store.update((state) => ({ ...state, running: false }));
      }
    }
    // A finished review is stored by a service with history: show it in the list.
    if (succeeded) await loadRecentReviews(choices.repoPath);
  };

  const cancelReview = () => runningJob?.cancel();

  const applySuggestion = async (suggestion: Suggestion) => {
    const request = buildApplyRequest(store.get().repoPath, suggestion);
    if (request === null) {
      deps.alert(MISSING_LOCATION_ALERT);
      return;
    }
    try {
      const body = await service.applySuggestion(request);
      deps.alert(applyResultAlert(readApplySuggestionResult(body)));
    } catch (failure) {
      deps.alert(applyFailureAlert(failure));
    }
  };

  const dismissFinding = async (fingerprint: string, reason: string) => {
    const dismissals = dismissing();
    const { repoPath, reviewResult } = store.get();
    if (dismissals === null || repoPath === '') return false;
    const label = findingLabel(reviewResult?.suggestions.find((suggestion) => readFingerprint(suggestion) === fingerprint));
    const given = reason.trim();
    try {
      const body = await dismissals.dismiss({ repo_path: repoPath, fingerprint, reason: given });
      if (!readDismissAnswer(body)) throw new UnexpectedBody('dismissal', body);
    } catch {
      setError(DISMISS_FAILED);
      return false;
    }
    store.update((state) => withNotice(moveToDismissed(state, fingerprint, given), dismissedNotice(label)));
    return true;
  };

  const restoreFinding = async (fingerprint: string) => {
    const dismissals = dismissing();
    const { repoPath } = store.get();
    if (dismissals === null || repoPath === '') return;
    try {
      const body = await dismissals.undismiss({ repo_path: repoPath, fingerprint });
      if (!readUndismissAnswer(body)) throw new UnexpectedBody('restore', body);
    } catch {
      setError(RESTORE_FAILED);
      return;
    }
    store.update((state) => withNotice(moveToResults(state, fingerprint), RESTORED_NOTICE));
  };

  const toggleDismissed = () => store.update((state) => ({ ...state, showDismissed: state.showDismissed !== true }));

  return {
    checkHealth,
    checkProviders,
    selectRepository,
    validateRepository,
    loadBranches,
    runReview,
    applySuggestion,
    cancelReview,
    loadRecentReviews,
    openStoredReview,
    dismissFinding,
    restoreFinding,
    toggleDismissed,
  };
}

// The screen's operations. Each catches its own failures and applies its
// effect to the current state when its answer arrives; nothing is cancelled
// or queued, so of two overlapping requests the later answer decides.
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
import { reviewFailureText } from './reviewFailureText';
import { buildReviewRequest } from './reviewRequest';
import type { ScreenStore } from './screenStore';

export interface ScreenDependencies {
  service: ReviewService;
  /** Asks the shell for the folder picker: a path, null on cancel, or a rejection. */
  pickFolder(): Promise<unknown>;
  alert(text: string): void;
  /** Where the two console lines go. */
  logError(label: string, failure: unknown): void;
}

export interface ReviewScreenOperations {
  checkHealth(): Promise<void>;
  checkProviders(): Promise<void>;
  selectRepository(): Promise<void>;
  validateRepository(path: string): Promise<void>;
  loadBranches(path: string): Promise<void>;
  runReview(): Promise<void>;
  applySuggestion(suggestion: Suggestion): Promise<void>;
}

/** How much of an unexpected body its failure quotes. */
const QUOTED_BODY_CHARS = 200;

/**
 * A body as JSON text for the console line, cut after its first characters.
 * A body may run to hundreds of megabytes (an HTML page, a runaway answer);
 * quoting it whole would put all of it into one console line.
 */
function quoteBody(body: unknown): string {
  if (typeof body === 'string') {
    if (body.length <= QUOTED_BODY_CHARS) return JSON.stringify(body);
    return `${JSON.stringify(body.slice(0, QUOTED_BODY_CHARS))}… (${body.length} characters)`;
  }
  const json = JSON.stringify(body) ?? String(body);
  return json.length <= QUOTED_BODY_CHARS ? json : `${json.slice(0, QUOTED_BODY_CHARS)}… (${json.length} characters)`;
}

/** A success whose body cannot stand for its record. */
class UnexpectedBody extends Error {
  constructor(what: string, body: unknown) {
    super(`Unexpected ${what} from the review service: ${quoteBody(body)}`);
    this.name = 'UnexpectedBody';
  }
}

export function createReviewScreenOperations(store: ScreenStore, deps: ScreenDependencies): ReviewScreenOperations {
  const { service } = deps;
  const setError = (errorText: string) => store.update((state) => ({ ...state, errorText }));

  const checkHealth = async () => {
    try {
      await service.health();
    } catch {
      setError('Backend not available. Please start the backend server.');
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
    setError('');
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
    await loadBranches(path);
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

  const runReview = async () => {
    const choices = store.get();
    if (choices.repoPath === '' || choices.baseBranch === '') return;
    const request = buildReviewRequest(choices);
    store.update((state) => ({ ...state, running: true, errorText: '', reviewResult: null }));
    try {
      const body = await service.review(request);
      const reviewResult = readReviewResult(body);
      if (reviewResult === null) throw new UnexpectedBody('review result', body);
      store.update((state) => ({ ...state, reviewResult }));
    } catch (failure) {
      deps.logError('Review error:', failure);
      setError(reviewFailureText(failure));
    } finally {
      store.update((state) => ({ ...state, running: false }));
    }
  };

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

  return { checkHealth, checkProviders, selectRepository, validateRepository, loadBranches, runReview, applySuggestion };
}

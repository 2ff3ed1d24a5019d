import type { DismissedFinding } from '../service/readDismissals';
import type { JobProgress } from '../service/readJobBodies';
import type { RecentReview } from '../service/readRecentReviews';
import type { ServiceFeatures } from '../service/readServiceFeatures';
import type { BranchInfo, ProviderList, ProviderStatus, RepositoryInfo, ReviewResult } from '../service/reviewTypes';

/** The latest step of a review that runs as a job, and the time since the run button was pressed. */
export interface ReviewProgressState extends JobProgress {
  elapsedMs: number;
}

/** Everything the review screen shows; the screen is drawn from it alone. */
export interface ReviewScreenState {
  repoPath: string;
  repoInfo: RepositoryInfo | null;
  branches: BranchInfo[];
  baseBranch: string;
  targetBranch: string;
  projectType: string;
  running: boolean;
  reviewResult: ReviewResult | null;
  errorText: string;
  providerList: ProviderList | null;
  selectedProvider: string;
  // The fields below exist only with a service that lists features in its
  // /health answer; against any other the state holds the eleven above alone.
  /** What the service offers beyond the plain endpoints. */
  serviceFeatures?: ServiceFeatures;
  /** While a review runs as a job: its latest step and the elapsed time; null otherwise. */
  reviewProgress?: ReviewProgressState | null;
  /** The stored reviews of the chosen repository, newest first. */
  recentReviews?: RecentReview[];
  /** The findings the shown result leaves out as dismissed: the result's own and those dismissed since. */
  dismissedFindings?: DismissedFinding[];
  /** Whether the dismissed findings are drawn, greyed, under the results. */
  showDismissed?: boolean;
  /** A notice in the error line's place; empty hides it. Never shown together with the error line. */
  noticeText?: string;
}

export function initialReviewScreenState(): ReviewScreenState {
  return {
    repoPath: '',
    repoInfo: null,
    branches: [],
    baseBranch: 'main',
    targetBranch: '',
    projectType: 'auto',
    running: false,
    reviewResult: null,
    errorText: '',
    providerList: null,
    selectedProvider: 'auto',
  };
}

/** The providers marked available, in list order; none before the list arrives. */
export function availableProviders(providerList: ProviderList | null): ProviderStatus[] {
  return providerList === null ? [] : providerList.providers.filter((provider) => provider.available);
}

export function isProviderAvailable(providerList: ProviderList | null): boolean {
  return availableProviders(providerList).length > 0;
}

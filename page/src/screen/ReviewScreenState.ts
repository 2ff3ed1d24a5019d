import type { BranchInfo, ProviderList, ProviderStatus, RepositoryInfo, ReviewResult } from '../service/reviewTypes';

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

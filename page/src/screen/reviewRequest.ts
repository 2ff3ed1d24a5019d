import type { ProviderList, ReviewRequest } from '../service/reviewTypes';
import type { ReviewScreenState } from './ReviewScreenState';

/**
 * The review request for the current choices, fields in wire order. Unset
 * choices are left out, so the service applies its own defaults.
 */
export function buildReviewRequest(
  state: Pick<ReviewScreenState, 'repoPath' | 'baseBranch' | 'targetBranch' | 'projectType' | 'selectedProvider'>,
): ReviewRequest {
  const request: ReviewRequest = { path: state.repoPath, base_branch: state.baseBranch };
  if (state.targetBranch !== '') request.target_branch = state.targetBranch;
  if (state.projectType !== 'auto') request.project_type = state.projectType as ReviewRequest['project_type'];
  if (state.selectedProvider !== 'auto') request.ai_provider = state.selectedProvider;
  return request;
}

/** The provider named by the running label: the chosen one, the service's default, or "Auto". */
export function runningProviderWord(selectedProvider: string, providerList: ProviderList | null): string {
  if (selectedProvider !== 'auto') return selectedProvider;
  const fallback = providerList?.default_provider;
  return typeof fallback === 'string' && fallback !== '' ? fallback : 'Auto';
}

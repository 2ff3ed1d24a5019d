// One function per endpoint of the review service. Success bodies are
// returned unchecked (`unknown`): the screen reads them through the guards
// in readServiceBodies.ts before anything enters its state.
import { httpClient } from './httpClient';
import type { ApplySuggestionRequest, ReviewRequest } from './reviewTypes';
import { REVIEW_SERVICE_URL } from './reviewServiceUrl';

/** A review may take the AI provider a while: five minutes, then give up. */
export const REVIEW_TIMEOUT_MS = 300_000;

export interface ReviewService {
  health(): Promise<unknown>;
  providers(): Promise<unknown>;
  validateRepo(path: string): Promise<unknown>;
  branches(path: string): Promise<unknown>;
  review(request: ReviewRequest): Promise<unknown>;
  applySuggestion(request: ApplySuggestionRequest): Promise<unknown>;
}

export const reviewService: ReviewService = {
  health: () => httpClient.get(`${REVIEW_SERVICE_URL}/health`),
  providers: () => httpClient.get(`${REVIEW_SERVICE_URL}/providers`),
  validateRepo: (path) => httpClient.post(`${REVIEW_SERVICE_URL}/validate-repo`, { path }),
  branches: (path) => httpClient.post(`${REVIEW_SERVICE_URL}/branches`, { path }),
  review: (request) => httpClient.post(`${REVIEW_SERVICE_URL}/review`, request, { timeoutMs: REVIEW_TIMEOUT_MS }),
  applySuggestion: (request) => httpClient.post(`${REVIEW_SERVICE_URL}/apply-suggestion`, request),
};

// What a review service offers beyond the endpoints every service has, as
// its /health body lists it. A service that lists nothing, or a body of any
// other shape, offers nothing more, and the page keeps to the plain roads.
import { isRecord } from './bodyFields';

export interface ServiceFeatures {
  /** Review jobs: POST /reviews, their event stream and DELETE. */
  jobs: boolean;
  /** Stored reviews: the list per repository, one review by id, `is_new` on suggestions. */
  history: boolean;
  /** Dismissed findings: POST /dismiss and /undismiss, `fingerprint` on suggestions, `dismissed` on results. */
  dismiss: boolean;
}

export const NO_FEATURES: ServiceFeatures = { jobs: false, history: false, dismiss: false };

export function readServiceFeatures(body: unknown): ServiceFeatures {
  if (!isRecord(body)) return NO_FEATURES;
  const list = body.features;
  if (!Array.isArray(list)) return NO_FEATURES;
  return { jobs: list.includes('jobs'), history: list.includes('history'), dismiss: list.includes('dismiss') };
}

// The endpoints of a review service that dismisses findings. The page calls
// them only when the service's /health lists "dismiss". Bodies are returned
// unchecked: the screen reads them through the guards in readDismissals.ts.
import { httpClient } from './httpClient';
import { REVIEW_SERVICE_URL } from './reviewServiceUrl';

/** Fields in the order they are sent. */
export interface DismissRequest {
  repo_path: string;
  fingerprint: string;
  reason: string;
}

export interface UndismissRequest {
  repo_path: string;
  fingerprint: string;
}

export interface DismissService {
  /** POST /dismiss: answers `{"dismissed": true}`; later reviews leave the finding out. */
  dismiss(request: DismissRequest): Promise<unknown>;
  /** POST /undismiss: answers `{"undismissed": true|false}`. */
  undismiss(request: UndismissRequest): Promise<unknown>;
}

export const dismissService: DismissService = {
  dismiss: (request) => httpClient.post(`${REVIEW_SERVICE_URL}/dismiss`, request),
  undismiss: (request) => httpClient.post(`${REVIEW_SERVICE_URL}/undismiss`, request),
};

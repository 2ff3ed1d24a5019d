// Guards for the stored reviews of a repository. A row without an id cannot
// be opened again and is dropped; every other field that is missing or of
// the wrong type reads as empty (counts as 0), so a strange row still draws.
import { countField, isRecord, textField } from './bodyFields';

export interface SeverityCounts {
  high: number;
  medium: number;
  low: number;
}

export interface RecentReview {
  id: string;
  startedAt: string;
  baseBranch: string;
  targetBranch: string;
  provider: string;
  summary: string;
  counts: SeverityCounts;
}

function readRow(entry: unknown): RecentReview | null {
  if (!isRecord(entry) || typeof entry.id !== 'string' || entry.id === '') return null;
  const counts = isRecord(entry.counts) ? entry.counts : {};
  return {
    id: entry.id,
    startedAt: textField(entry.started_at),
    baseBranch: textField(entry.base_branch),
    targetBranch: textField(entry.target_branch),
    provider: textField(entry.provider),
    summary: textField(entry.summary),
    counts: { high: countField(counts.high), medium: countField(counts.medium), low: countField(counts.low) },
  };
}

/** The rows of `{"reviews": [...]}` in the order received (newest first); null when the body is no such record. */
export function readRecentReviews(body: unknown): RecentReview[] | null {
  if (!isRecord(body) || !Array.isArray(body.reviews)) return null;
  return body.reviews.map(readRow).filter((row): row is RecentReview => row !== null);
}

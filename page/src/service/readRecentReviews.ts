// Guards for the stored reviews of a repository. A row without an id cannot
// be opened again and is dropped; every other field that is missing or of
// the wrong type reads as empty (counts as 0), so a strange row still draws.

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

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const count = (value: unknown): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0;

function readRow(entry: unknown): RecentReview | null {
  if (!isRecord(entry) || typeof entry.id !== 'string' || entry.id === '') return null;
  const counts = isRecord(entry.counts) ? entry.counts : {};
  return {
    id: entry.id,
    startedAt: text(entry.started_at),
    baseBranch: text(entry.base_branch),
    targetBranch: text(entry.target_branch),
    provider: text(entry.provider),
    summary: text(entry.summary),
    counts: { high: count(counts.high), medium: count(counts.medium), low: count(counts.low) },
  };
}

/** The rows of `{"reviews": [...]}` in the order received (newest first); null when the body is no such record. */
export function readRecentReviews(body: unknown): RecentReview[] | null {
  if (!isRecord(body) || !Array.isArray(body.reviews)) return null;
  return body.reviews.map(readRow).filter((row): row is RecentReview => row !== null);
}

// Guards between the review service's success bodies and the screen state.
// A body is never trusted to match its record: each reader keeps the values
// that have the record's types and replaces or drops the rest, so a strange
// body draws a sensible screen instead of breaking it. A reader answers null
// when the body cannot stand for its record at all (text, a number, a list
// where an object belongs); the caller treats that as a failed request.
import type {
  ApplySuggestionResult,
  BranchInfo,
  ProviderList,
  ProviderStatus,
  RepositoryInfo,
  ReviewResult,
  Suggestion,
} from './reviewTypes';
import { isRecord } from './bodyFields';


function readProviderStatus(entry: unknown): ProviderStatus | null {
  if (!isRecord(entry) || typeof entry.provider_type !== 'string') return null;
  return {
    provider_type: entry.provider_type,
    // A provider without a display name is shown by its type.
    name: typeof entry.name === 'string' ? entry.name : entry.provider_type,
    available: entry.available === true,
  };
}

/** `providers` not a list counts as none; entries without a type are dropped. */
export function readProviderList(body: unknown): ProviderList | null {
  if (!isRecord(body)) return null;
  const providers = Array.isArray(body.providers)
    ? body.providers.map(readProviderStatus).filter((entry): entry is ProviderStatus => entry !== null)
    : [];
  const list: ProviderList = { providers };
  if (typeof body.default_provider === 'string') list.default_provider = body.default_provider;
  else if (body.default_provider === null) list.default_provider = null;
  return list;
}

/** The path falls back to the folder that was validated when the body has none. */
export function readRepositoryInfo(body: unknown, requestedPath: string): RepositoryInfo | null {
  if (!isRecord(body)) return null;
  return {
    path: typeof body.path === 'string' ? body.path : requestedPath,
    current_branch: typeof body.current_branch === 'string' ? body.current_branch : '',
    is_dirty: body.is_dirty === true,
  };
}

/** A branch list that is not a list is unusable; entries without a name are dropped. */
export function readBranchList(body: unknown): BranchInfo[] | null {
  if (!Array.isArray(body)) return null;
  const branches: BranchInfo[] = [];
  for (const entry of body) {
    if (isRecord(entry) && typeof entry.name === 'string') {
      branches.push({ name: entry.name, is_current: entry.is_current === true });
    }
  }
  return branches;
}

/**
 * A summary that is a number or a boolean is shown as its text, anything else
 * that is not a string as an empty summary; `suggestions` that is not a list
 * counts as none, and entries that are not objects are dropped. The kept
 * suggestions pass on as they came: the results panel reads their fields.
 */
export function readReviewResult(body: unknown): ReviewResult | null {
  if (!isRecord(body)) return null;
  const summary = body.summary;
  return {
    summary:
      typeof summary === 'string'
        ? summary
        : typeof summary === 'number' || typeof summary === 'boolean'
          ? String(summary)
          : '',
    suggestions: Array.isArray(body.suggestions) ? (body.suggestions.filter(isRecord) as unknown as Suggestion[]) : [],
  };
}

/** Anything but `success: true` is a refusal; a missing message reads as empty. */
export function readApplySuggestionResult(body: unknown): ApplySuggestionResult {
  if (!isRecord(body)) return { success: false, message: '' };
  return {
    success: body.success === true,
    message: typeof body.message === 'string' ? body.message : '',
  };
}

// Guards for what a review job sends: the id its start answers with and the
// data of its events. As with every body, nothing is trusted to have its
// record's shape; a reader answers null when the body cannot stand for it.

export interface JobProgress {
  stage: string;
  detail: string;
  done: number;
  total: number;
}

export interface JobFailure {
  /** The status the same review would have had on the one-request road; 0 when the event names none. */
  status: number;
  /** The service's sentence; empty when it sent none. */
  error: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const count = (value: unknown): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0;

/** The job id of a started review: a non-empty string. */
export function readJobId(body: unknown): string | null {
  if (!isRecord(body) || typeof body.id !== 'string' || body.id === '') return null;
  return body.id;
}

/** Parses an event's data as JSON; text that is not JSON stays text. */
export function eventData(data: string): unknown {
  try {
    return JSON.parse(data);
  } catch {
    return data;
  }
}

/** A progress step; fields of the wrong type read as empty or zero, a body that is no record as nothing. */
export function readJobProgress(data: unknown): JobProgress | null {
  if (!isRecord(data)) return null;
  return { stage: text(data.stage), detail: text(data.detail), done: count(data.done), total: count(data.total) };
}

/** A failed review's status and sentence; anything odd reads as an unnamed failure. */
export function readJobFailure(data: unknown): JobFailure {
  if (!isRecord(data)) return { status: 0, error: '' };
  return { status: count(data.status), error: text(data.error) };
}

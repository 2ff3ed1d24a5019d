// Guards for what a review job sends: the id its start answers with and the
// data of its events. As with every body, nothing is trusted to have its
// record's shape; a reader answers null when the body cannot stand for it.
import { countField, isRecord, textField } from './bodyFields';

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
  return { stage: textField(data.stage), detail: textField(data.detail), done: countField(data.done), total: countField(data.total) };
}

/** A failed review's status and sentence; anything odd reads as an unnamed failure. */
export function readJobFailure(data: unknown): JobFailure {
  if (!isRecord(data)) return { status: 0, error: '' };
  return { status: countField(data.status), error: textField(data.error) };
}

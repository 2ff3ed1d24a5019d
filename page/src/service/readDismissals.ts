// Guards for what a service that dismisses findings sends: the fingerprint
// of a suggestion, the findings a review left out because they were
// dismissed earlier, and the answers of /dismiss and /undismiss. Nothing is
// trusted to have its record's shape.
import { isRecord, textField } from './bodyFields';
import type { Suggestion } from './reviewTypes';

/** A finding the service leaves out of its reviews, drawn greyed with a way to restore it. */
export interface DismissedFinding {
  fingerprint: string;
  /** Why the user dismissed it; empty when they gave no reason. */
  reason: string;
  /** The suggestion record as it came. */
  suggestion: Suggestion;
}

/** Sixteen lowercase hexadecimal digits: the only fingerprint the service hands out. */
const FINGERPRINT = /^[0-9a-f]{16}$/;

/** The fingerprint of a suggestion record; null when it has none of the right form. */
export function readFingerprint(entry: unknown): string | null {
  if (!isRecord(entry)) return null;
  const value = entry.fingerprint;
  return typeof value === 'string' && FINGERPRINT.test(value) ? value : null;
}

/**
 * The `dismissed` list of a review result body, in the order received.
 * Entries that are no record or have no valid fingerprint cannot be
 * restored and are dropped; a reason that is not text reads as none.
 */
export function readDismissedFindings(body: unknown): DismissedFinding[] {
  if (!isRecord(body) || !Array.isArray(body.dismissed)) return [];
  const findings: DismissedFinding[] = [];
  for (const entry of body.dismissed) {
    const fingerprint = readFingerprint(entry);
    if (fingerprint === null || !isRecord(entry)) continue;
    findings.push({ fingerprint, reason: textField(entry.dismissed_reason), suggestion: entry as unknown as Suggestion });
  }
  return findings;
}

/** Whether a /dismiss answer confirms the dismissal: only `{"dismissed": true}` does. */
export function readDismissAnswer(body: unknown): boolean {
  return isRecord(body) && body.dismissed === true;
}

/**
 * Whether a /undismiss answer is one: `undismissed` true (restored) or false
 * (it was not dismissed); either way the finding is not dismissed now.
 */
export function readUndismissAnswer(body: unknown): boolean {
  return isRecord(body) && typeof body.undismissed === 'boolean';
}

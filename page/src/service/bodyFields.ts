// Field readers shared by the guards of service bodies: a value is taken
// only when it has the expected type, else it reads as empty or zero.

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A string field; anything else reads as empty. */
export const textField = (value: unknown): string => (typeof value === 'string' ? value : '');

/** A count: a whole number not below zero; anything else reads as 0. */
export const countField = (value: unknown): number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0 ? value : 0;

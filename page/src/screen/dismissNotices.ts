// What the screen says about dismissing and restoring a finding. A success
// is a notice in the error line's place; a failure is the page's own
// sentence on the error line (the service's sentence stays out of it, as
// for the other requests the page makes on its own behalf).
import { readSuggestion } from '../review/readSuggestion';

export const DISMISS_FAILED = 'Failed to dismiss the finding';
export const RESTORE_FAILED = 'Failed to restore the finding';
export const RESTORED_NOTICE = 'Finding restored';

/** Titles longer than this are cut, so the notice stays one line. */
const LABEL_CHARS = 100;

/** Marks of the light markdown that a title line may wear. */
const HEADING_MARK = /^#{1,6}\s+/;
const EMPHASIS = /\*\*|__|`/g;
const FENCE = /^(```|~~~)/;

/**
 * How the notice names a finding: the first line of its message that holds
 * text (its bold title, marks removed), else its location, else its category.
 */
export function findingLabel(suggestion: unknown): string {
  const fields = readSuggestion(suggestion);
  for (const raw of fields.message.split('\n')) {
    const line = raw.trim();
    if (line === '' || FENCE.test(line)) continue;
    const title = line.replace(HEADING_MARK, '').replace(EMPHASIS, '').trim();
    if (title === '') continue;
    return title.length > LABEL_CHARS ? `${title.slice(0, LABEL_CHARS - 1)}…` : title;
  }
  if (fields.file !== null) return fields.line !== null ? `${fields.file}:${fields.line}` : fields.file;
  return fields.category;
}

export function dismissedNotice(label: string): string {
  return `Finding dismissed: ${label}. Later reviews leave it out while its lines are unchanged.`;
}

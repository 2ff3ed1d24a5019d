// Fenced code blocks: three backticks, a language tag (the longest run of
// word characters), an optional line feed, the shortest body that is followed
// by three backticks, then those backticks. Three backticks with no closing
// fence after them start no block.
import { skipWordChars } from './textClasses';

const FENCE = '```';

export interface FencedBlock {
  /** Index of the opening fence. */
  start: number;
  /** Index just past the closing fence. */
  end: number;
  /** Everything between the tag (and its optional line feed) and the closing fence. */
  body: string;
}

/**
 * Every fenced block, left to right, none overlapping the one before.
 *
 * Linear time: each search resumes where the previous one stopped. When an
 * opening fence finds no closing fence, no later one can either (a closing
 * fence for a later opening would also close this one), so the scan ends.
 */
export function findFencedBlocks(text: string): FencedBlock[] {
  const blocks: FencedBlock[] = [];
  let from = 0;
  for (;;) {
    const start = text.indexOf(FENCE, from);
    if (start < 0) break;
    let bodyStart = skipWordChars(text, start + FENCE.length);
    if (text.charCodeAt(bodyStart) === 0x0a) bodyStart++;
    const close = text.indexOf(FENCE, bodyStart);
    if (close < 0) break;
    blocks.push({ start, end: close + FENCE.length, body: text.slice(bodyStart, close) });
    from = close + FENCE.length;
  }
  return blocks;
}

/** The text with every fenced block (fences, tag and body) cut out. */
export function removeFencedBlocks(text: string, blocks: readonly FencedBlock[]): string {
  if (blocks.length === 0) return text;
  const kept: string[] = [];
  let from = 0;
  for (const block of blocks) {
    kept.push(text.slice(from, block.start));
    from = block.end;
  }
  kept.push(text.slice(from));
  return kept.join('');
}

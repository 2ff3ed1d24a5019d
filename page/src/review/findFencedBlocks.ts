// Fenced code blocks: three backticks, a language tag (the longest run of
// word characters), an optional line feed, the shortest body that is followed
// by three backticks, then those backticks. Three backticks with no closing
// fence after them start no block.
import { TextBuilder, skipWordChars, trimmedSlice } from './textClasses';

const FENCE = '```';

export interface FencedBlocks {
  /**
   * The body of every block (everything between the tag, with its optional
   * line feed, and the closing fence), trimmed; blank bodies are left out.
   */
  codeBlocks: string[];
  /** The text with every block (fences, tag and body) cut out. */
  outside: string;
}

/**
 * Splits the text into its fenced blocks, left to right, none overlapping the
 * one before, and the text outside them. Only what the caller keeps is
 * allocated: no record per block, and nothing for a blank body or for the
 * empty gap between two adjacent blocks (a line of a million backticks is
 * 166,666 adjacent blocks).
 *
 * Linear time: each search resumes where the previous one stopped. When an
 * opening fence finds no closing fence, no later one can either (a closing
 * fence for a later opening would also close this one), so the scan ends.
 */
export function splitFencedBlocks(text: string): FencedBlocks {
  const codeBlocks: string[] = [];
  const kept = new TextBuilder();
  let from = 0; // just past the last closing fence
  for (;;) {
    const start = text.indexOf(FENCE, from);
    if (start < 0) break;
    let bodyStart = skipWordChars(text, start + FENCE.length);
    if (text.charCodeAt(bodyStart) === 0x0a) bodyStart++;
    const close = text.indexOf(FENCE, bodyStart);
    if (close < 0) break;
    if (start > from) kept.add(text.slice(from, start));
    const body = trimmedSlice(text, bodyStart, close);
    if (body !== '') codeBlocks.push(body);
    from = close + FENCE.length;
  }
  if (from === 0) return { codeBlocks, outside: text };
  kept.add(text.slice(from));
  return { codeBlocks, outside: kept.build() };
}

// Analyses one suggestion message into the four lists its card draws: code
// blocks, text sections, key points and file references. Pure, total and
// linear in the length of the message.
import { findFencedBlocks, removeFencedBlocks } from './findFencedBlocks';
import { findFileReferences } from './findFileReferences';
import {
  headingAt,
  isBoldBulletLine,
  isNumberedLine,
  mentionsLineNumber,
  mentionsSourcePath,
  numberedBoldAt,
} from './linePatterns';
import { digitAt, isBlank, isLineTerminator, trimWhiteSpace } from './textClasses';

export interface ParsedReviewMessage {
  codeBlocks: string[];
  textSections: string[];
  keyPoints: string[];
  fileReferences: string[];
}

/** Only the first this many numbered items gather continuation lines. */
const GATHERING_ITEMS = 10;

export function parseReviewMessage(message: string): ParsedReviewMessage {
  const blocks = findFencedBlocks(message);
  const codeBlocks: string[] = [];
  for (const block of blocks) {
    const body = trimWhiteSpace(block.body);
    if (body !== '') codeBlocks.push(body);
  }
  const textSections = cutTextSections(removeFencedBlocks(message, blocks));
  return {
    codeBlocks,
    textSections: textSections.length > 0 ? textSections : [message],
    keyPoints: collectKeyPoints(message.split('\n')),
    fileReferences: findFileReferences(message),
  };
}

/** A single line is a key point when it is a bold bullet or names a line or a src/ path. */
function isSingleLineKeyPoint(line: string): boolean {
  return isBoldBulletLine(line) || mentionsLineNumber(line) || mentionsSourcePath(line);
}

/**
 * Single-line key points in line order, then numbered items in order of their
 * first lines. An item gathers the following lines up to the next numbered
 * line or heading; items after the tenth gather nothing. Every line is tested
 * as a single-line key point, whether or not an item took it.
 */
function collectKeyPoints(lines: readonly string[]): string[] {
  const numbered = lines.map(isNumberedLine);
  const singles: string[] = [];
  const items: string[] = [];
  lines.forEach((line, index) => {
    if (numbered[index]) {
      const parts = [trimWhiteSpace(line)];
      if (items.length < GATHERING_ITEMS) {
        for (let next = index + 1; next < lines.length; next++) {
          const following = lines[next]!;
          if (numbered[next] || headingAt(following, 0)) break;
          const trimmed = trimWhiteSpace(following);
          if (trimmed !== '') parts.push(trimmed);
        }
      }
      items.push(parts.join('\n'));
    }
    if (isSingleLineKeyPoint(line)) singles.push(trimWhiteSpace(line));
  });
  return singles.concat(items);
}

/** True when a section begins at index `i` (> 0) of `text`. */
function sectionStartsAt(text: string, i: number): boolean {
  const lineStart = isLineTerminator(text.charCodeAt(i - 1));
  if (lineStart && (headingAt(text, i) || text.startsWith('**', i))) return true;
  // A numbered bold item may stand mid-line; it begins at the first digit of its number.
  return digitAt(text, i) && !digitAt(text, i - 1) && numberedBoldAt(text, i);
}

/**
 * Cuts the text before every heading, numbered bold item and bold line; the
 * start of the text gives no cut. Blank pieces are dropped, the rest trimmed.
 */
function cutTextSections(text: string): string[] {
  const sections: string[] = [];
  const keep = (piece: string) => {
    if (!isBlank(piece)) sections.push(trimWhiteSpace(piece));
  };
  let from = 0;
  for (let i = 1; i < text.length; i++) {
    if (sectionStartsAt(text, i)) {
      keep(text.slice(from, i));
      from = i;
    }
  }
  keep(text.slice(from));
  return sections;
}

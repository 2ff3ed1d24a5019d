// Analyses one suggestion message into the four lists its card draws: code
// blocks, text sections, key points and file references. Pure, total and
// linear in the length of the message.
import { splitFencedBlocks } from './findFencedBlocks';
import { findFileReferences } from './findFileReferences';
import {
  headingAt,
  isBoldBulletLine,
  isNumberedLine,
  mentionsLineNumber,
  mentionsSourcePath,
  numberedBoldAt,
} from './linePatterns';
import { CharacterFinder, StringFinder, isDigit, searchableClass, skipDigits, trimmedSlice } from './textClasses';

export interface ParsedReviewMessage {
  codeBlocks: string[];
  textSections: string[];
  keyPoints: string[];
  fileReferences: string[];
}

/** Only the first this many numbered items gather continuation lines. */
const GATHERING_ITEMS = 10;

export function parseReviewMessage(message: string): ParsedReviewMessage {
  const { codeBlocks, outside } = splitFencedBlocks(message);
  const textSections = cutTextSections(outside);
  return {
    codeBlocks,
    textSections: textSections.length > 0 ? textSections : [message],
    keyPoints: collectKeyPoints(message),
    fileReferences: findFileReferences(message),
  };
}

/** Spaces, for the test for `line \d+`. */
const SPACE = searchableClass(/ /g);

/** End of the line that starts at `start`: its line feed, or the end of the text. */
function lineEnd(text: string, start: number): number {
  const end = text.indexOf('\n', start);
  return end < 0 ? text.length : end;
}

/**
 * Single-line key points in line order, then numbered items in order of their
 * first lines. An item gathers the following lines up to the next numbered
 * line or heading; items after the tenth gather nothing. Every line is tested
 * as a single-line key point (a bold bullet, or naming a line or a src/ path),
 * whether or not an item took it.
 *
 * The lines are the pieces between line feeds, tested in place: only those
 * that become key points are copied out.
 *
 * Linear time: an item stops gathering at the next numbered line, where the
 * next item starts, so no line is gathered twice; the searches for spaces and
 * "src/" only move forward.
 */
function collectKeyPoints(message: string): string[] {
  const singles: string[] = [];
  const items: string[] = [];
  const spaces = new CharacterFinder(message, SPACE);
  const sourcePaths = new StringFinder(message, 'src/');
  for (let start = 0; ; ) {
    const end = lineEnd(message, start);
    if (isNumberedLine(message, start, end)) {
      const first = trimmedSlice(message, start, end);
      if (items.length < GATHERING_ITEMS) {
        const parts = [first];
        for (let next = end + 1; next <= message.length; ) {
          const nextEnd = lineEnd(message, next);
          if (isNumberedLine(message, next, nextEnd) || headingAt(message, next, nextEnd)) break;
          const trimmed = trimmedSlice(message, next, nextEnd);
          if (trimmed !== '') parts.push(trimmed);
          next = nextEnd + 1;
        }
        items.push(parts.join('\n'));
      } else {
        items.push(first);
      }
    }
    if (
      isBoldBulletLine(message, start, end) ||
      mentionsLineNumber(message, start, end, spaces) ||
      mentionsSourcePath(message, start, end, sourcePaths)
    ) {
      singles.push(trimmedSlice(message, start, end));
    }
    if (end === message.length) break;
    start = end + 1;
  }
  return singles.concat(items);
}

/** Line terminators and digits: where a section can begin (after the one, at the other). */
const CUT_MARK = searchableClass(/[\n\r\u2028\u2029\d]/g);

/**
 * Cuts the text before every heading, numbered bold item and bold line; the
 * start of the text gives no cut. Blank pieces are dropped, the rest trimmed.
 *
 * A heading or bold line begins just after a line terminator; a numbered bold
 * item may stand mid-line and begins at the first digit of its number. So
 * only those places are looked at, found by a native search.
 *
 * Linear time: the search only moves forward, and a run of digits is read
 * once, by the test for a numbered bold item at its first digit.
 */
function cutTextSections(text: string): string[] {
  const sections: string[] = [];
  let from = 0;
  const cut = (at: number) => {
    const piece = trimmedSlice(text, from, at);
    if (piece !== '') sections.push(piece);
    from = at;
  };
  const marks = new CharacterFinder(text, CUT_MARK);
  for (let at = marks.next(0); at < text.length; ) {
    if (isDigit(text.charCodeAt(at))) {
      // The first digit of a run: the search went past the run before it.
      if (at > 0 && numberedBoldAt(text, at)) cut(at);
      at = marks.next(skipDigits(text, at));
    } else {
      const lineStart = at + 1;
      if (lineStart < text.length && (headingAt(text, lineStart) || text.startsWith('**', lineStart))) cut(lineStart);
      at = marks.next(lineStart);
    }
  }
  cut(text.length);
  return sections;
}

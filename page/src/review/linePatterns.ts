// Small anchored tests on review text, written as direct scans so that none
// of them can backtrack. Each names the pattern it decides. The tests on a
// line take it as the range [start, end) of a longer text (by default the
// whole text), so that a message need not be split into line strings to be
// tested; `^` is the start of the range, and nothing past `end` is read as
// part of the line.
import {
  type CharacterFinder,
  type StringFinder,
  digitAt,
  isWhiteSpace,
  isWordChar,
  skipDigits,
  skipWhiteSpace,
  whiteSpaceAt,
} from './textClasses';

const HASH = 0x23;
const STAR = 0x2a;
const DOT = 0x2e;

/** White space at index `i`, which must be before `end`. */
function whiteSpaceBefore(text: string, i: number, end: number): boolean {
  return i < end && isWhiteSpace(text.charCodeAt(i));
}

/**
 * `#{1,3}\s` at index `i`: one to three "#" then white space (a fourth "#"
 * fails), all before `end`.
 */
export function headingAt(text: string, i: number, end = text.length): boolean {
  let j = i;
  while (j - i < 4 && j < end && text.charCodeAt(j) === HASH) j++;
  const hashes = j - i;
  return hashes >= 1 && hashes <= 3 && whiteSpaceBefore(text, j, end);
}

/** Index after `\d+\.` at `i`, the full stop before `end`, or -1. */
function numberDotEnd(text: string, i: number, end = text.length): number {
  const digitsEnd = Math.min(skipDigits(text, i), end);
  if (digitsEnd === i || digitsEnd >= end || text.charCodeAt(digitsEnd) !== DOT) return -1;
  return digitsEnd + 1;
}

/** `^\s*\d+\.\s+`: a numbered line, indentation allowed. */
export function isNumberedLine(text: string, start = 0, end = text.length): boolean {
  const afterDot = numberDotEnd(text, skipWhiteSpace(text, start, end), end);
  return afterDot >= 0 && whiteSpaceBefore(text, afterDot, end);
}

/** `^\d+\.\s+`: a numbered line with nothing before the number. */
export function startsWithNumber(line: string): boolean {
  const afterDot = numberDotEnd(line, 0);
  return afterDot >= 0 && whiteSpaceAt(line, afterDot);
}

/** `\d+\.\s\*\*` at index `i`: number, full stop, one white-space character, two asterisks. */
export function numberedBoldAt(text: string, i: number): boolean {
  const afterDot = numberDotEnd(text, i);
  return (
    afterDot >= 0 &&
    whiteSpaceAt(text, afterDot) &&
    text.charCodeAt(afterDot + 1) === STAR &&
    text.charCodeAt(afterDot + 2) === STAR
  );
}

/** `^\s*[-*]\s+\*\*`: a bullet whose text begins in bold. */
export function isBoldBulletLine(text: string, start = 0, end = text.length): boolean {
  const marker = skipWhiteSpace(text, start, end);
  if (marker >= end) return false;
  const code = text.charCodeAt(marker);
  if (code !== 0x2d && code !== STAR) return false;
  const bold = skipWhiteSpace(text, marker + 1, end);
  return (
    bold > marker + 1 && bold + 1 < end && text.charCodeAt(bold) === STAR && text.charCodeAt(bold + 1) === STAR
  );
}

function lowerAscii(code: number): number {
  return code >= 0x41 && code <= 0x5a ? code + 0x20 : code;
}

/** True when `word` (lower-case ASCII) stands at `i`, compared without ASCII case. */
export function asciiCaselessAt(text: string, i: number, word: string): boolean {
  if (i + word.length > text.length) return false;
  for (let k = 0; k < word.length; k++) {
    if (lowerAscii(text.charCodeAt(i + k)) !== word.charCodeAt(k)) return false;
  }
  return true;
}

/**
 * `line \d+` (ASCII case-insensitive) in the line text[start, end): "line",
 * one space, a digit. Only the spaces are looked at, found by `spaces` (a
 * finder of the spaces of `text`, so the lines of a text must be asked about
 * in order).
 */
export function mentionsLineNumber(text: string, start: number, end: number, spaces: CharacterFinder): boolean {
  for (let space = spaces.next(start + 4); space < end; space = spaces.next(space + 1)) {
    if (space + 1 < end && digitAt(text, space + 1) && asciiCaselessAt(text, space - 4, 'line')) return true;
  }
  return false;
}

/**
 * `src\/\w+` in the line text[start, end): "src/" then a word character.
 * `sourcePaths` finds "src/" in `text` (so lines must be asked about in order).
 */
export function mentionsSourcePath(text: string, start: number, end: number, sourcePaths: StringFinder): boolean {
  for (let i = sourcePaths.next(start); i < end; i = sourcePaths.next(i + 1)) {
    if (i + 4 < end && isWordChar(text.charCodeAt(i + 4))) return true;
  }
  return false;
}

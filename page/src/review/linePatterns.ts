// Small anchored tests on review text, written as direct scans so that none
// of them can backtrack. Each names the pattern it decides.
import { digitAt, isWordChar, skipDigits, skipWhiteSpace, whiteSpaceAt } from './textClasses';

const HASH = 0x23;
const STAR = 0x2a;
const DOT = 0x2e;

/** `#{1,3}\s` at index `i`: one to three "#" then white space (a fourth "#" fails). */
export function headingAt(text: string, i: number): boolean {
  let j = i;
  while (j - i < 4 && text.charCodeAt(j) === HASH) j++;
  const hashes = j - i;
  return hashes >= 1 && hashes <= 3 && whiteSpaceAt(text, j);
}

/** Index after `\d+\.` at `i`, or -1. */
function numberDotEnd(text: string, i: number): number {
  const digitsEnd = skipDigits(text, i);
  if (digitsEnd === i || text.charCodeAt(digitsEnd) !== DOT) return -1;
  return digitsEnd + 1;
}

/** `^\s*\d+\.\s+`: a numbered line, indentation allowed. */
export function isNumberedLine(line: string): boolean {
  const afterDot = numberDotEnd(line, skipWhiteSpace(line, 0));
  return afterDot >= 0 && whiteSpaceAt(line, afterDot);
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
export function isBoldBulletLine(line: string): boolean {
  const marker = skipWhiteSpace(line, 0);
  const code = line.charCodeAt(marker);
  if (code !== 0x2d && code !== STAR) return false;
  const text = skipWhiteSpace(line, marker + 1);
  return text > marker + 1 && line.charCodeAt(text) === STAR && line.charCodeAt(text + 1) === STAR;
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

/** `line \d+` (ASCII case-insensitive) anywhere: "line", one space, a digit. */
export function mentionsLineNumber(line: string): boolean {
  for (let i = 0; i + 5 < line.length; i++) {
    if (asciiCaselessAt(line, i, 'line ') && digitAt(line, i + 5)) return true;
  }
  return false;
}

/** `src\/\w+` anywhere: "src/" then a word character. */
export function mentionsSourcePath(line: string): boolean {
  for (let i = line.indexOf('src/'); i >= 0; i = line.indexOf('src/', i + 1)) {
    if (i + 4 < line.length && isWordChar(line.charCodeAt(i + 4))) return true;
  }
  return false;
}

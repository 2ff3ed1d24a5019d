// Decides how one line of a text section is drawn in the review column. The
// tests run in a fixed order and the first that holds decides; a line that
// passes none (a plain numbered step, or a blank line) draws nothing.
import { startsWithFileExtension } from './fileExtensions';
import { asciiCaselessAt, headingAt, startsWithNumber } from './linePatterns';
import {
  isBlank,
  isLineTerminator,
  skipDigits,
  skipWhiteSpace,
  trimWhiteSpaceStart,
  wordAt,
} from './textClasses';

export type ReviewLine =
  | { kind: 'severity-heading'; text: string; tint: SeverityTint }
  | { kind: 'heading'; text: string }
  | { kind: 'numbered-heading'; text: string }
  | { kind: 'bullet'; text: string; namesFile: boolean }
  | { kind: 'bold'; text: string }
  | { kind: 'recommendations'; text: string }
  /** A formatted paragraph: its markup is built as it is drawn (formatReviewParagraph). */
  | { kind: 'paragraph'; line: string };

/** The tint of a severity heading, named after its leading marker's colour. */
export type SeverityTint = 'red' | 'amber' | 'green' | 'violet';

const SEVERITY_MARKERS: [string, SeverityTint][] = [
  ['\u{1F534}', 'red'],
  ['\u{1F7E1}', 'amber'],
  ['\u{1F7E2}', 'green'],
  ['\u2705', 'violet'],
];

/** `^\d+\.\s*\*\*.*\*\*`: a number, then a bold pair opening and closing on the same line. */
function isNumberedBoldHeading(line: string): boolean {
  const digitsEnd = skipDigits(line, 0);
  if (digitsEnd === 0 || line.charCodeAt(digitsEnd) !== 0x2e) return false;
  const open = skipWhiteSpace(line, digitsEnd + 1);
  if (!line.startsWith('**', open)) return false;
  for (let i = open + 2; i + 1 < line.length; i++) {
    if (isLineTerminator(line.charCodeAt(i))) return false;
    if (line.charCodeAt(i) === 0x2a && line.charCodeAt(i + 1) === 0x2a) return true;
  }
  return false;
}

/** `\w+\.(js|ts|…)` anywhere, no boundary required: a word, a full stop, a listed extension. */
function namesFile(text: string): boolean {
  for (let dot = text.indexOf('.'); dot >= 0; dot = text.indexOf('.', dot + 1)) {
    if (wordAt(text, dot - 1) && startsWithFileExtension(text, dot + 1)) return true;
  }
  return false;
}

/** "Recommendation" or "Recommendations", any ASCII case, nothing around it. */
function isRecommendationsLine(line: string): boolean {
  return (line.length === 14 || line.length === 15) && asciiCaselessAt(line, 0, 'recommendations'.slice(0, line.length));
}

/** Removes every "**" pair, left to right. */
function removeAsteriskPairs(line: string): string {
  return line.split('**').join('');
}

export function classifyReviewLine(line: string): ReviewLine | null {
  const marker = SEVERITY_MARKERS.find(([glyph]) => line.startsWith(glyph));
  if (marker) {
    return { kind: 'severity-heading', text: line, tint: marker[1] };
  }
  if (headingAt(line, 0)) {
    let hashesEnd = 0;
    while (line.charCodeAt(hashesEnd) === 0x23) hashesEnd++;
    return { kind: 'heading', text: line.slice(skipWhiteSpace(line, hashesEnd)) };
  }
  if (isNumberedBoldHeading(line)) {
    return { kind: 'numbered-heading', text: line };
  }
  if (line.startsWith('- ') || line.startsWith('* ')) {
    const text = trimWhiteSpaceStart(line.slice(1));
    return { kind: 'bullet', text, namesFile: namesFile(text) };
  }
  if (line.length >= 2 && line.startsWith('**') && line.endsWith('**')) {
    return { kind: 'bold', text: removeAsteriskPairs(line) };
  }
  if (isRecommendationsLine(line)) {
    return { kind: 'recommendations', text: '\u{1F4DD} ' + line };
  }
  if (startsWithNumber(line) && !line.includes('**')) {
    return null;
  }
  if (isBlank(line)) return null;
  return { kind: 'paragraph', line };
}

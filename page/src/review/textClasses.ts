// Character classes shared by the review-message scanners. Word characters
// and digits are ASCII only; white space is the full Unicode list (the same
// set that String.prototype.trim removes in current engines).

/** ASCII letter, ASCII digit or underscore. */
export function isWordChar(code: number): boolean {
  return (
    (code >= 0x61 && code <= 0x7a) || // a-z
    (code >= 0x41 && code <= 0x5a) || // A-Z
    (code >= 0x30 && code <= 0x39) || // 0-9
    code === 0x5f // _
  );
}

export function isDigit(code: number): boolean {
  return code >= 0x30 && code <= 0x39;
}

/**
 * Space, tab, line feed, carriage return, vertical tab, form feed, the
 * Unicode space separators, U+2028, U+2029 and U+FEFF.
 */
export function isWhiteSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** Line feed, carriage return, U+2028, U+2029: where a line-start anchor may follow. */
export function isLineTerminator(code: number): boolean {
  return code === 0x0a || code === 0x0d || code === 0x2028 || code === 0x2029;
}

/** Word character at index `i` of `text`; false outside the text. */
export function wordAt(text: string, i: number): boolean {
  return i >= 0 && i < text.length && isWordChar(text.charCodeAt(i));
}

/** Digit at index `i` of `text`; false outside the text. */
export function digitAt(text: string, i: number): boolean {
  return i >= 0 && i < text.length && isDigit(text.charCodeAt(i));
}

/** White space at index `i` of `text`; false outside the text. */
export function whiteSpaceAt(text: string, i: number): boolean {
  return i >= 0 && i < text.length && isWhiteSpace(text.charCodeAt(i));
}

/** Word boundary before index `i`: a word character on exactly one side. */
export function boundaryAt(text: string, i: number): boolean {
  return wordAt(text, i - 1) !== wordAt(text, i);
}

/** Index just past the run of white space starting at `i`. */
export function skipWhiteSpace(text: string, i: number): number {
  while (whiteSpaceAt(text, i)) i++;
  return i;
}

/** Index just past the run of word characters starting at `i`. */
export function skipWordChars(text: string, i: number): number {
  while (wordAt(text, i)) i++;
  return i;
}

/** Index just past the run of digits starting at `i`. */
export function skipDigits(text: string, i: number): number {
  while (digitAt(text, i)) i++;
  return i;
}

/** Removes white space from both ends. */
export function trimWhiteSpace(text: string): string {
  let start = 0;
  let end = text.length;
  while (start < end && isWhiteSpace(text.charCodeAt(start))) start++;
  while (end > start && isWhiteSpace(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/** Removes white space from the start only. */
export function trimWhiteSpaceStart(text: string): string {
  const start = skipWhiteSpace(text, 0);
  return start === 0 ? text : text.slice(start);
}

/** True when nothing is left once the white space is trimmed. */
export function isBlank(text: string): boolean {
  return skipWhiteSpace(text, 0) === text.length;
}

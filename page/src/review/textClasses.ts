// Character classes shared by the review-message scanners, and the fast
// searches and string building they use. Word characters and digits are
// ASCII only; white space is the full Unicode list (the same set that
// String.prototype.trim removes in current engines).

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

/** Index just past the run of white space starting at `i`, going no further than `end`. */
export function skipWhiteSpace(text: string, i: number, end = text.length): number {
  while (i < end && whiteSpaceAt(text, i)) i++;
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

/** `end`, moved back by one when a cut there would split a surrogate pair. */
export function keepPairsWhole(text: string, end: number): number {
  const code = text.charCodeAt(end - 1);
  return end > 0 && code >= 0xd800 && code <= 0xdbff ? end - 1 : end;
}

/** text[from, to) without white space at either end. */
export function trimmedSlice(text: string, from: number, to: number): string {
  while (from < to && isWhiteSpace(text.charCodeAt(from))) from++;
  while (to > from && isWhiteSpace(text.charCodeAt(to - 1))) to--;
  return text.slice(from, to);
}

/**
 * A class of characters that can be searched for quickly: a global regular
 * expression matching exactly one character of the class, and a table of the
 * ASCII characters in it (made once, from the expression itself).
 */
export interface SearchableClass {
  readonly pattern: RegExp;
  readonly ascii: Uint8Array;
}

export function searchableClass(pattern: RegExp): SearchableClass {
  const ascii = new Uint8Array(128);
  for (let code = 0; code < 128; code++) {
    pattern.lastIndex = 0;
    ascii[code] = pattern.test(String.fromCharCode(code)) ? 1 : 0;
  }
  return { pattern, ascii };
}

/** Characters looked at one by one before a search is handed to the regular expression engine. */
const NEAR = 16;

/**
 * Finds the characters of one class in a text, left to right. A character
 * close by is found by looking at a few ASCII characters one by one in the
 * class's table (cheap when such characters crowd together); a longer stretch,
 * or one with other characters, is searched by the engine's native regular
 * expression scan, several times faster per character than a loop in script.
 *
 * Linear time: the indexes asked for never decrease, and the last answer is
 * kept, so the text is searched once from start to end.
 */
export class CharacterFinder {
  private found = -1;

  constructor(
    private readonly text: string,
    private readonly characters: SearchableClass,
  ) {}

  /** The first index at or after `from` holding a character of the class, or the text length. */
  next(from: number): number {
    if (this.found >= from) return this.found;
    const { text } = this;
    const { ascii, pattern } = this.characters;
    const near = Math.min(text.length, from + NEAR);
    let i = from;
    for (; i < near; i++) {
      const code = text.charCodeAt(i);
      if (code >= 128) break;
      if (ascii[code] === 1) return (this.found = i);
    }
    if (i < text.length) {
      pattern.lastIndex = i;
      i = pattern.test(text) ? pattern.lastIndex - 1 : text.length;
    }
    return (this.found = i);
  }
}

/**
 * Finds a string in a text, left to right, by the native search. As with
 * CharacterFinder, the indexes asked for never decrease and the last answer
 * is kept, so asking line by line searches the text once, however far from
 * a line the next occurrence lies.
 */
export class StringFinder {
  private found = -1;

  constructor(
    private readonly text: string,
    private readonly target: string,
  ) {}

  /** The first index at or after `from` where the string begins, or the text length. */
  next(from: number): number {
    if (this.found >= from) return this.found;
    const i = this.text.indexOf(this.target, from);
    return (this.found = i < 0 ? this.text.length : i);
  }
}

/** Pieces gathered into about this many characters are made one flat chunk. */
const CHUNK_LENGTH = 8192;

/**
 * Joins many pieces of text into one string.
 *
 * Appending to a string makes a rope (a tree of the pieces) that V8 copies
 * into one flat string when it is first read. A rope of a million small
 * pieces, alive to the end, makes every young-generation collection copy all
 * of them (a formatted line of a megabyte took several times as long). So the
 * pieces are appended to a short rope that is flattened, by reading a
 * character of it, once it holds CHUNK_LENGTH characters; its pieces are then
 * garbage, and the text is a rope of a few flat chunks, flattened in turn by
 * whoever reads it first.
 */
export class TextBuilder {
  private done = '';
  private chunk = '';

  add(piece: string): void {
    this.chunk += piece;
    if (this.chunk.length >= CHUNK_LENGTH) {
      this.chunk.charCodeAt(0);
      this.done += this.chunk;
      this.chunk = '';
    }
  }

  /** Everything added, as one string. */
  build(): string {
    return this.done + this.chunk;
  }
}

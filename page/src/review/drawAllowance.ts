// How much of a card column is drawn at once. Style and layout cost the page
// about 25 µs per element and about as much per 128 characters of text, so a
// message that makes tens of thousands of elements, or a line of a megabyte,
// would freeze the screen for seconds if drawn whole. A column therefore draws
// its elements in order until its allowance is spent, and draws one slice more
// each time the end of what it drew comes near the view. A column that fits in
// the first slice (any message of ordinary size) is drawn whole at once; once
// every slice is drawn, the column holds exactly the elements and text it
// would have held if drawn at once.
//
// Each slice is as large as all before it together. A paragraph that grows is
// laid out again whole, so equal slices would cost time in the square of its
// length; doubling keeps the work of drawing a whole column within a few times
// that of drawing it at once, in a number of slices that grows with the
// logarithm of its length.

import { formatParagraphPart } from './formatReviewParagraph';
import { keepPairsWhole } from './textClasses';

/** The first slice: about 25 ms of style and layout in Chromium on this machine. */
export const SLICE_UNITS = 1000;
/** Characters of text that cost as much as one element. */
export const CHARS_PER_UNIT = 64;
/**
 * Text longer than this is drawn as several text nodes of this length, so
 * that drawing more of it appends a node instead of rewriting one.
 */
export const TEXT_PIECE_CHARS = 32 * 1024;

export class DrawAllowance {
  private units: number;
  private cut = false;

  /** The allowance of the first `slices` slices. */
  constructor(slices: number) {
    this.units = (2 ** Math.min(slices, 40) - 1) * SLICE_UNITS;
  }

  /** True when something was left out: the column draws a slice more once scrolled near its end. */
  get incomplete(): boolean {
    return this.cut;
  }

  /** Takes one element; false (and nothing more is drawn) when the allowance is spent. */
  element(): boolean {
    if (this.units <= 0) {
      this.cut = true;
      return false;
    }
    this.units -= 1;
    return true;
  }

  /** The part of `text` drawn now: all of it, or as much as is left of the allowance. */
  text(text: string): string {
    const fits = Math.max(0, this.units) * CHARS_PER_UNIT;
    if (text.length <= fits) {
      this.units -= Math.ceil(text.length / CHARS_PER_UNIT);
      return text;
    }
    this.units = 0;
    this.cut = true;
    return text.slice(0, keepPairsWhole(text, fits));
  }

  /**
   * The markup of the part of a formatted paragraph drawn now: all of it, or
   * as much as the allowance leaves, cut where no element is open. Only that
   * part of the line is formatted.
   */
  paragraph(line: string): string {
    const part = formatParagraphPart(line, Math.max(0, this.units) * CHARS_PER_UNIT, CHARS_PER_UNIT);
    this.units -= Math.ceil(part.cost / CHARS_PER_UNIT);
    if (!part.complete) {
      this.units = 0;
      this.cut = true;
    }
    return part.markup;
  }
}

/** A text as one string, or, when long, as pieces of a fixed length (drawn as adjacent text nodes). */
export function textPieces(text: string): string | string[] {
  if (text.length <= TEXT_PIECE_CHARS) return text;
  const pieces: string[] = [];
  for (let start = 0; start < text.length; ) {
    const end = start + TEXT_PIECE_CHARS >= text.length ? text.length : keepPairsWhole(text, start + TEXT_PIECE_CHARS);
    pieces.push(text.slice(start, end));
    start = end;
  }
  return pieces;
}

import { describe, expect, it } from 'vitest';
import {
  CHARS_PER_UNIT,
  DrawAllowance,
  markupPrefixEnd,
  SLICE_UNITS,
  TEXT_PIECE_CHARS,
  textPieces,
} from '../../page/src/review/drawAllowance';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { generatedHostileLines, pathologicalInputs } from '../fixtures/hostileReviewText';

/** Elements left open at the end of a markup prefix, and whether it ends inside a character reference. */
function openAtEnd(prefix: string): { open: number; inReference: boolean } {
  let open = 0;
  for (const tag of prefix.match(/<\/?[a-z]+/g) ?? []) open += tag.startsWith('</') ? -1 : 1;
  return { open, inReference: /&[^;<>]*$/.test(prefix) };
}

describe('markupPrefixEnd', () => {
  const markups = [
    ...generatedHostileLines(400, 11),
    ...pathologicalInputs(300).map(({ message }) => message.split('\n')[0]!),
    `${'😀'.repeat(300)} **${'&'.repeat(300)}** ${'`a` '.repeat(300)}`,
  ].map(formatReviewParagraph);

  it('cuts only outside elements and references, grows with the allowance and ends with the whole markup', () => {
    for (const markup of markups) {
      for (const units of [1, 3, 40]) {
        let last = 0;
        // One slice at a time at first, then growing steps, up to enough for
        // the whole markup at one unit per character.
        const enough = markup.length / units + 1;
        for (let slices = 1; slices <= enough; slices = slices < 20 ? slices + 1 : Math.min(Math.ceil(enough), slices * 2)) {
          const { length } = markupPrefixEnd(markup, slices * units);
          const prefix = markup.slice(0, length);
          expect({ markup, units, slices, ...openAtEnd(prefix) }).toEqual({ markup, units, slices, open: 0, inReference: false });
          expect(length).toBeGreaterThanOrEqual(last); // more slices never draw less
          expect(/[\ud800-\udbff]$/.test(prefix)).toBe(false);
          last = length;
          if (slices >= enough) break;
        }
        expect(last).toBe(markup.length);
      }
    }
  });

  it('takes the whole markup when it fits, and counts an element as a unit', () => {
    expect(markupPrefixEnd('a <strong>b</strong> c', 10)).toEqual({ length: 22, units: 2 });
    expect(markupPrefixEnd('<strong></strong>'.repeat(50), 10).length).toBe(10 * '<strong></strong>'.length);
    expect(markupPrefixEnd('x'.repeat(1000), 2)).toEqual({ length: 2 * CHARS_PER_UNIT, units: 2 });
    expect(markupPrefixEnd('anything', 0)).toEqual({ length: 0, units: 0 });
  });
});

describe('DrawAllowance', () => {
  it('draws texts whole while they fit, then cuts one and draws nothing more', () => {
    const allowance = new DrawAllowance(1);
    const fits = SLICE_UNITS * CHARS_PER_UNIT;
    expect(allowance.text('a'.repeat(fits / 2))).toHaveLength(fits / 2);
    expect(allowance.incomplete).toBe(false);
    expect(allowance.text(`${'b'.repeat(fits / 2 - 1)}😀😀`)).toBe('b'.repeat(fits / 2 - 1)); // no half pair
    expect(allowance.incomplete).toBe(true);
    expect(allowance.element()).toBe(false);
    expect(allowance.text('more')).toBe('');
  });

  it('counts elements against the slices it was given, each slice as large as all before it', () => {
    const drawn = [1, 2, 3].map((slices) => {
      const allowance = new DrawAllowance(slices);
      let elements = 0;
      while (allowance.element()) elements++;
      expect(allowance.incomplete).toBe(true);
      return elements;
    });
    expect(drawn).toEqual([SLICE_UNITS, 3 * SLICE_UNITS, 7 * SLICE_UNITS]);
  });
});

describe('textPieces', () => {
  it('keeps a short text whole and cuts a long one into pieces that join to it, never inside a pair', () => {
    expect(textPieces('short')).toBe('short');
    const long = `${'x'.repeat(TEXT_PIECE_CHARS - 1)}😀${'y'.repeat(2 * TEXT_PIECE_CHARS)}`;
    const pieces = textPieces(long) as string[];
    expect(pieces.join('')).toBe(long);
    expect(pieces.map((piece) => piece.length)).toEqual([TEXT_PIECE_CHARS - 1, TEXT_PIECE_CHARS, TEXT_PIECE_CHARS, 2]);
  });
});

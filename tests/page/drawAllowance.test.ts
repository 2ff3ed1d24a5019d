import { describe, expect, it } from 'vitest';
import { CHARS_PER_UNIT, DrawAllowance, SLICE_UNITS, TEXT_PIECE_CHARS, textPieces } from '../../page/src/review/drawAllowance';
import { formatParagraphPart, formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { generatedHostileLines, pathologicalInputs } from '../fixtures/hostileReviewText';

/** Elements left open at the end of a markup prefix, and whether it ends inside a character reference. */
function openAtEnd(prefix: string): { open: number; inReference: boolean } {
  let open = 0;
  for (const tag of prefix.match(/<\/?[a-z]+/g) ?? []) open += tag.startsWith('</') ? -1 : 1;
  return { open, inReference: /&[^;<>]*$/.test(prefix) };
}

describe('formatParagraphPart', () => {
  const lines = [
    ...generatedHostileLines(400, 11),
    ...pathologicalInputs(300).map(({ message }) => message.split('\n')[0]!),
    `${'😀'.repeat(300)} **${'&'.repeat(300)}** ${'`a` '.repeat(300)}`,
  ];

  it('gives the beginning of the whole markup, cut where no element is open, growing with the budget', () => {
    for (const line of lines) {
      const whole = formatReviewParagraph(line);
      for (const elementCost of [1, 16, CHARS_PER_UNIT]) {
        let last = '';
        // Budgets one character apart at first, then growing steps, up to one that holds everything.
        const enough = line.length + elementCost * line.length + 1;
        for (let budget = 1; ; budget = budget < 40 ? budget + 1 : Math.min(enough, budget * 2)) {
          const part = formatParagraphPart(line, budget, elementCost);
          const found = { line, elementCost, budget, prefix: whole.startsWith(part.markup), ...openAtEnd(part.markup) };
          expect(found).toEqual({ line, elementCost, budget, prefix: true, open: 0, inReference: false });
          expect(/[\ud800-\udbff]$/.test(part.markup)).toBe(false);
          expect(part.markup.length).toBeGreaterThanOrEqual(last.length); // a larger budget never draws less
          expect(part.complete).toBe(part.markup === whole);
          last = part.markup;
          if (budget >= enough) break;
        }
        expect(last).toBe(whole);
      }
    }
  });

  it('counts each character shown and each element begun, and writes an element begun within the budget whole', () => {
    expect(formatParagraphPart('a **b** c', 100, 10)).toEqual({ markup: 'a <strong>b</strong> c', complete: true, cost: 15 });
    expect(formatParagraphPart('a **bold** c', 3, 10)).toEqual({ markup: 'a <strong>bold</strong>', complete: false, cost: 16 });
    expect(formatParagraphPart('x'.repeat(1000), 256, 10)).toEqual({ markup: 'x'.repeat(256), complete: false, cost: 256 });
    expect(formatParagraphPart('anything', 0, 10)).toEqual({ markup: '', complete: false, cost: 0 });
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

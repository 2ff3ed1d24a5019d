// Compares the one-pass formatter with its four steps written as regular
// expression replaces applied in turn, on random lines rich in the characters
// the steps care about, and on the hostile inputs cut short.
import { describe, expect, it } from 'vitest';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { generatedHostileLines, pathologicalInputs } from '../fixtures/hostileReviewText';
import { randomText, seededRandom } from './randomText';
import { referenceFormat } from './referenceFormat';

const PIECES = [
  '**', '**', '*', '***', '`', '`', '``', 'src/a.ts:1', 'src/', 'src/x.y', 'src/x.y:', 'src/x/y.z:3', ':', '.', '/',
  '7', '42', '_', 'a', 'Zz', 'é', ' ', ' ', '&', '<', '>', '"', "'", '&amp;', '&#39;', '<strong>', '</code>',
  '\r', '\n', '\u2028', '\u2029', '\t',
];

describe('formatReviewParagraph against the four steps as regular expressions', () => {
  it('agrees on 20,000 random lines', () => {
    const random = seededRandom(31337);
    for (let n = 0; n < 20_000; n++) {
      const line = randomText(random, PIECES, 24);
      const actual = formatReviewParagraph(line);
      if (actual !== referenceFormat(line)) {
        expect({ case: n, line, markup: actual }).toEqual({ case: n, line, markup: referenceFormat(line) });
      }
    }
  });

  it('agrees on the hostile lines and the pathological inputs', () => {
    const lines = [
      ...generatedHostileLines(2000),
      // Long enough for the markup to be gathered in several chunks.
      ...pathologicalInputs(2000).map(({ message }) => message),
    ];
    for (const line of lines) expect(formatReviewParagraph(line)).toBe(referenceFormat(line));
  });
});

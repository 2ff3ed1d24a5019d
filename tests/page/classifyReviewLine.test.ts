import { describe, expect, it } from 'vitest';
import { classifyReviewLine, type ReviewLine } from '../../page/src/review/classifyReviewLine';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { randomText, seededRandom } from './randomText';
import { referenceFormat } from './referenceFormat';

const paragraph = (line: string): ReviewLine => ({ kind: 'paragraph', line });

describe('classifyReviewLine', () => {
  it.each<[string, ReviewLine | null]>([
    // 1: severity marker at the first character, line unchanged
    ['🔴 Critical bug', { kind: 'severity-heading', text: '🔴 Critical bug', tint: 'red' }],
    ['🟡 Warn', { kind: 'severity-heading', text: '🟡 Warn', tint: 'amber' }],
    ['🟢ok', { kind: 'severity-heading', text: '🟢ok', tint: 'green' }],
    ['✅ Done', { kind: 'severity-heading', text: '✅ Done', tint: 'violet' }],
    [' ✅ Done', paragraph(' ✅ Done')],
    ['## ✅ Done', { kind: 'heading', text: '✅ Done' }],
    // 2: heading of one to three "#" and white space; the "#" run and the white space after it go
    ['# Title', { kind: 'heading', text: 'Title' }],
    ['##\tTabbed', { kind: 'heading', text: 'Tabbed' }],
    ['###   Spaced  ', { kind: 'heading', text: 'Spaced  ' }],
    ['#### Deep', paragraph('#### Deep')],
    [' ## Indented', paragraph(' ## Indented')],
    ['##NoSpace', paragraph('##NoSpace')],
    // 3: numbered heading, asterisks kept
    ['1. **Unchecked result** on line 42', { kind: 'numbered-heading', text: '1. **Unchecked result** on line 42' }],
    ['12.**x**', { kind: 'numbered-heading', text: '12.**x**' }],
    ['1. Use **x** here', paragraph('1. Use **x** here')],
    ['1. **a\r**', paragraph('1. **a\r**')],
    // 4: bullets; the file-name test needs no boundary and accepts a longer extension
    ['- **Note**', { kind: 'bullet', text: '**Note**', namesFile: false }],
    ['* item', { kind: 'bullet', text: 'item', namesFile: false }],
    ['-   spaced', { kind: 'bullet', text: 'spaced', namesFile: false }],
    ['- see this.handler', { kind: 'bullet', text: 'see this.handler', namesFile: true }],
    ['- **Note** see docs/guide.md', { kind: 'bullet', text: '**Note** see docs/guide.md', namesFile: true }],
    ['- see .rs', { kind: 'bullet', text: 'see .rs', namesFile: false }],
    ['-no space', paragraph('-no space')],
    // 5: bold line, asterisk pairs removed left to right
    ['**Summary**', { kind: 'bold', text: 'Summary' }],
    ['**', { kind: 'bold', text: '' }],
    ['***', { kind: 'bold', text: '*' }],
    ['**a** and **b**', { kind: 'bold', text: 'a and b' }],
    // 6: recommendations, any case, nothing around it
    ['Recommendation', { kind: 'recommendations', text: '📝 Recommendation' }],
    ['RECOMMENDATIONS', { kind: 'recommendations', text: '📝 RECOMMENDATIONS' }],
    ['Recommendations:', paragraph('Recommendations:')],
    [' Recommendation', paragraph(' Recommendation')],
    // 7: a plain numbered step draws nothing
    ['1. plain step', null],
    ['3.\tstep', null],
    ['1.no space', paragraph('1.no space')],
    // 8 and 9
    ['Plain text', paragraph('Plain text')],
    ['', null],
    ['  \u00a0\u2028', null],
  ])('%j', (line, expected) => {
    expect(classifyReviewLine(line)).toEqual(expected);
  });
});

// The rows written as regular expressions, to check the scanners on random lines.
const FILE_NAME = /\w+\.(js|ts|py|rs|go|java|cpp|c|h|yml|yaml|json|md|txt|sh)/;
/** A classification, with a paragraph given by the markup it draws. */
type Drawn = Exclude<ReviewLine, { kind: 'paragraph' }> | { kind: 'paragraph'; markup: string };

function referenceClassify(line: string): Drawn | null {
  const tints = { '\u{1F534}': 'red', '\u{1F7E1}': 'amber', '\u{1F7E2}': 'green', '\u2705': 'violet' } as const;
  const marker = /^(\u{1F534}|\u{1F7E1}|\u{1F7E2}|\u2705)/u.exec(line);
  if (marker) return { kind: 'severity-heading', text: line, tint: tints[marker[1] as keyof typeof tints] };
  if (/^#{1,3}\s/.test(line)) return { kind: 'heading', text: line.replace(/^#+\s*/, '') };
  if (/^\d+\.\s*\*\*.*\*\*/.test(line)) return { kind: 'numbered-heading', text: line };
  if (/^[-*] /.test(line)) {
    const text = line.replace(/^.\s*/, '');
    return { kind: 'bullet', text, namesFile: FILE_NAME.test(text) };
  }
  if (line.length >= 2 && line.startsWith('**') && line.endsWith('**')) {
    return { kind: 'bold', text: line.replace(/\*\*/g, '') };
  }
  if (/^recommendations?$/i.test(line)) return { kind: 'recommendations', text: '📝 ' + line };
  if (/^\d+\.\s+/.test(line) && !/\*\*/.test(line)) return null;
  if (line.trim() === '') return null;
  return { kind: 'paragraph', markup: referenceFormat(line) };
}

const PIECES = [
  '#', '## ', '#\t', '*', '**', '* ', '- ', '-', '1', '12', '. ', '.', ' ', '\t', '\u00a0', '\r', '\u2028',
  '`', '``', '<', '>', '&', '"', "'", 'src/', 'src/a.rs:1', 'a', 'b_c', '.rs', '.h', '.html', ':', '9',
  '🔴', '✅', 'Recommendation', 'RECOMMENDATIONS', 's', 'x',
];

describe('classifyReviewLine against the rows as regular expressions', () => {
  it('agrees on 20,000 random lines', () => {
    const random = seededRandom(7);
    for (let n = 0; n < 20_000; n++) {
      const line = randomText(random, PIECES, 14);
      const classified = classifyReviewLine(line);
      // A paragraph is compared by the markup it draws.
      const actual: Drawn | null =
        classified?.kind === 'paragraph' ? { kind: 'paragraph', markup: formatReviewParagraph(classified.line) } : classified;
      const expected = referenceClassify(line);
      if (JSON.stringify(actual) !== JSON.stringify(expected)) {
        expect({ case: n, line, actual }).toEqual({ case: n, line, actual: expected });
      }
    }
  });
});

import { describe, expect, it } from 'vitest';
import { parseReviewMessage, type ParsedReviewMessage } from '../../page/src/review/parseReviewMessage';
import { ERROR_HANDLING_MESSAGE, ONLY_FENCED_BLOCK_MESSAGE } from './reviewMessages';

const FENCE = '```';
const lines = (...parts: string[]) => parts.join('\n');

interface Case {
  name: string;
  message: string;
  expected: ParsedReviewMessage;
}

const twelveItems = Array.from({ length: 12 }, (_, i) => `${i + 1}. item ${i + 1}\ndetail ${i + 1}`).join('\n');

const cases: Case[] = [
  {
    name: '1: fourteen-line message',
    message: ERROR_HANDLING_MESSAGE,
    expected: {
      codeBlocks: ['value = compute(tmp)'],
      fileReferences: ['src/parse.rs', 'docs/guide.md', 'src/parse.rs:42'],
      keyPoints: [
        'The parser in src/parse.rs drops errors.',
        '1. **Unchecked result** on line 42',
        '- **Note** see docs/guide.md',
        'Return early in src/parse.rs:42.',
        lines('1. **Unchecked result** on line 42', 'The value is ignored.', 'Return it to the caller.'),
        lines(
          '2. **Naming**: rename tmp',
          `${FENCE}text`,
          'value = compute(tmp)',
          FENCE,
          '- **Note** see docs/guide.md',
          'Recommendation',
          'Return early in src/parse.rs:42.',
        ),
      ],
      textSections: [
        lines('## Error handling', 'The parser in src/parse.rs drops errors.'),
        lines('1. **Unchecked result** on line 42', '   The value is ignored.', '', '   Return it to the caller.'),
        lines('2. **Naming**: rename tmp', '', '- **Note** see docs/guide.md', 'Recommendation', 'Return early in src/parse.rs:42.'),
      ],
    },
  },
  {
    name: '2: only a fenced block',
    message: ONLY_FENCED_BLOCK_MESSAGE,
    expected: { codeBlocks: ['print(1)'], textSections: [ONLY_FENCED_BLOCK_MESSAGE], keyPoints: [], fileReferences: [] },
  },
  {
    name: '3a: empty message',
    message: '',
    expected: { codeBlocks: [], textSections: [''], keyPoints: [], fileReferences: [] },
  },
  {
    name: '3b: a single space',
    message: ' ',
    expected: { codeBlocks: [], textSections: [' '], keyPoints: [], fileReferences: [] },
  },
  {
    name: '4: file references with extensions, ./ prefix and line suffixes',
    message: 'See package.json, index.html, ./src/lib.rs:4:2 and main.cpp:12',
    expected: {
      codeBlocks: [],
      fileReferences: ['package.json', 'src/lib.rs:4', 'main.cpp:12'],
      keyPoints: ['See package.json, index.html, ./src/lib.rs:4:2 and main.cpp:12'],
      textSections: ['See package.json, index.html, ./src/lib.rs:4:2 and main.cpp:12'],
    },
  },
  {
    name: '5: only the first ten numbered items gather continuation lines',
    message: twelveItems,
    expected: {
      codeBlocks: [],
      fileReferences: [],
      keyPoints: [
        ...Array.from({ length: 10 }, (_, i) => `${i + 1}. item ${i + 1}\ndetail ${i + 1}`),
        '11. item 11',
        '12. item 12',
      ],
      textSections: [twelveItems],
    },
  },
  {
    name: '6: a numbered bold line starts a section and an item',
    message: lines('Intro', '10. **Perf**: slow loop'),
    expected: {
      codeBlocks: [],
      fileReferences: [],
      keyPoints: ['10. **Perf**: slow loop'],
      textSections: ['Intro', '10. **Perf**: slow loop'],
    },
  },
  {
    name: '7: numbered bold items cut mid-line',
    message: 'Two issues: 1. **A** and 2. **B**',
    expected: { codeBlocks: [], fileReferences: [], keyPoints: [], textSections: ['Two issues:', '1. **A** and', '2. **B**'] },
  },
  {
    name: '8: a heading of four "#" cuts nothing, one on the first line gives no empty piece',
    message: lines('### Scope', 'text', '#### Deep', 'more'),
    expected: { codeBlocks: [], fileReferences: [], keyPoints: [], textSections: [lines('### Scope', 'text', '#### Deep', 'more')] },
  },
  {
    name: '9: a heading stops an item',
    message: lines('1. First', '## Next', 'after heading', '2. Second'),
    expected: {
      codeBlocks: [],
      fileReferences: [],
      keyPoints: ['1. First', '2. Second'],
      textSections: ['1. First', lines('## Next', 'after heading', '2. Second')],
    },
  },
  {
    name: '10: bold lines start sections',
    message: lines('**Bold start**', 'plain', '**Another**'),
    expected: {
      codeBlocks: [],
      fileReferences: [],
      keyPoints: [],
      textSections: [lines('**Bold start**', 'plain'), '**Another**'],
    },
  },
  {
    name: '11: a one-line block loses its first word to the tag',
    message: `${FENCE}x = 1${FENCE}`,
    expected: { codeBlocks: ['= 1'], fileReferences: [], keyPoints: [], textSections: [`${FENCE}x = 1${FENCE}`] },
  },
  {
    name: '12a: "line N" needs no boundary before it',
    message: 'Pipeline 2 is slow',
    expected: { codeBlocks: [], fileReferences: [], keyPoints: ['Pipeline 2 is slow'], textSections: ['Pipeline 2 is slow'] },
  },
  {
    name: '12b: a line passing two tests is one key point',
    message: 'Line 5 and src/main.rs',
    expected: {
      codeBlocks: [],
      fileReferences: ['src/main.rs'],
      keyPoints: ['Line 5 and src/main.rs'],
      textSections: ['Line 5 and src/main.rs'],
    },
  },
  {
    name: '12c: "lines 3" is no key point',
    message: 'see lines 3',
    expected: { codeBlocks: [], fileReferences: [], keyPoints: [], textSections: ['see lines 3'] },
  },
  {
    name: '13: item lines are trimmed, inner white space and section lines kept',
    message: lines('   1.   padded item   ', '      cont'),
    expected: {
      codeBlocks: [],
      fileReferences: [],
      keyPoints: [lines('1.   padded item', 'cont')],
      textSections: [lines('1.   padded item   ', '      cont')],
    },
  },
];

describe('parseReviewMessage', () => {
  it.each(cases)('$name', ({ message, expected }) => {
    expect(parseReviewMessage(message)).toEqual(expected);
  });
});

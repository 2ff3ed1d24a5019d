// Compares the scanners with a reference built directly from the regular
// expressions of the rules, on thousands of short random messages rich in the
// characters the rules care about. JavaScript's `\s` and trim cover the same
// white space as the rules, and without the `u` flag `\w`, `\d` and `\b` are
// ASCII, so the expressions can be used as written.
import { describe, expect, it } from 'vitest';
import { parseReviewMessage, type ParsedReviewMessage } from '../../page/src/review/parseReviewMessage';
import { randomText, seededRandom } from './randomText';

const FENCED_BLOCK = /```(\w*)\n?([\s\S]*?)```/g;
const FILE_REFERENCE = /\b[\w\/\.-]+\.(js|ts|py|rs|go|java|cpp|c|h|yml|yaml|json|md|txt|sh)\b(?::\d+)?/g;
const NUMBERED_LINE = /^\s*\d+\.\s+/;
const HEADING_LINE = /^#{1,3}\s/;
const KEY_POINT_TESTS = [/^\s*[-*]\s+\*\*/, /line \d+/i, /src\/\w+/];
// Cut before a heading, a bold line start, or a numbered bold item (at the
// first digit of its number, never between two digits).
const SECTION_CUT = /(?=^#{1,3}\s)|(?<!\d)(?=\d+\.\s\*\*)|(?=^\*\*)/m;

function referenceParse(message: string): ParsedReviewMessage {
  const codeBlocks = [...message.matchAll(FENCED_BLOCK)].map((m) => m[2]!.trim()).filter((b) => b !== '');
  const fileReferences = message.match(FILE_REFERENCE) ?? [];

  const lines = message.split('\n');
  const singles: string[] = [];
  const items: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i]!;
    if (NUMBERED_LINE.test(line)) {
      let item = line.trim();
      const completedBefore = items.length;
      let j = i + 1;
      while (j < lines.length && !NUMBERED_LINE.test(lines[j]!) && !HEADING_LINE.test(lines[j]!) && completedBefore < 10) {
        const taken = lines[j]!.trim();
        if (taken !== '') item += '\n' + taken;
        j++;
      }
      items.push(item);
    }
    if (KEY_POINT_TESTS.some((test) => test.test(line))) singles.push(line.trim());
  }

  const sections = message
    .replace(FENCED_BLOCK, '')
    .split(SECTION_CUT)
    .filter((piece) => piece.trim() !== '')
    .map((piece) => piece.trim());
  return {
    codeBlocks,
    textSections: sections.length > 0 ? sections : [message],
    keyPoints: [...singles, ...items],
    fileReferences,
  };
}

const PIECES = [
  '`', '```', '```ts', '#', '## ', '###\t', '####', '*', '**', '* ', '- ', '-', '1', '12', '3. ', '.', '. ',
  '/', 'src/', 'src/a', './', 'line ', 'LiNe ', 'Pipeline 2', 'lines 3', '\n', '\n', '\r', '\r\n', ' ', '   ',
  '\t', '\u00a0', '\u2028', '\u2029', '\ufeff', '\u3000', 'a', 'x_y', 'é', ':', ':4', ':4:2', '.rs', '.json',
  '.c', '.cpp', '.h', '.html', '.tsx', 'main', 'package', 'py', '0', '9',
];

describe('parseReviewMessage against the regular expressions', () => {
  it('agrees on 20,000 random short messages', () => {
    const random = seededRandom(20240611);
    for (let n = 0; n < 20_000; n++) {
      const message = randomText(random, PIECES, 40);
      const actual = parseReviewMessage(message);
      const expected = referenceParse(message);
      if (JSON.stringify(actual) !== JSON.stringify(expected)) {
        expect({ case: n, message, result: actual }).toEqual({ case: n, message, result: expected });
      }
    }
  });
});

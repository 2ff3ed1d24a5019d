import { describe, expect, it } from 'vitest';
import { severityColor } from '../../page/src/review/severityColor';
import { splitKeyPoint } from '../../page/src/review/splitKeyPoint';
import { isWhiteSpace, trimWhiteSpace } from '../../page/src/review/textClasses';

describe('severityColor', () => {
  it.each([
    ['high', '#ef4444'],
    ['medium', '#f59e0b'],
    ['low', '#3b82f6'],
    ['High', '#6b7280'],
    ['critical', '#6b7280'],
    ['', '#6b7280'],
    ['toString', '#6b7280'],
  ])('%j → %s', (severity, color) => {
    expect(severityColor(severity)).toBe(color);
  });
});

describe('splitKeyPoint', () => {
  it.each([
    ['1. **Unchecked result** on line 42', { number: '1', title: '**Unchecked result** on line 42', details: '' }],
    ['12. Title\nfirst\nsecond', { number: '12', title: 'Title', details: 'first\nsecond' }],
    ['1.   padded item\ncont', { number: '1', title: 'padded item', details: 'cont' }],
    ['3.\nTitle on the next line\nmore', { number: '3', title: 'Title on the next line', details: 'more' }],
    ['1.x', null],
    ['- **Note** see docs/guide.md', null],
    ['Line 5 and src/main.rs', null],
  ])('%j', (keyPoint, expected) => {
    expect(splitKeyPoint(keyPoint)).toEqual(expected);
  });
});

describe('white space', () => {
  it('is the Unicode list: JavaScript\'s \\s on every UTF-16 code unit', () => {
    const differing: string[] = [];
    for (let code = 0; code <= 0xffff; code++) {
      if (isWhiteSpace(code) !== /\s/.test(String.fromCharCode(code))) differing.push(code.toString(16));
    }
    expect(differing).toEqual([]);
  });

  it('is trimmed from both ends only', () => {
    expect(trimWhiteSpace('\u00a0\u2028\ufeff\t a \u3000b\r\n\u2029')).toBe('a \u3000b');
    expect(trimWhiteSpace('\u200b x')).toBe('\u200b x');
  });
});

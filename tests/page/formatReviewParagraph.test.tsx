// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { randomText, seededRandom } from './randomText';

describe('formatReviewParagraph', () => {
  it.each([
    // Step 1: the five characters become character references before anything else.
    [`a & b < c > d " e ' f`, 'a &amp; b &lt; c &gt; d &quot; e &#39; f'],
    // Step 2: shortest bold spans, left to right; a line terminator ends the search.
    ['**a** and **b**', '<strong>a</strong> and <strong>b</strong>'],
    ['****', '<strong></strong>'],
    ['**a\r** **b**', '**a\r<strong> </strong>b**'],
    ['**unclosed', '**unclosed'],
    // Step 3: runs between backticks, an empty pair is skipped.
    ['`x` and ``y`', '<code class="inline-code">x</code> and `<code class="inline-code">y</code>'],
    ['`<b>`', '<code class="inline-code">&lt;b&gt;</code>'],
    // Step 4: src/ references with a line number, at a boundary, one folder only.
    ['see src/main.rs:10.', 'see <code class="file-ref">src/main.rs:10</code>.'],
    ['`src/a.rs:1`', '<code class="inline-code"><code class="file-ref">src/a.rs:1</code></code>'],
    ['mysrc/a.rs:1 src/x/a.rs:1 src/a.rs', 'mysrc/a.rs:1 src/x/a.rs:1 src/a.rs'],
    ['**b**src/a.rs:1', '<strong>b</strong><code class="file-ref">src/a.rs:1</code>'],
  ])('%j', (line, markup) => {
    expect(formatReviewParagraph(line)).toBe(markup);
  });
});

/**
 * What a reader sees of a line: the asterisk pairs of each bold span and the
 * backticks of each inline code span gone, every other character as written.
 * Bold spans are found first; their tags hold no backticks, so they count as
 * ordinary characters when backtick spans are found (written here as two
 * private markers).
 */
function visibleText(line: string): string {
  return line
    .replace(/\*\*(.*?)\*\*/g, '\u0001$1\u0002')
    .replace(/`([^`]+)`/g, '$1')
    .replace(/[\u0001\u0002]/g, '');
}

const PIECES = [
  '<', '>', '&', '"', "'", '`', '`', '*', '**', '***', 'src/', 'src/main.rs:10', 'src/a.b:7', 'src/x/y.rs:1',
  'x', 'hello', ' ', '  ', 'div', 'script', '<b>', '</strong>', '&amp;', '=', ':', '9', '.', '\u2028', '\r',
];

describe('formatted paragraph on generated lines', () => {
  it('holds only strong and code elements and shows the line without its markup characters', () => {
    const random = seededRandom(99);
    const paragraph = document.createElement('p');
    for (let n = 0; n < 4000; n++) {
      const line = randomText(random, PIECES, 16);
      const markup = formatReviewParagraph(line);
      // Every "<" in the markup opens one of the four tags the steps write.
      const withoutTags = markup.replace(/<strong>|<\/strong>|<code class="(inline-code|file-ref)">|<\/code>/g, '');
      expect(withoutTags, `case ${n}: ${JSON.stringify(line)}`).not.toMatch(/[<>"']/);

      paragraph.innerHTML = markup;
      for (const element of paragraph.querySelectorAll('*')) {
        const kind =
          element.tagName === 'STRONG' && element.attributes.length === 0
            ? 'strong'
            : element.tagName === 'CODE' && element.attributes.length === 1
              ? element.getAttribute('class')
              : null;
        expect(['strong', 'inline-code', 'file-ref'], `case ${n}: ${JSON.stringify(line)}`).toContain(kind);
        if (kind === 'file-ref') expect(element.textContent).toMatch(/^src\/\w+\.\w+:\d+$/);
      }
      expect(paragraph.textContent, `case ${n}: ${JSON.stringify(line)}`).toBe(visibleText(line));
    }
  });
});

// @vitest-environment happy-dom
import { render } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ResultsPanel } from '../../page/src/review/ResultsPanel';
import type { ReviewResult, Suggestion } from '../../page/src/service/reviewTypes';
import { ERROR_HANDLING_MESSAGE, ONLY_FENCED_BLOCK_MESSAGE } from './reviewMessages';

let host: HTMLElement | null = null;

function drawPanel(result: unknown, onApply: (s: Suggestion) => void = () => {}): HTMLElement {
  host ??= document.body.appendChild(document.createElement('div'));
  render(<ResultsPanel result={result as ReviewResult} onApply={onApply} />, host);
  return host;
}

function drawCard(suggestion: unknown, onApply?: (s: Suggestion) => void): HTMLElement {
  const panel = drawPanel({ summary: 'Summary', suggestions: [suggestion] }, onApply);
  const cards = panel.querySelectorAll('.review-content > .review-item');
  expect(cards).toHaveLength(1);
  return cards[0] as HTMLElement;
}

afterEach(() => {
  if (host) render(null, host);
});

const text = (root: ParentNode, selector: string) => root.querySelector(selector)?.textContent ?? null;
const texts = (root: ParentNode, selector: string) => [...root.querySelectorAll(selector)].map((e) => e.textContent);
const tagAndClasses = (e: Element) => [e.tagName.toLowerCase(), ...e.classList].join('.');

/** Each element of the review column as "tag.classes: text". */
function reviewColumn(card: Element): string[][] {
  return [...card.querySelectorAll('.review-column .review-content-text > .review-section')].map((section) =>
    [...section.children].map((e) => `${tagAndClasses(e)}: ${e.textContent}`),
  );
}

/** Each key point as a plain text or as [number, title, details or null]. */
function keyPoints(card: Element): (string | [string | null, string | null, string | null])[] {
  return [...card.querySelectorAll('.key-points > div')].map((e) =>
    e.classList.contains('numbered-item')
      ? [text(e, '.item-header > .item-number'), text(e, '.item-header > .item-title'), text(e, '.item-details > pre.code-snippet')]
      : text(e, '.key-point > .point-text') ?? `unexpected ${tagAndClasses(e)}`,
  );
}

const badgeColor = (card: Element) => (card.querySelector('.severity-badge') as HTMLElement).style.backgroundColor;

describe('ResultsPanel', () => {
  it('draws the heading, the summary and one card per suggestion in order', () => {
    const panel = drawPanel({
      summary: 'Two findings',
      suggestions: [
        { severity: 'low', category: 'first', message: 'a' },
        { severity: 'low', category: 'second', message: 'b' },
      ],
    });
    expect(text(panel, '.review-results > .review-header > h2')).toBe('Code Review Results');
    expect(text(panel, '.review-results > .review-header > p.summary')).toBe('Two findings');
    expect(texts(panel, '.review-item .category-badge')).toEqual(['first', 'second']);
  });

  it('draws a heading and summary only for an empty suggestion list', () => {
    const panel = drawPanel({ summary: 'Nothing to say', suggestions: [] });
    expect(text(panel, 'p.summary')).toBe('Nothing to say');
    expect(panel.querySelector('.review-content')!.children).toHaveLength(0);
  });

  it('draws the fourteen-line message as a full card', () => {
    const card = drawCard({ severity: 'medium', category: 'error-handling', file: 'src/parse.rs', line: 42, message: ERROR_HANDLING_MESSAGE });
    // Header.
    expect(text(card, '.source-header .header-left > span.severity-badge')).toBe('MEDIUM');
    expect(badgeColor(card)).toBe('#f59e0b');
    expect(text(card, '.header-left > span.category-badge')).toBe('error-handling');
    expect(text(card, '.header-left > div.file-location')).toBe('src/parse.rs:42');
    const button = card.querySelector('.source-header > button.apply-btn')!;
    expect(button.textContent).toBe('🔧 Apply');
    expect(button.getAttribute('title')).toBe('Apply this suggestion to the file');
    // Left column, in order: code block, referenced files, key points.
    const sourceCode = card.querySelector('.source-column > .source-code')!;
    expect([...sourceCode.children].map(tagAndClasses)).toEqual(['pre.code-block', 'div.file-references', 'div.key-points']);
    expect(texts(sourceCode, 'pre.code-block > code')).toEqual(['value = compute(tmp)']);
    expect(text(sourceCode, '.file-references > h5.reference-title')).toBe('📁 Referenced Files:');
    expect(texts(sourceCode, '.file-references > .file-reference > code')).toEqual(['src/parse.rs', 'docs/guide.md', 'src/parse.rs:42']);
    expect(text(sourceCode, '.key-points > h5.reference-title')).toBe('📋 Change Overview & Considerations:');
    expect(keyPoints(card)).toEqual([
      'The parser in src/parse.rs drops errors.',
      ['1', '**Unchecked result** on line 42', null],
      '- **Note** see docs/guide.md',
      'Return early in src/parse.rs:42.',
      ['1', '**Unchecked result** on line 42', 'The value is ignored.\nReturn it to the caller.'],
      [
        '2',
        '**Naming**: rename tmp',
        '```text\nvalue = compute(tmp)\n```\n- **Note** see docs/guide.md\nRecommendation\nReturn early in src/parse.rs:42.',
      ],
    ]);
    // Right column.
    expect(reviewColumn(card)).toEqual([
      ['h4.review-heading: Error handling', 'p.review-text: The parser in src/parse.rs drops errors.'],
      [
        'h4.review-heading.numbered: 1. **Unchecked result** on line 42',
        'p.review-text:    The value is ignored.',
        'p.review-text:    Return it to the caller.',
      ],
      [
        'h4.review-heading.numbered: 2. **Naming**: rename tmp',
        'li.review-bullet.file-bullet: **Note** see docs/guide.md',
        'h4.review-heading.recommendations: 📝 Recommendation',
        'p.review-text: Return early in src/parse.rs:42.',
      ],
    ]);
    const last = card.querySelectorAll('.review-section')[2]!.lastElementChild!;
    expect(texts(last, 'code.file-ref')).toEqual(['src/parse.rs:42']);
  });

  it.each([
    ['high', 'HIGH', '#ef4444'],
    ['medium', 'MEDIUM', '#f59e0b'],
    ['low', 'LOW', '#3b82f6'],
    ['critical', 'CRITICAL', '#6b7280'],
    ['High', 'HIGH', '#6b7280'],
  ])('draws severity %j as badge %j on %s', (severity, badge, color) => {
    const card = drawCard({ severity, category: 'c', message: 'm' });
    expect(text(card, '.severity-badge')).toBe(badge);
    expect(badgeColor(card)).toBe(color);
  });

  it.each<[string, Record<string, unknown>, string | null, boolean]>([
    ['file and line', { file: 'src/a.rs', line: 12 }, 'src/a.rs:12', true],
    ['file, no line', { file: 'src/a.rs' }, 'src/a.rs', false],
    ['file, line 0', { file: 'src/a.rs', line: 0 }, 'src/a.rs', false],
    ['line, no file', { line: 12 }, null, false],
    ['empty file', { file: '', line: 12 }, null, false],
    ['line that is not a number', { file: 'src/a.rs', line: '12' }, 'src/a.rs', false],
    ['file that is not a string', { file: 7, line: 12 }, null, false],
  ])('location with %s', (_name, location, shown, button) => {
    const card = drawCard({ severity: 'low', category: 'c', message: 'm', ...location });
    expect(text(card, '.header-left > .file-location')).toBe(shown);
    expect(card.querySelector('.apply-btn') !== null).toBe(button);
  });

  it('calls onApply with the card\'s suggestion when the apply button is pressed', () => {
    const onApply = vi.fn();
    const second = { severity: 'low', category: 'b', file: 'src/b.rs', line: 3, message: 'two' };
    const panel = drawPanel(
      { summary: '', suggestions: [{ severity: 'low', category: 'a', file: 'src/a.rs', line: 1, message: 'one' }, second] },
      onApply,
    );
    (panel.querySelectorAll('.apply-btn')[1] as HTMLButtonElement).click();
    expect(onApply).toHaveBeenCalledTimes(1);
    expect(onApply).toHaveBeenCalledWith(second);
  });

  it('draws the placeholder, with the severity as received, when nothing was extracted', () => {
    const card = drawCard({ severity: 'medium', category: 'style', message: 'Looks good overall.' });
    const placeholder = card.querySelector('.source-code > .no-code > .placeholder-content')!;
    expect(text(placeholder, 'h5')).toBe('📋 Review Overview');
    expect(text(placeholder, 'p')).toBe(
      'This review covers general code quality, performance, and security considerations for your changes.',
    );
    const stats = [...placeholder.querySelectorAll('.review-stats > .stat')].map((stat) => [
      text(stat, '.stat-label'),
      text(stat, '.stat-value'),
    ]);
    expect(stats).toEqual([
      ['Severity:', 'medium'],
      ['Category:', 'style'],
    ]);
    expect(card.querySelector('.code-block, .file-references, .key-points')).toBeNull();
  });

  it('draws no placeholder when only key points were extracted, and only the first eight of ten', () => {
    const message = Array.from({ length: 10 }, (_, i) => `see line ${i + 1}`).join('\n');
    const card = drawCard({ severity: 'low', category: 'c', message });
    expect(keyPoints(card)).toEqual(Array.from({ length: 8 }, (_, i) => `see line ${i + 1}`));
    expect(card.querySelector('.no-code')).toBeNull();
  });

  it.each<[string, string[]]>([
    ['1. plain step', []],
    ['1. Use **x** here', ['p.review-text: 1. Use x here']],
    ['#### Deep', ['p.review-text: #### Deep']],
    ['##\tTabbed', ['h4.review-heading: Tabbed']],
    ['Recommendations:', ['p.review-text: Recommendations:']],
    ['RECOMMENDATIONS', ['h4.review-heading.recommendations: 📝 RECOMMENDATIONS']],
    ['- **Note**', ['li.review-bullet: **Note**']],
    ['**Summary**', ['p.review-text.review-bold: Summary']],
    ['**', ['p.review-text.review-bold: ']],
    ['✅ Done', ['h4.review-heading.severity.marker-violet: ✅ Done']],
    ['- see this.handler', ['li.review-bullet.file-bullet: see this.handler']],
  ])('draws the line %j in the review column', (message, drawn) => {
    expect(reviewColumn(drawCard({ severity: 'low', category: 'c', message }))).toEqual([drawn]);
  });

  it('draws bold text in a numbered paragraph as a strong element', () => {
    const card = drawCard({ severity: 'low', category: 'c', message: '1. Use **x** here' });
    expect(texts(card, '.review-section > p.review-text > strong')).toEqual(['x']);
  });

  it('shows a tag written in a line as text and creates no element from it', () => {
    const line = 'Avoid <script>alert("x")</script> & <img src=x onerror=y> here';
    const card = drawCard({ severity: 'low', category: 'c', message: line });
    const paragraph = card.querySelector('.review-section > p.review-text')!;
    expect(paragraph.textContent).toBe(line);
    expect(paragraph.children).toHaveLength(0);
  });

  it('marks inline code, bold and a src/ reference with a line in one paragraph', () => {
    const card = drawCard({ severity: 'low', category: 'c', message: 'Use `x` and **y** in src/main.rs:10' });
    const paragraph = card.querySelector('.review-section > p.review-text')!;
    expect([...paragraph.children].map((e) => `${tagAndClasses(e)}: ${e.textContent}`)).toEqual([
      'code.inline-code: x',
      'strong: y',
      'code.file-ref: src/main.rs:10',
    ]);
    expect(paragraph.textContent).toBe('Use x and y in src/main.rs:10');
  });

  it('draws a message that is only a fenced block in both columns', () => {
    const card = drawCard({ severity: 'low', category: 'c', message: ONLY_FENCED_BLOCK_MESSAGE });
    expect(texts(card, '.source-code > pre.code-block > code')).toEqual(['print(1)']);
    expect(reviewColumn(card)).toEqual([['p.review-text: ```text', 'p.review-text: print(1)', 'p.review-text: ```']]);
  });

  it('replaces the cards place by place when a new result arrives', () => {
    const panel = drawPanel({ summary: 'first', suggestions: [{ severity: 'low', category: 'a', message: 'one' }] });
    const firstCard = panel.querySelector('.review-item');
    drawPanel({ summary: 'second', suggestions: [{ severity: 'high', category: 'b', message: 'two' }] });
    expect(panel.querySelector('.review-item')).toBe(firstCard);
    expect(text(panel, '.category-badge')).toBe('b');
  });
});

describe('ResultsPanel with an odd service body', () => {
  it.each<[string, unknown, [string, string, string, string]]>([
    ['no fields at all', {}, ['UNKNOWN', '#6b7280', 'unknown', 'uncategorized']],
    ['fields of the wrong type', { severity: 3, category: null, message: { text: 'x' } }, ['UNKNOWN', '#6b7280', 'unknown', 'uncategorized']],
    ['an entry that is not an object', 'oops', ['UNKNOWN', '#6b7280', 'unknown', 'uncategorized']],
    ['a null entry', null, ['UNKNOWN', '#6b7280', 'unknown', 'uncategorized']],
    ['valid severity, missing category', { severity: 'high', message: 7 }, ['HIGH', '#ef4444', 'high', 'uncategorized']],
  ])('draws a placeholder card for %s', (_name, suggestion, [badge, color, severity, category]) => {
    const card = drawCard(suggestion);
    expect(text(card, '.severity-badge')).toBe(badge);
    expect(badgeColor(card)).toBe(color);
    expect(text(card, '.category-badge')).toBe(category);
    expect(texts(card, '.review-stats .stat-value')).toEqual([severity, category]);
    expect(card.querySelector('.review-section')!.children).toHaveLength(0);
    expect(card.querySelector('.apply-btn')).toBeNull();
  });

  it('draws an empty summary and no cards for a summary and suggestions of the wrong type', () => {
    const panel = drawPanel({ summary: 42, suggestions: 'none' });
    expect(text(panel, 'p.summary')).toBe('');
    expect(panel.querySelector('.review-content')!.children).toHaveLength(0);
  });
});

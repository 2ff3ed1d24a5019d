// @vitest-environment happy-dom
// A very long message draws its card columns in slices, one more each time the
// end of what is drawn comes near the view; an ordinary one draws whole.
import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { formatReviewParagraph } from '../../page/src/review/formatReviewParagraph';
import { parseReviewMessage } from '../../page/src/review/parseReviewMessage';
import { ResultsPanel } from '../../page/src/review/ResultsPanel';
import type { ReviewResult } from '../../page/src/service/reviewTypes';
import { longReviewMessage, pathologicalInputs } from '../fixtures/hostileReviewText';

/**
 * Stands in for the browser's observer: every watched element is reported
 * near, a moment after it is watched, as the browser does after a frame.
 */
class EverythingNear {
  constructor(private readonly report: (entries: { target: Element; isIntersecting: boolean }[]) => void) {}
  observe(target: Element) {
    setTimeout(() => this.report([{ target, isIntersecting: true }]), 0);
  }
  unobserve() {}
  disconnect() {}
}

let host: HTMLElement;
beforeEach(() => {
  host = document.body.appendChild(document.createElement('div'));
});
afterEach(() => {
  render(null, host);
  host.remove();
  vi.unstubAllGlobals();
});

function drawMessage(message: string): HTMLElement {
  const result: ReviewResult = { summary: 's', suggestions: [{ severity: 'low', category: 'c', file: 'src/a.rs', line: 1, message }] };
  render(<ResultsPanel result={result} onApply={() => {}} />, host);
  return host.querySelector('.review-item')!;
}

/** Lets the observer report and the columns draw until no column asks for more. */
async function drawToTheEnd(card: Element) {
  for (let turn = 0; card.querySelector('.more-below') && turn < 10_000; turn++) await new Promise((r) => setTimeout(r, 0));
  expect(card.querySelector('.more-below')).toBeNull();
}

const input = (name: string, repetitions: number) => pathologicalInputs(repetitions).find((i) => i.name === name)!.message;

describe('drawing a card in slices', () => {
  it('draws an ordinary long message whole at once', () => {
    const card = drawMessage(longReviewMessage(16 * 1024));
    expect(card.querySelector('.more-below')).toBeNull();
    expect(card.querySelectorAll('.review-section').length).toBe(parseReviewMessage(longReviewMessage(16 * 1024)).textSections.length);
  });

  it.each([
    ['fence openers, odd count', 4_000],
    ['numbered bold lines', 3_000],
    ['misnested bold and code', 4_000],
    ['path characters, no extension', 20_000],
  ])('draws "%s" in slices, and in the end exactly as analysed', async (name, repetitions) => {
    vi.stubGlobal('IntersectionObserver', EverythingNear);
    const message = input(name, repetitions);
    const card = drawMessage(message);

    // The first slice: far fewer elements than the message makes, and a marker after each unfinished column.
    expect(card.querySelectorAll('*').length).toBeLessThan(5_000);
    expect(card.querySelectorAll('.more-below').length).toBeGreaterThan(0);

    await drawToTheEnd(card);
    const parsed = parseReviewMessage(message);
    expect([...card.querySelectorAll('pre.code-block > code')].map((e) => e.textContent)).toEqual(parsed.codeBlocks);
    expect([...card.querySelectorAll('.point-text, .item-title')].map((e) => e.textContent)).toEqual(
      parsed.keyPoints.slice(0, 8).map((point) => point.replace(/^\d+\.\s+/, '').split('\n')[0]),
    );
    const sections = [...card.querySelectorAll('.review-section')];
    expect(sections).toHaveLength(parsed.textSections.length);
    // Each paragraph holds what its whole line's markup makes when drawn at once.
    const atOnce = (markup: string) => Object.assign(document.createElement('p'), { innerHTML: markup }).innerHTML;
    const paragraphs = sections.flatMap((section) => [...section.querySelectorAll('p.review-text')].map((p) => p.innerHTML));
    const expected = parsed.textSections.flatMap((section) =>
      section.split('\n').filter((line) => line.trim() !== '').map((line) => atOnce(formatReviewParagraph(line))),
    );
    expect(paragraphs.length).toBe(expected.length);
    expect(paragraphs.findIndex((markup, index) => markup !== expected[index])).toBe(-1);
  }, 60_000);

  it('starts again at the first slice when a new result brings another message', async () => {
    vi.stubGlobal('IntersectionObserver', EverythingNear);
    const card = drawMessage(input('fence openers, odd count', 4_000));
    await drawToTheEnd(card);
    const again = drawMessage(input('bold pairs', 20_000));
    expect(again).toBe(card);
    expect(card.querySelector('.more-below')).not.toBeNull();
    expect(card.querySelectorAll('strong').length).toBeLessThan(2_000);
  }, 60_000);
});

// @vitest-environment happy-dom
// The cards' Dismiss and Restore as a user meets them: the button on cards
// with a fingerprint only, the reason field it opens, the request it makes,
// the field staying with its finding when cards shift, and the dismissed
// findings under the results.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { ResultsPanel, type ResultsDismissal } from '../../page/src/review/ResultsPanel';
import type { DismissedFinding } from '../../page/src/service/readDismissals';
import type { ReviewResult } from '../../page/src/service/reviewTypes';

const FP = '1111111111111111';
const FP2 = '2222222222222222';
const LOCATED = { severity: 'high', category: 'security', file: 'main.tf', line: 15, message: 'a', fingerprint: FP };
const UNLOCATED = { severity: 'low', category: 'style', message: 'b', fingerprint: FP2 };
const PLAIN = { severity: 'low', category: 'plain', message: 'c', fingerprint: 'not-a-fingerprint' };

let host: HTMLElement | null = null;
afterEach(() => {
  if (host) render(null, host);
});

interface Calls {
  dismiss: [string, string][];
  restore: string[];
  toggles: number;
}

/** Draws the panel; `answer` settles each dismissal the test lets through. */
function draw(suggestions: unknown[], options: { dismissed?: DismissedFinding[]; shown?: boolean; calls?: Calls; answer?: Promise<boolean> } = {}) {
  const calls: Calls = options.calls ?? { dismiss: [], restore: [], toggles: 0 };
  const dismissal: ResultsDismissal = {
    dismissed: options.dismissed ?? [],
    shown: options.shown ?? false,
    onToggle: () => void (calls.toggles += 1),
    onDismiss: (fingerprint, reason) => {
      calls.dismiss.push([fingerprint, reason]);
      return options.answer ?? Promise.resolve(true);
    },
    onRestore: async (fingerprint) => void calls.restore.push(fingerprint),
  };
  host ??= document.body.appendChild(document.createElement('div'));
  act(() => render(<ResultsPanel result={{ summary: 's', suggestions } as ReviewResult} onApply={() => {}} dismissal={dismissal} />, host!));
  return { panel: host, calls };
}

const cards = (root: ParentNode) => [...root.querySelectorAll('.review-content > .review-item')];
const headerButtons = (card: Element) => [...card.querySelectorAll('.source-header button')].map((b) => b.textContent);
const press = (element: Element | null | undefined) => act(() => (element as HTMLElement).click());
const type = (input: HTMLInputElement, text: string) =>
  act(() => {
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
const settle = () => act(async () => await new Promise((resolve) => setTimeout(resolve, 0)));

describe('Dismiss on a card', () => {
  it('shows beside "🔧 Apply" on cards with a valid fingerprint only', () => {
    const { panel } = draw([LOCATED, UNLOCATED, PLAIN, { ...LOCATED, fingerprint: undefined }]);
    expect(cards(panel).map(headerButtons)).toEqual([['🔧 Apply', 'Dismiss'], ['Dismiss'], [], ['🔧 Apply']]);
    expect(cards(panel).map((card) => card.querySelector('.source-header > .card-actions') !== null)).toEqual([true, true, false, false]);
  });

  it('opens a reason field, focused; confirming sends the reason and waits for the answer', async () => {
    let answer!: (taken: boolean) => void;
    const { panel, calls } = draw([LOCATED, UNLOCATED], { answer: new Promise((resolve) => (answer = resolve)) });
    press(cards(panel)[0]!.querySelector('.dismiss-btn'));
    const form = cards(panel)[0]!.querySelector('form.dismiss-form')!;
    const input = form.querySelector('input')!;
    expect(input.placeholder).toBe('Reason (optional)');
    expect(document.activeElement).toBe(input);
    expect([...form.querySelectorAll('button')].map((b) => b.textContent)).toEqual(['Dismiss', 'Cancel']);
    expect(cards(panel)[1]!.querySelector('.dismiss-form')).toBeNull();

    type(input, 'only in tests');
    act(() => void form.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true })));
    expect(calls.dismiss).toEqual([[FP, 'only in tests']]);
    expect([...form.querySelectorAll('button, input')].map((e) => (e as HTMLButtonElement).disabled)).toEqual([true, true, true]);
    // A second press while the first is outstanding sends nothing.
    press(form.querySelector('.dismiss-confirm'));
    expect(calls.dismiss).toHaveLength(1);

    answer(false);
    await settle();
    // Refused: the field stays with what was typed, ready for another try.
    expect(cards(panel)[0]!.querySelector<HTMLInputElement>('.dismiss-reason')!.value).toBe('only in tests');
    expect(cards(panel)[0]!.querySelector<HTMLButtonElement>('.dismiss-confirm')!.disabled).toBe(false);
  });

  it('Cancel, Escape and a second press of Dismiss close the field without a request', () => {
    const { panel, calls } = draw([LOCATED]);
    const card = cards(panel)[0]!;
    press(card.querySelector('.dismiss-btn'));
    press(card.querySelector('.dismiss-cancel'));
    expect(card.querySelector('.dismiss-form')).toBeNull();
    press(card.querySelector('.dismiss-btn'));
    act(() => void card.querySelector('.dismiss-reason')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    expect(card.querySelector('.dismiss-form')).toBeNull();
    press(card.querySelector('.dismiss-btn'));
    press(card.querySelector('.dismiss-btn'));
    expect(card.querySelector('.dismiss-form')).toBeNull();
    expect(calls.dismiss).toEqual([]);
  });

  it('the field stays with its finding when another finding takes the card\'s place', () => {
    const calls: Calls = { dismiss: [], restore: [], toggles: 0 };
    const { panel } = draw([LOCATED, UNLOCATED], { calls });
    press(cards(panel)[0]!.querySelector('.dismiss-btn'));
    type(cards(panel)[0]!.querySelector('input')!, 'typed for the first');
    // The first card left the results: the second now stands in the first place.
    draw([UNLOCATED], { calls });
    expect(cards(panel)[0]!.querySelector('.category-badge')!.textContent).toBe('style');
    expect(cards(panel)[0]!.querySelector('.dismiss-form')).toBeNull();
  });
});

describe('the dismissed findings', () => {
  const dismissed: DismissedFinding[] = [
    { fingerprint: FP, reason: 'known issue', suggestion: LOCATED },
    { fingerprint: FP2, reason: '', suggestion: UNLOCATED },
  ];

  it('are behind a toggle under the results, none drawn until shown', () => {
    const { panel, calls } = draw([], { dismissed });
    const toggle = panel.querySelector('.review-results > .review-content + .dismissed-findings > button')!;
    expect(toggle.textContent).toBe('Show dismissed');
    expect(panel.querySelectorAll('.dismissed-item')).toHaveLength(0);
    press(toggle);
    expect(calls.toggles).toBe(1);
    expect(draw([PLAIN]).panel.querySelector('.dismissed-findings')).toBeNull();
  });

  it('show greyed, with Restore in place of Apply and Dismiss, and the reason they were given', () => {
    const { panel, calls } = draw([UNLOCATED], { dismissed, shown: true });
    expect(panel.querySelector('.dismissed-toggle')!.textContent).toBe('Hide dismissed');
    const greyed = [...panel.querySelectorAll('.dismissed-list > .review-item.dismissed-item')];
    expect(greyed.map(headerButtons)).toEqual([['Restore'], ['Restore']]);
    expect(greyed.map((card) => card.querySelector('.dismissed-reason')?.textContent ?? null)).toEqual(['Dismissed: known issue', null]);
    expect(cards(panel).map(headerButtons)).toEqual([['Dismiss']]);
    press(greyed[1]!.querySelector('.restore-btn'));
    expect(calls.restore).toEqual([FP2]);
    expect(greyed[1]!.querySelector<HTMLButtonElement>('.restore-btn')!.disabled).toBe(true);
  });
});

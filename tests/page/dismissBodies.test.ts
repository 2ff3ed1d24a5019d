// What the page reads from a service that dismisses findings (fingerprints,
// a result's dismissed findings, the answers of /dismiss and /undismiss),
// how a notice names a finding, and how findings move between the results
// and the dismissed list.
import { describe, expect, it } from 'vitest';
import {
  readDismissAnswer,
  readDismissedFindings,
  readFingerprint,
  readUndismissAnswer,
} from '../../page/src/service/readDismissals';
import { moveToDismissed, moveToResults } from '../../page/src/screen/dismissedFindings';
import { dismissedNotice, findingLabel } from '../../page/src/screen/dismissNotices';
import { initialReviewScreenState, type ReviewScreenState } from '../../page/src/screen/ReviewScreenState';
import type { Suggestion } from '../../page/src/service/reviewTypes';

const FP = '0123456789abcdef';
const OTHER = 'fedcba9876543210';

describe('fingerprints', () => {
  it.each<[unknown, string | null]>([
    [{ fingerprint: FP }, FP],
    [{ fingerprint: '0123456789ABCDEF' }, null],
    [{ fingerprint: '0123456789abcde' }, null],
    [{ fingerprint: '0123456789abcdef0' }, null],
    [{ fingerprint: ` ${FP}` }, null],
    [{ fingerprint: `${FP}\n` }, null],
    [{ fingerprint: '0123456789abcdeg' }, null],
    [{ fingerprint: 1234567890123456 }, null],
    [{ fingerprint: [FP] }, null],
    [{}, null],
    [[FP], null],
    [FP, null],
    [null, null],
  ])('the fingerprint of %j is %j', (entry, fingerprint) => {
    expect(readFingerprint(entry)).toBe(fingerprint);
  });
});

describe("a result's dismissed findings", () => {
  it('keeps the entries that can be restored, in order, with their reasons', () => {
    const first = { severity: 'high', category: 'security', message: 'm', fingerprint: FP, dismissed_reason: 'test key' };
    const second = { severity: 'low', category: 'style', message: 'n', fingerprint: OTHER, dismissed_reason: 7 };
    const body = {
      summary: 's',
      suggestions: [],
      dismissed: [first, { message: 'no fingerprint', dismissed_reason: 'x' }, 'text', null, [first], second],
    };
    expect(readDismissedFindings(body)).toEqual([
      { fingerprint: FP, reason: 'test key', suggestion: first },
      { fingerprint: OTHER, reason: '', suggestion: second },
    ]);
  });

  it.each([[{ summary: 's', suggestions: [] }], [{ dismissed: 'many' }], [{ dismissed: {} }], [[]], ['dismissed'], [null]])(
    '%j has none',
    (body) => {
      expect(readDismissedFindings(body)).toEqual([]);
    },
  );
});

describe('answers', () => {
  it.each<[unknown, boolean]>([
    [{ dismissed: true }, true],
    [{ dismissed: false }, false],
    [{ dismissed: 'true' }, false],
    [{}, false],
    ['dismissed', false],
    [null, false],
  ])('/dismiss answered %j took it: %j', (body, taken) => {
    expect(readDismissAnswer(body)).toBe(taken);
  });

  it.each<[unknown, boolean]>([
    [{ undismissed: true }, true],
    [{ undismissed: false }, true],
    [{ undismissed: 1 }, false],
    [{}, false],
    ['', false],
  ])('/undismiss answered %j is an answer: %j', (body, answered) => {
    expect(readUndismissAnswer(body)).toBe(answered);
  });
});

describe('the notice', () => {
  it.each<[unknown, string]>([
    [{ message: '**SSH open to the world**\n\nPort 22 accepts any address.', file: 'main.tf', line: 3 }, 'SSH open to the world'],
    [{ message: '\n  ## `eval` on user input  \nmore' }, 'eval on user input'],
    [{ message: '```hcl\ncidr = "0.0.0.0/0"\n```' }, 'cidr = "0.0.0.0/0"'],
    [{ message: '****\n\n', file: 'main.tf', line: 3 }, 'main.tf:3'],
    [{ message: '', file: 'main.tf' }, 'main.tf'],
    [{ message: 7, file: '', line: 3, category: 'security' }, 'security'],
    [{ message: 'x'.repeat(150) }, `${'x'.repeat(99)}…`],
  ])('names %j as %j', (suggestion, label) => {
    expect(findingLabel(suggestion)).toBe(label);
  });

  it('says what dismissing does', () => {
    expect(dismissedNotice('main.tf:3')).toBe(
      'Finding dismissed: main.tf:3. Later reviews leave it out while its lines are unchanged.',
    );
  });
});

describe('moving findings', () => {
  const a = { severity: 'high', category: 'c', message: 'a', fingerprint: FP } as unknown as Suggestion;
  const twin = { severity: 'high', category: 'c', message: 'a again', fingerprint: FP } as unknown as Suggestion;
  const b = { severity: 'low', category: 'c', message: 'b', fingerprint: OTHER } as unknown as Suggestion;
  const plain = { severity: 'low', category: 'c', message: 'no fingerprint' } as Suggestion;
  const withResult = (suggestions: Suggestion[], extra: Partial<ReviewScreenState> = {}): ReviewScreenState => ({
    ...initialReviewScreenState(),
    reviewResult: { summary: 's', suggestions },
    ...extra,
  });

  it('dismissing moves every card with the fingerprint; restoring puts them back at the end', () => {
    const dismissed = moveToDismissed(withResult([a, plain, twin, b]), FP, 'known');
    expect(dismissed.reviewResult?.suggestions).toEqual([plain, b]);
    expect(dismissed.dismissedFindings).toEqual([
      { fingerprint: FP, reason: 'known', suggestion: a },
      { fingerprint: FP, reason: 'known', suggestion: twin },
    ]);
    const shown = { ...moveToDismissed(dismissed, OTHER, ''), showDismissed: true };
    const restored = moveToResults(shown, FP);
    expect(restored.reviewResult?.suggestions).toEqual([plain, a, twin]);
    expect(restored.dismissedFindings).toEqual([{ fingerprint: OTHER, reason: '', suggestion: b }]);
    expect(restored.showDismissed).toBe(true);
    // The last one back folds the list away.
    expect(moveToResults(restored, OTHER)).toMatchObject({ dismissedFindings: [], showDismissed: false });
  });

  it.each<[string, (state: ReviewScreenState) => ReviewScreenState, ReviewScreenState]>([
    ['dismissing without results', (s) => moveToDismissed(s, FP, ''), initialReviewScreenState()],
    ['dismissing a fingerprint no card has', (s) => moveToDismissed(s, OTHER, ''), withResult([a])],
    ['restoring a fingerprint not dismissed', (s) => moveToResults(s, OTHER), withResult([a], { dismissedFindings: [] })],
    [
      'restoring after the results went (a new review started)',
      (s) => moveToResults(s, FP),
      { ...initialReviewScreenState(), dismissedFindings: [{ fingerprint: FP, reason: '', suggestion: a }] },
    ],
  ])('%s changes nothing', (_case, move, state) => {
    expect(move(state)).toBe(state);
  });
});

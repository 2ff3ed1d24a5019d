// The page against a service that dismisses findings: Dismiss with a reason
// on a card, the card gone and the notice in the error line's place, the
// dismissed findings greyed behind "Show dismissed", Restore, and a later
// review that lists the finding as dismissed. Against a service without the
// feature none of it shows and nothing is sent.
import { describe, expect, it } from 'vitest';
import type { PageSession } from './harness';
import { openWithRepository, REPO, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient({ dismiss: true });

const FP = '3f9a0c5e7b21d4e8';
const FINDING = {
  severity: 'high',
  category: 'security',
  file: 'main.tf',
  line: 15,
  message: '**SSH open to the world**\n\nPort 22 accepts any address.',
  fingerprint: FP,
};
const UNMARKED = { severity: 'low', category: 'style', message: 'Looks good overall.' };
const REASON = 'Only in test fixtures';
const NOTICE = 'Finding dismissed: SSH open to the world. Later reviews leave it out while its lines are unchanged.';

function scriptService(): void {
  context.service.respond('/providers', { body: THREE_PROVIDERS });
  scriptRepository(context.service);
}

/** The parts dismissing adds to the screen. */
function dismissView(session: PageSession) {
  const { page } = session;
  return {
    cards: page.locator('.review-content > .review-item'),
    notice: page.locator('.notice-message'),
    toggle: page.locator('.dismissed-toggle'),
    greyed: page.locator('.dismissed-list > .review-item'),
    form: page.locator('form.dismiss-form'),
  };
}

const posted = (path: string) =>
  context.service.requests(path).filter((request) => request.method === 'POST');

async function runReview(session: PageSession, result: unknown): Promise<void> {
  context.service.respondOnce('/review', { body: result });
  const view = screen(session.page);
  await view.runButton.click();
  await view.results.waitFor();
}

describe('dismissing a finding', () => {
  it('Dismiss with a reason removes the card with a notice; Restore brings it back; a later review lists it as dismissed', async () => {
    scriptService();
    const session = await openWithRepository(context);
    const view = screen(session.page);
    const dismiss = dismissView(session);
    await runReview(session, { summary: 'Two findings', suggestions: [FINDING, UNMARKED] });

    expect(await dismiss.cards.nth(0).locator('.source-header button').allTextContents()).toEqual(['🔧 Apply', 'Dismiss']);
    expect(await dismiss.cards.nth(1).locator('button').count()).toBe(0);
    expect(await dismiss.toggle.count()).toBe(0);

    await dismiss.cards.nth(0).getByRole('button', { name: 'Dismiss' }).click();
    const reason = dismiss.form.getByPlaceholder('Reason (optional)');
    await expect.poll(() => reason.evaluate((input) => input === document.activeElement)).toBe(true);
    await reason.fill(REASON);
    await dismiss.form.getByRole('button', { name: 'Dismiss' }).click();

    await expect.poll(() => dismiss.notice.textContent()).toBe(NOTICE);
    expect(posted('/dismiss').map((request) => request.body)).toEqual([
      JSON.stringify({ repo_path: REPO, fingerprint: FP, reason: REASON }),
    ]);
    expect(posted('/dismiss')[0]!.headers['content-type']).toBe('application/json');
    expect(await dismiss.cards.locator('.category-badge').allTextContents()).toEqual(['style']);
    expect(await view.errorLine.count()).toBe(0);
    // The notice stands where the error line does, in blue rather than red.
    expect(await session.page.locator('.main > .controls + .notice-message + .review-results').count()).toBe(1);
    expect(await dismiss.notice.evaluate((e) => getComputedStyle(e).color)).toBe('rgb(21, 101, 192)');

    expect(await dismiss.toggle.textContent()).toBe('Show dismissed');
    expect(await dismiss.greyed.count()).toBe(0);
    await dismiss.toggle.click();
    expect(await dismiss.toggle.textContent()).toBe('Hide dismissed');
    expect(await dismiss.greyed.count()).toBe(1);
    const greyed = dismiss.greyed.first();
    expect(await greyed.evaluate((e) => getComputedStyle(e).opacity)).toBe('0.5');
    expect(await greyed.locator('.source-header button').allTextContents()).toEqual(['Restore']);
    expect(await greyed.locator('.file-location').textContent()).toBe('main.tf:15');
    expect(await greyed.locator('.dismissed-reason').textContent()).toBe(`Dismissed: ${REASON}`);

    await greyed.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(() => dismiss.notice.textContent()).toBe('Finding restored');
    expect(posted('/undismiss').map((request) => request.body)).toEqual([JSON.stringify({ repo_path: REPO, fingerprint: FP })]);
    expect(await dismiss.cards.locator('.category-badge').allTextContents()).toEqual(['style', 'security']);
    expect(await dismiss.cards.nth(1).locator('.source-header button').allTextContents()).toEqual(['🔧 Apply', 'Dismiss']);
    expect(await dismiss.cards.nth(1).evaluate((e) => getComputedStyle(e).opacity)).toBe('1');
    expect(await dismiss.toggle.count()).toBe(0);

    // The service leaves the finding out of the next review and lists it as dismissed.
    await runReview(session, {
      summary: 'One finding, one dismissed',
      suggestions: [UNMARKED],
      dismissed: [{ ...FINDING, dismissed_reason: REASON }],
    });
    expect(await dismiss.notice.count()).toBe(0);
    expect(await dismiss.cards.locator('.category-badge').allTextContents()).toEqual(['style']);
    expect(await dismiss.toggle.textContent()).toBe('Show dismissed');
    await dismiss.toggle.click();
    expect(await dismiss.greyed.locator('.category-badge').allTextContents()).toEqual(['security']);
    expect(await dismiss.greyed.locator('.dismissed-reason').textContent()).toBe(`Dismissed: ${REASON}`);
    await dismiss.toggle.click();
    expect(await dismiss.greyed.count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
    expect(session.alerts).toEqual([]);
  });

  it('a refused dismissal keeps the card and says so; Enter in the field tries again, Cancel sends nothing', async () => {
    scriptService();
    const session = await openWithRepository(context);
    const view = screen(session.page);
    const dismiss = dismissView(session);
    await runReview(session, { summary: 'One finding', suggestions: [FINDING] });

    const card = dismiss.cards.first();
    await card.getByRole('button', { name: 'Dismiss' }).click();
    await dismiss.form.getByRole('button', { name: 'Cancel' }).click();
    expect(await dismiss.form.count()).toBe(0);

    context.service.respondOnce('/dismiss', { status: 500, body: { error: 'The dismissal store cannot be written.' } });
    await card.getByRole('button', { name: 'Dismiss' }).click();
    await dismiss.form.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to dismiss the finding');
    expect(await dismiss.cards.count()).toBe(1);
    expect(await dismiss.notice.count()).toBe(0);

    await dismiss.form.getByPlaceholder('Reason (optional)').press('Enter');
    await expect.poll(() => dismiss.notice.textContent()).toBe(
      'Finding dismissed: SSH open to the world. Later reviews leave it out while its lines are unchanged.',
    );
    expect(await view.errorLine.count()).toBe(0);
    expect(await dismiss.cards.count()).toBe(0);
    expect(posted('/dismiss').map((request) => JSON.parse(request.body).reason)).toEqual(['', '']);
  });
});

describe('a service that does not dismiss', () => {
  it('draws no Dismiss and no dismissed findings, and sends nothing to /dismiss', async () => {
    scriptService();
    context.service.respond('/health', { body: { status: 'ok' } });
    const session = await openWithRepository(context);
    const dismiss = dismissView(session);
    await runReview(session, {
      summary: 'Fingerprints the page does not use',
      suggestions: [FINDING, UNMARKED],
      dismissed: [{ ...FINDING, dismissed_reason: 'x' }],
    });

    expect(await dismiss.cards.nth(0).locator('.source-header button').allTextContents()).toEqual(['🔧 Apply']);
    expect(await dismiss.cards.nth(0).locator('.source-header > .apply-btn').count()).toBe(1);
    expect(await session.page.getByRole('button', { name: 'Dismiss' }).count()).toBe(0);
    expect(await session.page.locator('.card-actions, .dismissed-findings, .notice-message').count()).toBe(0);
    const paths = context.service.requests().filter((r) => r.method !== 'OPTIONS').map((r) => r.path);
    expect([...new Set(paths)].sort()).toEqual(['/branches', '/health', '/providers', '/review', '/validate-repo']);
  });
});

// A review of 5,000 suggestions with 50 KB messages (about 250 MB of JSON):
// the page draws a card for each, draws the columns of those near the view,
// and stays usable throughout.
import type { Locator } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { largeReviewBody, longReviewMessage } from '../fixtures/hostileReviewText';
import { openWithRepository, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient();
const COUNT = 5_000;

describe('a very large review', () => {
  it('draws all 5,000 cards, draws each as it comes into view, and still responds', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { stream: largeReviewBody(COUNT, longReviewMessage(50 * 1024)) });
    const session = await openWithRepository(context);
    const { page } = session;
    const view = screen(page);
    await expect.poll(() => view.runButton.isEnabled()).toBe(true);

    await view.runButton.click();
    await view.results.waitFor({ timeout: 120_000 });
    const cards = page.locator('.review-content > .review-item');
    expect(await cards.count()).toBe(COUNT);
    expect(await page.locator('.summary').textContent()).toBe(`${COUNT} suggestions`);
    await expect.poll(() => view.runButton.textContent()).toBe('🚀Run Code Review');

    // The first cards are drawn at once; the last is drawn once scrolled to, with the same message.
    // Scrolling is repeated, as a user would: the card above it may grow as it draws and push it away.
    // (A 50 KB message draws its columns in slices as they come into view: compare their beginnings.)
    const drawn = async (card: Locator) => ({
      location: await card.locator('.file-location').allTextContents(),
      headings: (await card.locator('.review-column h4.review-heading').allTextContents()).slice(0, 3),
    });
    const first = await drawn(cards.first());
    expect(first.location).toEqual(['src/parse.rs:42']);
    expect(first.headings).toEqual(['Error handling', '1. **Unchecked result** on line 42', '📝 Recommendation']);
    const last = cards.last();
    await expect
      .poll(
        async () => {
          await last.scrollIntoViewIfNeeded();
          return drawn(last);
        },
        { timeout: 30_000 },
      )
      .toEqual(first);

    // Still usable: a selector answers, and applying the last suggestion reaches the service.
    await view.templateSelect.selectOption('generic');
    context.service.respond('/apply-suggestion', { body: { success: true, message: 'applied' } });
    await last.getByRole('button', { name: '🔧 Apply' }).click();
    await expect.poll(() => session.alerts, { timeout: 30_000 }).toEqual(['✅ applied']);
    const apply = context.service.requests('/apply-suggestion').find((request) => request.method === 'POST')!;
    expect(JSON.parse(apply.body).suggestion).toHaveLength(50 * 1024);
    expect(await page.evaluate(() => document.title)).toBe('Tessarine - AI Code Review');
    expect(session.pageErrors).toEqual([]);

    // A second review replaces it all.
    context.service.respond('/review', { body: { summary: 'Small again', suggestions: [] } });
    await view.runButton.click();
    await expect.poll(() => page.locator('.summary').textContent(), { timeout: 30_000 }).toBe('Small again');
    expect(await cards.count()).toBe(0);
  }, 240_000);
});

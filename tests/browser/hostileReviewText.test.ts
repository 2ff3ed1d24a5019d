// Review text written to break out: filter-evasion vectors, generated hostile
// lines and the pathological inputs of the message analysis, drawn by the
// real page from a review the service returned.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import {
  FILTER_EVASION_VECTORS,
  generatedHostileLines,
  pathologicalInputs,
} from '../fixtures/hostileReviewText';
import type { PageSession } from './harness';
import { openWithRepository, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient();
const SERVICE = 'http://127.0.0.1:3030/';
const TRAP = '<img src=x onerror=window.__pwned=1>';

/** Everything review text could set off if it ran: dialogs, requests elsewhere, navigation. */
function watchEscapes(page: Page) {
  const seen = { dialogs: [] as string[], requests: [] as string[], navigations: [] as string[] };
  page.on('dialog', (dialog) => {
    seen.dialogs.push(dialog.message());
    void dialog.dismiss();
  });
  page.on('request', (request) => {
    if (!request.url().startsWith(SERVICE)) seen.requests.push(request.url());
  });
  page.on('framenavigated', (frame) => seen.navigations.push(frame.url()));
  return seen;
}

/**
 * What the results panel holds that review text could have put there: an
 * element of another kind, an attribute other than the page's own, a class
 * that is not a plain class name, and inside a formatted paragraph anything
 * but a bare `strong` or a `code` of class inline-code or file-ref. Runs in
 * the page; `root` is the panel or one card.
 */
function foreignMarkup(root: Element): string[] {
  const kinds = new Set(['DIV', 'SPAN', 'P', 'H2', 'H4', 'H5', 'LI', 'PRE', 'CODE', 'STRONG', 'BUTTON']);
  const found: string[] = [];
  for (const element of root.querySelectorAll('*')) {
    if (!kinds.has(element.tagName)) found.push(`element ${element.tagName}`);
    for (const { name } of element.attributes) {
      const own =
        name === 'class' ||
        (name === 'style' && (element.matches('.severity-badge') || element.matches('.review-columns'))) ||
        ((name === 'title' || name === 'type') && element.matches('button.apply-btn'));
      if (!own) found.push(`attribute ${name} on ${element.tagName}`);
    }
    for (const token of element.classList) if (!/^[a-z][a-z-]*$/.test(token)) found.push(`class ${token}`);
  }
  for (const inner of root.querySelectorAll('p.review-text *')) {
    const bare = inner.tagName === 'STRONG' && inner.attributes.length === 0;
    const code =
      inner.tagName === 'CODE' &&
      inner.attributes.length === 1 &&
      ['inline-code', 'file-ref'].includes(inner.getAttribute('class') ?? '');
    if (!bare && !code) found.push(`in a paragraph: ${inner.outerHTML.slice(0, 80)}`);
  }
  return found;
}

async function runReviewWith(body: unknown): Promise<PageSession> {
  context.service.respond('/providers', { body: THREE_PROVIDERS });
  scriptRepository(context.service);
  context.service.respond('/review', { body });
  const session = await openWithRepository(context);
  await screen(session.page).runButton.click();
  await screen(session.page).results.waitFor();
  return session;
}

describe('hostile review text', () => {
  it('filter-evasion vectors and generated lines show as text, make only strong and code, and run nothing', async () => {
    const noted = FILTER_EVASION_VECTORS.map((vector) => ({
      severity: 'high',
      category: 'security',
      file: 'src/a.js',
      line: 1,
      message: `Note: ${vector}`,
    }));
    const lines = generatedHostileLines(600);
    const generated = [];
    for (let i = 0; i < lines.length; i += 40) generated.push(lines.slice(i, i + 40).join('\n'));
    const body = {
      summary: TRAP,
      suggestions: [
        ...noted,
        // Every vector as a line of its own, a fenced block and key points made of them.
        { severity: 'low', category: 'xss', message: `${FILTER_EVASION_VECTORS.join('\n')}\n\`\`\`html\n${TRAP}\n\`\`\`` },
        ...generated.map((message) => ({ severity: 'medium', category: 'fuzz', file: 'src/b.ts', line: 2, message })),
        // The plain-text fields of a card.
        { severity: `<script>window.__pwned=1</script>`, category: TRAP, file: `src/"><svg onload=window.__pwned=1>.js`, line: 3, message: TRAP },
      ],
    };
    const session = await runReviewWith(body);
    const { page } = session;
    const escapes = watchEscapes(page);
    await expect.poll(() => page.locator('.review-item').count()).toBe(body.suggestions.length);

    // Give handlers that fire late (failed image loads, toggles, focus) the chance, and hover and click the text.
    const panel = page.locator('.review-results');
    const box = (await panel.boundingBox())!;
    for (let y = box.y + 5; y < box.y + box.height; y += 40) await page.mouse.move(box.x + box.width / 2, y);
    await page.locator('p.review-text').first().click();
    await page.waitForTimeout(500);

    expect(await panel.evaluate(foreignMarkup)).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: unknown }).__pwned)).toBeUndefined();
    expect(escapes).toEqual({ dialogs: [], requests: [], navigations: [] });
    expect(session.alerts).toEqual([]);
    expect(session.pageErrors).toEqual([]);
    expect(await page.locator('.summary').textContent()).toBe(TRAP);

    // Each "Note:" card shows its vector character for character, short of the
    // asterisk pairs and backticks that became bold and code, and of U+0000,
    // which markup cannot carry.
    const shown = await page.evaluate((count) => {
      const cards = [...document.querySelectorAll('.review-item')].slice(0, count);
      return cards.map((card) => [...card.querySelectorAll('.review-column p.review-text')].map((p) => p.textContent ?? ''));
    }, noted.length);
    const plain = (text: string) => text.replace(/[*`\0]/g, '');
    expect(shown.map((texts) => texts.map(plain))).toEqual(FILTER_EVASION_VECTORS.map((vector) => [plain(`Note: ${vector}`)]));
    expect(await page.locator('.review-item').last().locator('.severity-badge').textContent()).toBe(
      '<SCRIPT>WINDOW.__PWNED=1</SCRIPT>',
    );

    // The screen still works: applying the first suggestion reaches the service and alerts its answer.
    context.service.respond('/apply-suggestion', { body: { success: true, message: 'applied' } });
    await page.getByRole('button', { name: '🔧 Apply' }).first().click();
    await expect.poll(() => session.alerts).toEqual(['✅ applied']);
  });

  // The benchmark draws these at 100,000 repetitions; a few thousand show the
  // same faults of shape, and are still long enough to be drawn in slices.
  const REPETITIONS = 3_000;
  // Counts the text itself implies, for the inputs that make many elements.
  const expectedCounts: Record<string, [selector: string, count: number]> = {
    'bold pairs': ['.review-column p.review-text strong', REPETITIONS / 2],
    'empty backtick pairs': ['.review-column code.inline-code', REPETITIONS - 1],
    'src/ references': ['.review-column code.file-ref', REPETITIONS],
    'fence openers, odd count': ['pre.code-block', REPETITIONS / 2],
    'numbered bold lines': ['.review-column p.review-text', REPETITIONS],
    'numbered lines': ['.key-points > .numbered-item', 8],
  };

  /**
   * Scrolls to the end of what the card's columns have drawn, as a reader
   * scrolling down does, until they have drawn everything. Runs in the page.
   */
  async function drawWhole(card: Element): Promise<void> {
    for (let marker = card.querySelector('.more-below'); marker; marker = card.querySelector('.more-below')) {
      marker.scrollIntoView({ block: 'center' });
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
  }

  it('each pathological input draws its card, in slices when it is long, and the screen keeps working', async () => {
    const inputs = pathologicalInputs(REPETITIONS);
    const session = await runReviewWith({
      summary: 'Pathological',
      suggestions: inputs.map(({ message }) => ({ severity: 'low', category: 'perf', file: 'src/c.rs', line: 4, message })),
    });
    const { page } = session;
    const cards = page.locator('.review-item');
    expect(await cards.count()).toBe(inputs.length);

    for (const [index, { name }] of inputs.entries()) {
      const card = cards.nth(index);
      await card.scrollIntoViewIfNeeded();
      await card.locator('.source-column').waitFor({ timeout: 30_000 });
      await card.evaluate(drawWhole);
      const [selector, count] = expectedCounts[name] ?? ['.review-column', 1];
      expect({ name, count: await card.locator(selector).count(), foreign: await card.evaluate(foreignMarkup) }).toEqual({
        name,
        count,
        foreign: [],
      });
    }
    expect(session.pageErrors).toEqual([]);

    // Still answering: another review replaces the cards.
    context.service.respond('/review', { body: { summary: 'Calm again', suggestions: [] } });
    await screen(page).runButton.click();
    await expect.poll(() => page.locator('.summary').textContent()).toBe('Calm again');
    expect(await cards.count()).toBe(0);
  }, 180_000);
});

/// <reference types="node" />
// The page's look, measured in headless Chromium on the built page with the
// fake review service answering a review: computed styles, element boxes and,
// where only the painted result tells, pixels of a screenshot.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type Locator, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BRIDGE_FUNCTION } from '../../page/src/bridge/protocol';
import { openWithRepository, REPO, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';
import { LONG_CODE_LINE, LONG_REVIEW, SHORT_CARD, STYLED_REVIEW } from './styleReviewFixture';

const context = setupReviewClient();
const ARTIFACTS = resolve(fileURLToPath(new URL('../../test-artifacts', import.meta.url)));

/** Scripts the service to answer providers, the repository and a review with `review`. */
function scriptReview(review: unknown): void {
  context.service.respond('/providers', { body: THREE_PROVIDERS });
  scriptRepository(context.service);
  context.service.respond('/review', { body: review });
}

/** Chooses the repository, runs the review at the given viewport and waits for its cards. */
async function runReviewAt(page: Page, width: number, height: number): Promise<void> {
  await page.setViewportSize({ width, height });
  await screen(page).runButton.click();
  await page.locator('.review-item').first().waitFor();
}

/** Opens the page, runs a review answered with `review` at the given viewport. */
async function showReview(review: unknown, width = 1200, height = 800): Promise<Page> {
  scriptReview(review);
  const session = await openWithRepository(context);
  await runReviewAt(session.page, width, height);
  expect(session.pageErrors).toEqual([]);
  return session.page;
}

/** Waits until every transition on the page has run to its end. */
async function transitionsDone(page: Page): Promise<void> {
  await expect.poll(() => page.evaluate(() => document.getAnimations().length), { timeout: 10_000 }).toBe(0);
}

function box(locator: Locator) {
  return locator.evaluate((element) => {
    const { left, right, top, bottom, width, height } = element.getBoundingClientRect();
    return { left, right, top, bottom, width, height };
  });
}

/** Computed values of the named properties, by their CSS names. */
function style(locator: Locator, ...properties: string[]): Promise<Record<string, string>> {
  return locator.evaluate((element, names) => {
    const computed = getComputedStyle(element);
    return Object.fromEntries(names.map((name) => [name, computed.getPropertyValue(name)]));
  }, properties);
}

/** The viewport region an element covers, once scrolled into view. */
async function regionOf(element: Locator) {
  await element.scrollIntoViewIfNeeded();
  const { left, top, width, height } = await box(element);
  return { x: left, y: top, width, height };
}

/**
 * RGB of every pixel of an element as painted, decoded by the browser itself.
 * A clipped page capture: Playwright's element capture is far slower here.
 */
async function paintedPixels(element: Locator) {
  const png = (await element.page().screenshot({ clip: await regionOf(element) })).toString('base64');
  return element.page().evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context2d = canvas.getContext('2d')!;
    context2d.drawImage(bitmap, 0, 0);
    const rgba = context2d.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const pixels: [number, number, number][] = [];
    for (let i = 0; i < rgba.length; i += 4) pixels.push([rgba[i]!, rgba[i + 1]!, rgba[i + 2]!]);
    return { width: bitmap.width, pixels };
  }, png);
}

describe('card columns', () => {
  it('stand side by side from 1025px, at least 400px tall, and the long code line scrolls inside its block', async () => {
    const page = await showReview(STYLED_REVIEW, 1025, 800);
    const card = page.locator('.review-item').first();
    const columns = await box(card.locator('.review-columns'));
    const left = await box(card.locator('.source-column'));
    const right = await box(card.locator('.review-column'));

    expect(left.top).toBe(right.top);
    expect(left.right).toBeCloseTo(right.left, 0);
    // Two equal halves: the wide code line does not push the left column out.
    expect(Math.abs(left.width - right.width)).toBeLessThanOrEqual(1);
    expect(right.right).toBeCloseTo(columns.right, 0);
    expect(await style(card.locator('.source-column'), 'border-right', 'border-bottom-width')).toEqual({
      'border-right': '1px solid rgba(255, 255, 255, 0.1)',
      'border-bottom-width': '0px',
    });
    // A card of little content still stands 400px tall.
    expect((await box(page.locator('.review-item').nth(SHORT_CARD).locator('.review-columns'))).height).toBe(400);

    const block = card.locator('pre.code-block').filter({ hasText: LONG_CODE_LINE });
    const blockBox = await box(block);
    expect(blockBox.right).toBeLessThanOrEqual(left.right);
    const scroll = await block.evaluate((element) => {
      const computed = getComputedStyle(element);
      const textHeight = element.clientHeight - parseFloat(computed.paddingTop) - parseFloat(computed.paddingBottom);
      return {
        scrollWidth: element.scrollWidth,
        clientWidth: element.clientWidth,
        whiteSpace: computed.whiteSpace,
        lines: Math.round(textHeight / parseFloat(computed.lineHeight)),
      };
    });
    expect(scroll.whiteSpace).toBe('pre');
    expect(scroll.scrollWidth).toBeGreaterThan(scroll.clientWidth + 200);
    // Two code lines, two lines of height: nothing wrapped.
    expect(scroll.lines).toBe(2);
    await block.evaluate((element) => element.scrollBy(300, 0));
    expect(await block.evaluate((element) => element.scrollLeft)).toBe(300);
  });

  it('stack at 1024px, left above right, at least 300px tall, with a 1px #333 rule between them', async () => {
    const page = await showReview(STYLED_REVIEW, 1024, 800);
    const card = page.locator('.review-item').first();
    const left = await box(card.locator('.source-column'));
    const right = await box(card.locator('.review-column'));
    expect(left.left).toBe(right.left);
    expect(left.width).toBe(right.width);
    expect(left.bottom).toBe(right.top);
    expect(await style(card.locator('.source-column'), 'border-bottom', 'border-right-width')).toEqual({
      'border-bottom': '1px solid rgb(51, 51, 51)',
      'border-right-width': '0px',
    });

    // A card of little content stands at the narrow minimum, its two columns filling it.
    const short = page.locator('.review-item').nth(SHORT_CARD);
    const columns = await box(short.locator('.review-columns'));
    expect(columns.height).toBe(300);
    const shortLeft = await box(short.locator('.source-column'));
    const shortRight = await box(short.locator('.review-column'));
    expect(shortLeft.top).toBe(columns.top);
    expect(shortRight.bottom).toBe(columns.bottom);
  });
});

describe('page frame', () => {
  it('keeps the main area 1400px wide, padding included, centred on a wide viewport', async () => {
    const page = await showReview(STYLED_REVIEW, 1800, 900);
    const main = await box(page.locator('main.main'));
    const viewportWidth = await page.evaluate(() => document.documentElement.clientWidth);
    expect(main.width).toBe(1400);
    expect(main.left).toBeCloseTo((viewportWidth - 1400) / 2, 0);
    expect((await style(page.locator('main.main'), 'padding-left'))['padding-left']).toBe('40px');

    // Below 1400px it takes the full width.
    await page.setViewportSize({ width: 1200, height: 800 });
    const narrow = await box(page.locator('main.main'));
    expect(narrow.left).toBe(0);
    expect(narrow.width).toBe(await page.evaluate(() => document.documentElement.clientWidth));
  });

  it('paints the title with the blue gradient through its letters and no box behind them', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    const session = await context.open();
    const title = session.page.locator('.header h1');
    await expect.poll(() => title.textContent()).toBe('Tessarine Code Review');
    const computed = await style(title, 'background-image', 'background-clip', '-webkit-text-fill-color', 'background-color');
    expect(computed).toEqual({
      // 0% and 100% are the default stops, left out of the computed value.
      'background-image': 'linear-gradient(135deg, rgb(21, 101, 192), rgb(13, 71, 161))',
      'background-clip': 'text',
      '-webkit-text-fill-color': 'rgba(0, 0, 0, 0)',
      'background-color': 'rgba(0, 0, 0, 0)',
    });

    // Painted: blue where the letters are, the light header wherever they are not.
    const { pixels } = await paintedPixels(title);
    const blue = pixels.filter(([r, g, b]) => b > 140 && r < 80 && g < 120).length;
    const light = pixels.filter(([r, g, b]) => r > 220 && g > 235 && b > 240).length;
    expect(blue).toBeGreaterThan(pixels.length * 0.05);
    expect(light).toBeGreaterThan(pixels.length * 0.4);
  });
});

describe('code blocks', () => {
  it('label every block "Code" 0.5rem from the top and 1rem from the right', async () => {
    const page = await showReview(STYLED_REVIEW);
    const blocks = page.locator('pre.code-block');
    expect(await blocks.count()).toBe(3);
    for (const block of await blocks.all()) {
      const label = await block.evaluate((element) => {
        const before = getComputedStyle(element, '::before');
        return {
          content: before.content,
          position: before.position,
          top: before.top,
          right: before.right,
          color: before.color,
          background: before.backgroundColor,
          fontFamily: before.fontFamily,
        };
      });
      expect(label).toEqual({
        content: '"Code"',
        position: 'absolute',
        top: '8px',
        right: '16px',
        color: 'rgb(156, 163, 175)',
        background: 'rgb(55, 65, 81)',
        // Inherited from the block itself (font list A).
        fontFamily: '"SF Mono", Monaco, Inconsolata, "Roboto Mono", "Source Code Pro", monospace',
      });
      expect((await style(block, 'position'))['position']).toBe('relative');
    }
  });
});

describe('severity headings', () => {
  const TINTS = [
    { marker: '🔴', background: 'rgba(239, 68, 68, 0.1)', bar: 'rgb(239, 68, 68)', text: 'rgb(252, 165, 165)' },
    { marker: '🟡', background: 'rgba(245, 158, 11, 0.1)', bar: 'rgb(245, 158, 11)', text: 'rgb(251, 191, 36)' },
    { marker: '🟢', background: 'rgba(16, 185, 129, 0.1)', bar: 'rgb(16, 185, 129)', text: 'rgb(52, 211, 153)' },
    { marker: '✅', background: 'rgba(139, 92, 246, 0.1)', bar: 'rgb(139, 92, 246)', text: 'rgb(167, 139, 250)' },
  ];

  it('tint each heading by its leading marker, keeping the classes of the row', async () => {
    const page = await showReview(STYLED_REVIEW);
    const card = page.locator('.review-item').first();
    for (const tint of TINTS) {
      const heading = card.locator('h4.review-heading.severity').filter({ hasText: tint.marker });
      expect(await heading.count()).toBe(1);
      expect(await style(heading, 'background-color', 'border-left', 'color', 'font-size', 'border-radius')).toEqual({
        'background-color': tint.background,
        'border-left': `4px solid ${tint.bar}`,
        color: tint.text,
        'font-size': '17.6px',
        'border-radius': '6px',
      });
    }
  });
});

describe('interactive states', () => {
  it('keeps a disabled run button at half opacity, unlifted and unshadowed under the pointer', async () => {
    // No provider available: the run button is shown, disabled.
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const page = session.page;
    const run = screen(page).runButton;
    expect(await run.isDisabled()).toBe(true);
    const group = screen(page).reviewGroup;
    await page.setViewportSize({ width: 1200, height: 800 });
    await run.scrollIntoViewIfNeeded();
    const runBox = await box(run);
    const offset = runBox.top - (await box(group)).top;
    await page.mouse.move(runBox.left + runBox.width / 2, runBox.top + runBox.height / 2);
    // The pointer is over it: the group around it lifts, the button does not.
    await expect
      .poll(() => style(group, 'transform'), { timeout: 10_000 })
      .toEqual({ transform: 'matrix(1, 0, 0, 1, 0, -2)' });
    await transitionsDone(page);
    expect(await style(run, 'opacity', 'transform', 'box-shadow', 'cursor')).toEqual({
      opacity: '0.5',
      transform: 'none',
      'box-shadow': 'none',
      cursor: 'not-allowed',
    });
    expect((await box(run)).top - (await box(group)).top).toBeCloseTo(offset, 0);

    // An enabled button does lift, and trades its coloured shadow for the dark one.
    const select = screen(page).selectRepository;
    expect((await style(select, 'box-shadow'))['box-shadow']).toBe('rgba(25, 118, 210, 0.3) 0px 4px 15px 0px');
    await select.scrollIntoViewIfNeeded();
    const selectBox = await box(select);
    await page.mouse.move(selectBox.left + selectBox.width / 2, selectBox.top + selectBox.height / 2);
    await expect.poll(() => style(select, 'transform', 'box-shadow'), { timeout: 10_000 }).toEqual({
      transform: 'matrix(1, 0, 0, 1, 0, -2)',
      'box-shadow': 'rgba(0, 0, 0, 0.3) 0px 8px 25px 0px',
    });
  });
});

describe('where two rules meet', () => {
  it('gives file bullets, bold lines and code elements the rules meant for them', async () => {
    const page = await showReview(STYLED_REVIEW);
    const card = page.locator('.review-item').first();
    const listA = '"SF Mono", Monaco, Inconsolata, "Roboto Mono", "Source Code Pro", monospace';
    const listB = 'source-code-pro, Menlo, Monaco, Consolas, "Courier New", monospace';
    const listC = '"Courier New", monospace';
    const cases: { element: Locator; expected: Record<string, string> }[] = [
      {
        // .file-bullet: box, border, padding, font; .review-bullet: colour, line height, margin.
        element: card.locator('li.review-bullet.file-bullet'),
        expected: {
          'background-color': 'rgb(13, 17, 23)',
          border: '1px solid rgb(48, 54, 61)',
          padding: '8px',
          'font-family': listC,
          'font-size': '14px',
          color: 'rgb(209, 213, 219)',
          'line-height': '21px',
          margin: '4px 0px 4px 16px',
          'list-style-type': 'none',
        },
      },
      {
        element: card.locator('li.review-bullet:not(.file-bullet)'),
        expected: { 'background-color': 'rgba(0, 0, 0, 0)', padding: '0px', color: 'rgb(209, 213, 219)', margin: '4px 0px 4px 16px' },
      },
      {
        element: card.locator('p.review-text.review-bold'),
        expected: { 'line-height': '25.6px', margin: '8px 0px', 'font-weight': '600', color: 'rgb(249, 250, 251)' },
      },
      { element: card.locator('pre.code-block').first(), expected: { 'font-family': listA, margin: '0px' } },
      { element: card.locator('pre.code-block code').first(), expected: { 'font-family': listB } },
      { element: page.locator('.file-reference code').first(), expected: { 'font-family': listB, color: 'rgb(96, 165, 250)' } },
      { element: card.locator('code.inline-code'), expected: { 'font-family': listC, color: 'rgb(251, 191, 36)' } },
      { element: card.locator('code.file-ref'), expected: { 'font-family': listC, color: 'rgb(88, 166, 255)' } },
      // The reset: a heading and a paragraph bring no spacing of their own.
      { element: page.locator('.review-header h2'), expected: { 'margin-top': '0px', 'margin-bottom': '12px' } },
      { element: page.locator('.placeholder-content p'), expected: { margin: '0px 0px 24px', padding: '0px' } },
    ];
    for (const { element, expected } of cases) {
      expect(await element.count()).toBeGreaterThan(0);
      expect(await style(element.first(), ...Object.keys(expected))).toEqual(expected);
    }
    // Both bullets draw the glyph in the margin, left of their box.
    for (const bullet of await card.locator('li.review-bullet').all()) {
      const glyph = await bullet.evaluate((element) => {
        const before = getComputedStyle(element, '::before');
        return { content: before.content, left: before.left, color: before.color };
      });
      expect(glyph).toEqual({ content: '"•"', left: '-16px', color: 'rgb(96, 165, 250)' });
    }
  });
});

// Playwright hides scrollbars in headless Chromium; these tests run in a
// browser of their own that shows them, as the real web view does. The page
// comes from the harness's server, and a stand-in bridge function answers the
// folder picker with the repository.
describe('with visible scrollbars', () => {
  let browser: Browser;
  beforeAll(async () => {
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      ignoreDefaultArgs: ['--hide-scrollbars'],
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
  });
  afterAll(async () => {
    await browser?.close();
  });

  async function showReviewWithScrollbars(review: unknown): Promise<Page> {
    scriptReview(review);
    const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
    const errors: string[] = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.addInitScript(
      ([name, path]) => {
        Object.defineProperty(window, name, {
          value: (request: { callback: number; module?: string; message?: { cmd?: string } }) => {
            if (request.module !== 'Dialog' || request.message?.cmd !== 'openDialog') return;
            setTimeout(() => (window as unknown as Record<string, (value: unknown) => void>)[`_${request.callback}`]!(path));
          },
        });
      },
      [BRIDGE_FUNCTION, REPO] as const,
    );
    await page.goto(`${context.harness.pageOrigin}/`);
    await screen(page).selectRepository.click();
    await screen(page).runButton.waitFor();
    await runReviewAt(page, 1200, 800);
    expect(errors).toEqual([]);
    return page;
  }

  it('caps the results panel at 75% of the viewport and scrolls the cards inside it, with an 8px dark scrollbar', async () => {
    const page = await showReviewWithScrollbars(LONG_REVIEW);
    try {
      const panel = page.locator('.review-results');
      await expect.poll(() => page.locator('.review-item').count()).toBe(10);
      expect((await box(panel)).height).toBe(600);
      const metrics = await panel.evaluate((element: HTMLElement) => {
        element.scrollTop = 1000;
        const computed = getComputedStyle(element);
        return {
          scrollHeight: element.scrollHeight,
          clientHeight: element.clientHeight,
          scrollTop: element.scrollTop,
          scrollbarWidth:
            element.offsetWidth - element.clientWidth - parseFloat(computed.borderLeftWidth) - parseFloat(computed.borderRightWidth),
        };
      });
      expect(metrics.scrollHeight).toBeGreaterThan(10 * 400);
      expect(metrics.scrollTop).toBe(1000);
      expect(metrics.scrollbarWidth).toBe(8);

      // As painted, down the middle of the bar: the #1a1a1a track, with the #4b5563 thumb somewhere along it.
      const { width, pixels } = await paintedPixels(panel);
      const bar = pixels.filter((_, index) => index % width === width - 5).map((rgb) => rgb.join(','));
      expect(bar).toContain('26,26,26');
      expect(bar).toContain('75,85,99');
    } finally {
      await page.close();
    }
  }, 120_000);

  it('saves a full-page screenshot at 1200×800 with results', async () => {
    const page = await showReviewWithScrollbars(STYLED_REVIEW);
    try {
      await page.mouse.move(0, 0);
      await transitionsDone(page);
      mkdirSync(ARTIFACTS, { recursive: true });
      // A dark card header.
      const header = await paintedPixels(page.locator('.source-header').first());
      expect(Math.max(...header.pixels[5 * header.width + Math.floor(header.width / 2)]!)).toBeLessThan(60);

      // The panel alone, at the top and further down, with its scrollbar; taken
      // first, as Chromium leaves scrollbars out of a full-page capture.
      const panel = page.locator('.review-results');
      await page.screenshot({ path: join(ARTIFACTS, 'results-panel-top-1200x800.png'), clip: await regionOf(panel) });
      await panel.evaluate((element) => element.scrollBy(0, 1300));
      await page.screenshot({ path: join(ARTIFACTS, 'results-panel-scrolled-1200x800.png'), clip: await regionOf(panel) });
      await panel.evaluate((element) => element.scrollTo(0, 0));

      const image = await page.screenshot({ path: join(ARTIFACTS, 'page-with-results-1200x800.png'), fullPage: true });
      expect(image.length).toBeGreaterThan(10_000);

      // The narrow layout, for comparison: the columns stacked.
      await page.setViewportSize({ width: 1024, height: 800 });
      await page.screenshot({ path: join(ARTIFACTS, 'results-panel-1024x800.png'), clip: await regionOf(panel) });
    } finally {
      await page.close();
    }
  }, 120_000);
});

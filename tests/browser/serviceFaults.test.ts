// The review service misbehaving on the wire: a closed port, answers that
// never come, one byte at a time, 200 MB, HTML, a wrong Content-Length, a
// redirect elsewhere, and bodies of the wrong shape. Whatever happens, the
// screen shows the failure it owns, never freezes, and the next action works.
import { createConnection } from 'node:net';
import { createServer, type Server } from 'node:http';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeReviewService, type FakeAnswer, type FakeReviewService } from '../fixtures/fake-review-service.mjs';
import { startHarness, type Harness, type PageSession } from './harness';
import {
  BRANCHES,
  optionsOf,
  REPO,
  type ReviewClientContext,
  screen,
  shownOption,
  THREE_PROVIDERS,
} from './reviewClientSetup';

// This file closes and reopens the service's port, so it keeps the service itself.
const PORT_WAIT_MS = 540_000;
let harness: Harness;
let service: FakeReviewService;
const sessions: PageSession[] = [];
const startService = async () => {
  service = await startFakeReviewService({ origins: [harness.pageOrigin], waitForPortMs: PORT_WAIT_MS });
};
beforeAll(async () => {
  harness = await startHarness();
  await startService();
}, PORT_WAIT_MS + 60_000);
beforeEach(() => service.reset());
afterEach(async () => {
  for (const session of sessions.splice(0)) await session.close();
});
afterAll(async () => {
  await service?.close();
  await harness?.close();
});

const context: ReviewClientContext = {
  get harness() {
    return harness;
  },
  get service() {
    return service;
  },
  async open(options) {
    const session = await harness.openPage(options);
    sessions.push(session);
    return session;
  },
  async stopService() {
    service.setDown(true);
  },
  async startService() {
    service.setDown(false);
  },
};

const HEALTH_FAILED = 'Backend not available. Please start the backend server.';
const INVALID_REPOSITORY = 'Invalid repository or repository not found';
const BRANCHES_FAILED = 'Failed to load branches';
const REVIEW_FAILED = 'Review failed. Please check your connection and try again.';
const NETWORK_ERROR_ALERT = '❌ Error applying suggestion: Network Error';
const APPLIED = { success: true, message: 'Applied to src/parse.rs' };
const REVIEW = {
  summary: 'One finding',
  suggestions: [{ severity: 'medium', category: 'style', file: 'src/parse.rs', line: 42, message: 'Rename `tmp`.' }],
};

/** What a working service answers on each path. */
const GOOD: Record<string, FakeAnswer> = {
  '/health': { body: { status: 'ok' } },
  '/providers': { body: THREE_PROVIDERS },
  '/validate-repo': { body: { path: REPO, current_branch: 'feature/login', is_dirty: false } },
  '/branches': { body: BRANCHES },
  '/review': { body: REVIEW },
  '/apply-suggestion': { body: APPLIED },
};

function answerWell(): void {
  for (const [path, answer] of Object.entries(GOOD)) service.respond(path, answer);
}

/**
 * A frozen page never answers a script call; a working one does at once.
 * The bound is far above any answer time, so only a freeze trips it.
 */
async function expectResponsive(page: Page): Promise<void> {
  const title = page.evaluate(() => document.title);
  const frozen = new Promise<string>((resolve) => setTimeout(() => resolve('no answer within 15 s'), 15_000));
  expect(await Promise.race([title, frozen])).toBe('Tessarine - AI Code Review');
}

/** The number of console lines that begin with `prefix`. */
const linesStarting = (session: PageSession, prefix: string) =>
  session.consoleLines.filter((line) => line.startsWith(prefix)).length;

/** Has the page received the whole answer of `path` (a completed resource timing entry)? */
const answered = (page: Page, path: string) =>
  page.evaluate((url) => performance.getEntriesByName(url).length, `http://127.0.0.1:3030${path}`);

/** The outcome the user sees for each request under one fault; null means it succeeded. */
interface Outcomes {
  health: string | null;
  providersArrive: boolean;
  validate: string | null;
  branches: string | null;
  review: string | null;
  apply: string;
}

const NO_RESPONSE: Outcomes = {
  health: HEALTH_FAILED,
  providersArrive: false,
  validate: INVALID_REPOSITORY,
  branches: BRANCHES_FAILED,
  review: REVIEW_FAILED,
  apply: NETWORK_ERROR_ALERT,
};
const TEXT_BODY: Outcomes = {
  health: null, // its body is not read
  providersArrive: false,
  validate: INVALID_REPOSITORY,
  branches: BRANCHES_FAILED,
  review: REVIEW_FAILED,
  apply: '❌ Failed to apply suggestion: ',
};

// Answers trickle in byte by byte: give them time.
const SLOW = { timeout: 30_000 };

/**
 * Every request meets the fault once, in the order a user meets them, each
 * followed by the same request answered well: the start-up checks in one page;
 * validation, branch listing, review and apply one after another in another.
 */
async function meetFaultEverywhere(fault: (path: string) => FakeAnswer, expected: Outcomes): Promise<void> {
  answerWell();
  service.respond('/health', fault('/health'));
  service.respond('/providers', fault('/providers'));
  const first = await context.open();
  const firstView = screen(first.page);
  if (expected.providersArrive) {
    await expect.poll(() => firstView.badge.textContent(), SLOW).toBe('🤖 2 AI Provider(s) Available');
  } else {
    await expect.poll(() => linesStarting(first, 'Failed to check providers:'), SLOW).toBe(1);
    expect(await firstView.badge.textContent()).toBe('❌ No AI Providers Found');
  }
  if (expected.health === null) {
    await expect.poll(() => answered(first.page, '/health'), SLOW).toBe(1);
    expect(await firstView.errorLine.count()).toBe(0);
  } else {
    await expect.poll(() => firstView.errorLine.textContent(), SLOW).toBe(expected.health);
  }
  await expectResponsive(first.page);

  answerWell();
  const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
  const { page } = session;
  const view = screen(page);
  await expect.poll(() => view.badge.textContent(), SLOW).toBe('🤖 2 AI Provider(s) Available');

  service.respondOnce('/validate-repo', fault('/validate-repo'));
  await view.selectRepository.click();
  if (expected.validate === null) {
    await view.runButton.waitFor(SLOW);
  } else {
    await expect.poll(() => view.errorLine.textContent(), SLOW).toBe(expected.validate);
    expect(await view.repoInfo.count()).toBe(0);
  }

  service.respondOnce('/branches', fault('/branches'));
  await view.selectRepository.click();
  if (expected.branches === null) {
    await view.runButton.waitFor(SLOW);
  } else {
    await expect.poll(() => view.errorLine.textContent(), SLOW).toBe(expected.branches);
    expect(await view.repoInfo.count()).toBe(1);
  }
  await view.selectRepository.click();
  await view.runButton.waitFor(SLOW);
  await expect.poll(() => view.runButton.isEnabled(), SLOW).toBe(true);

  service.respondOnce('/review', fault('/review'));
  await view.runButton.click();
  if (expected.review === null) {
    await view.results.waitFor(SLOW);
  } else {
    await expect.poll(() => view.errorLine.textContent(), SLOW).toBe(expected.review);
    expect(await view.results.count()).toBe(0);
    await expect.poll(() => view.runButton.isEnabled(), SLOW).toBe(true);
    await view.runButton.click();
    await view.results.waitFor(SLOW);
  }

  const apply = page.getByRole('button', { name: '🔧 Apply' });
  service.respondOnce('/apply-suggestion', fault('/apply-suggestion'));
  await apply.click();
  await expect.poll(() => session.alerts, SLOW).toEqual([expected.apply]);
  await apply.click();
  await expect.poll(() => session.alerts, SLOW).toEqual([expected.apply, `✅ ${APPLIED.message}`]);
  await expectResponsive(page);
  expect([...first.pageErrors, ...session.pageErrors]).toEqual([]);
}

/** The good answer of a path as raw HTTP, with the Content-Length off by `delta` bytes. */
function withContentLength(path: string, delta: number): FakeAnswer {
  const body = Buffer.from(JSON.stringify(GOOD[path]!.body), 'utf8');
  const head = [
    'HTTP/1.1 200 OK',
    `Access-Control-Allow-Origin: ${harness.pageOrigin}`,
    'Content-Type: application/json',
    `Content-Length: ${body.length + delta}`,
    '',
    '',
  ].join('\r\n');
  return { raw: head + body.toString('utf8') };
}

const HTML_PAGE =
  '<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body><h1>It works!</h1><p>{"not": "json"}</p></body></html>';

describe('review service faults', () => {
  it('HTML where JSON was expected reads as a body of the wrong shape', async () => {
    await meetFaultEverywhere(() => ({ text: HTML_PAGE, contentType: 'text/html; charset=utf-8' }), TEXT_BODY);
  });

  it('a Content-Length shorter than the body cuts the JSON into text', async () => {
    await meetFaultEverywhere((path) => withContentLength(path, -3), TEXT_BODY);
  });

  it('a Content-Length longer than the body, then the connection closed, is no response', async () => {
    await meetFaultEverywhere((path) => withContentLength(path, 100), NO_RESPONSE);
  });

  it('answers sent one byte at a time arrive whole', async () => {
    await meetFaultEverywhere((path) => ({ ...GOOD[path], trickle: 2 }), {
      health: null,
      providersArrive: true,
      validate: null,
      branches: null,
      review: null,
      apply: `✅ ${APPLIED.message}`,
    });
  });

  it('a redirect to another origin is no response, and what is there never reaches the screen', async () => {
    // Elsewhere answers everything well, but grants no cross-origin access.
    const reached: string[] = [];
    const elsewhere: Server = createServer((req, res) => {
      reached.push(`${req.method} ${req.url} from ${req.headers.origin ?? 'no origin'}`);
      const good = GOOD[new URL(req.url ?? '/', 'http://x').pathname];
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(good?.body ?? null));
    });
    await new Promise<void>((done) => elsewhere.listen(0, '127.0.0.1', done));
    const port = (elsewhere.address() as { port: number }).port;
    try {
      await meetFaultEverywhere(
        (path) => ({ status: 302, headers: { Location: `http://127.0.0.1:${port}${path}` }, body: null }),
        NO_RESPONSE,
      );
      // The browser did follow: simple requests and the preflights of JSON posts, with an opaque origin.
      expect(reached.length).toBeGreaterThan(0);
      expect(reached.every((line) => line.endsWith('from null'))).toBe(true);
    } finally {
      // Chromium may hold a connection it opened ahead and never used; such a
      // socket is not idle to Node, so close() alone waits until Chromium drops it.
      await new Promise<void>((done) => {
        elsewhere.close(() => done());
        elsewhere.closeAllConnections();
      });
    }
  });

  it('a 200 MB body is read, refused as text, and stays out of the console line', async () => {
    answerWell();
    // 200 MB of an HTML page that never ends; the service streams it.
    service.respond('/review', {
      stream: { head: '<html><body>', chunk: `<p>${'x'.repeat(65_529)}</p>`, count: 3200 },
      contentType: 'text/html',
    });
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await view.selectRepository.click();
    await view.runButton.waitFor();
    await expect.poll(() => view.runButton.isEnabled()).toBe(true);

    await view.runButton.click();
    await expect.poll(() => view.errorLine.textContent(), { timeout: 120_000 }).toBe(REVIEW_FAILED);
    const line = session.consoleLines.find((text) => text.startsWith('Review error:'))!;
    expect(line).toContain('Unexpected review result from the review service: "<html><body><p>xxx');
    expect(line.length).toBeLessThan(2_000);
    await expectResponsive(session.page);

    service.respond('/review', GOOD['/review']!);
    await view.runButton.click();
    await expect.poll(() => session.page.locator('.summary').textContent()).toBe(REVIEW.summary);
  }, 180_000);

  it('requests other than the review wait without limit; the screen stays usable meanwhile', async () => {
    answerWell();
    service.respond('/health', { hang: true });
    service.respond('/providers', { hang: true });
    const first = await context.open({ installClock: true, bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    await service.waitForRequests('/health', 1);
    await service.waitForRequests('/providers', 1);
    await first.page.clock.fastForward(3_600_000);
    const firstView = screen(first.page);
    // An hour later: no health message, no provider list, and so no way to run a review.
    expect(await firstView.errorLine.count()).toBe(0);
    expect(await firstView.badge.textContent()).toBe('❌ No AI Providers Found');
    expect(first.consoleLines).toEqual([]);
    await firstView.selectRepository.click();
    await firstView.runButton.waitFor();
    expect(await firstView.runButton.isDisabled()).toBe(true);
    expect(await optionsOf(firstView.providerSelect)).toEqual([
      { value: 'auto', text: '🤖 Auto (Use best available)', disabled: false },
    ]);

    answerWell();
    const session = await context.open({ installClock: true, bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const { page } = session;
    const view = screen(page);
    await expect.poll(() => view.badge.textContent()).toBe('🤖 2 AI Provider(s) Available');

    // Validation hangs: nothing shows, and picking again works.
    service.respondOnce('/validate-repo', { hang: true });
    await view.selectRepository.click();
    await service.waitForRequests('/validate-repo', 1);
    await page.clock.fastForward(3_600_000);
    expect(await view.repoInfo.count()).toBe(0);
    expect(await view.errorLine.count()).toBe(0);

    // The branch listing hangs: the info box shows, the branch controls never do.
    service.respondOnce('/branches', { hang: true });
    await view.selectRepository.click();
    await view.repoInfo.waitFor();
    await service.waitForRequests('/branches', 1);
    await page.clock.fastForward(3_600_000);
    expect(await view.reviewGroup.count()).toBe(0);
    expect(await view.errorLine.count()).toBe(0);

    await view.selectRepository.click();
    await view.runButton.waitFor();
    expect((await shownOption(view.targetSelect)).value).toBe('feature/login');
    await view.runButton.click();
    await view.results.waitFor();

    // An apply that hangs alerts nothing; the button stays enabled and the next apply answers.
    const apply = page.getByRole('button', { name: '🔧 Apply' });
    service.respondOnce('/apply-suggestion', { hang: true });
    await apply.click();
    await service.waitForRequests('/apply-suggestion', 1);
    await page.clock.fastForward(3_600_000);
    expect(session.alerts).toEqual([]);
    expect(await apply.isEnabled()).toBe(true);
    await apply.click();
    await expect.poll(() => session.alerts).toEqual([`✅ ${APPLIED.message}`]);
    await expectResponsive(page);
  });

  it('with the port closed every request fails as no response, and all works once it opens again', async () => {
    answerWell();
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const { page } = session;
    const view = screen(page);
    await view.selectRepository.click();
    await view.runButton.waitFor();
    await expect.poll(() => view.runButton.isEnabled()).toBe(true);
    await view.runButton.click();
    const apply = page.getByRole('button', { name: '🔧 Apply' });
    await apply.waitFor();

    await service.close();
    const refused = await new Promise<string>((resolve) => {
      const socket = createConnection(3030, '127.0.0.1');
      socket.on('connect', () => {
        socket.destroy();
        resolve('connected');
      });
      socket.on('error', (error: NodeJS.ErrnoException) => resolve(error.code ?? 'error'));
    });
    expect(refused).toBe('ECONNREFUSED');
    try {
      await apply.click();
      await expect.poll(() => session.alerts).toEqual([NETWORK_ERROR_ALERT]);
      await view.runButton.click();
      await expect.poll(() => view.errorLine.textContent()).toBe(REVIEW_FAILED);
      // Validation fails before any branch listing could be asked for.
      await view.selectRepository.click();
      await expect.poll(() => view.errorLine.textContent()).toBe(INVALID_REPOSITORY);
      expect(await view.repoInfo.count()).toBe(0);

      const fresh = await context.open();
      await expect.poll(() => screen(fresh.page).errorLine.textContent()).toBe(HEALTH_FAILED);
      await expect.poll(() => linesStarting(fresh, 'Failed to check providers:')).toBe(1);
      expect(await screen(fresh.page).badge.textContent()).toBe('❌ No AI Providers Found');
      await expectResponsive(page);
    } finally {
      await startService();
    }

    answerWell();
    await view.selectRepository.click();
    await view.repoInfo.waitFor();
    await view.runButton.click();
    await expect.poll(() => page.locator('.summary').textContent()).toBe(REVIEW.summary);
    expect(await view.errorLine.count()).toBe(0);
    // Reopening the port waits while another process holds it.
  }, PORT_WAIT_MS + 60_000);
});

describe('success bodies of the wrong shape', () => {
  it.each([
    ['a list', [THREE_PROVIDERS]],
    ['null', null],
  ])('a provider list that is %s is logged like a failure', async (_case, body) => {
    answerWell();
    service.respond('/providers', { body });
    const session = await context.open();
    await expect.poll(() => linesStarting(session, 'Failed to check providers:')).toBe(1);
    expect(await screen(session.page).badge.textContent()).toBe('❌ No AI Providers Found');
    expect(session.pageErrors).toEqual([]);
  });

  it('provider entries with odd fields: untyped ones dropped, names fall back to the type, a numeric default ignored', async () => {
    answerWell();
    service.respond('/providers', {
      body: {
        providers: [
          { provider_type: 5, name: 'Five', available: true },
          { provider_type: 'claude', name: null, available: 'yes' },
          { provider_type: 'gemini', name: 'Gemini', available: true },
        ],
        default_provider: 42,
      },
    });
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await expect.poll(() => view.badge.textContent()).toBe('🤖 1 AI Provider(s) Available');
    await view.selectRepository.click();
    await view.runButton.waitFor();
    expect(await optionsOf(view.providerSelect)).toEqual([
      { value: 'auto', text: '🤖 Auto (Use best available)', disabled: false },
      { value: 'claude', text: '🧠 claude (Not Available)', disabled: true },
      { value: 'gemini', text: '💎 Gemini ', disabled: false },
    ]);
    expect((await shownOption(view.providerSelect)).value).toBe('auto');
  });

  it('repository, branch, review and apply bodies of the wrong shape each show their own failure', async () => {
    answerWell();
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const { page } = session;
    const view = screen(page);
    await expect.poll(() => view.badge.textContent()).toBe('🤖 2 AI Provider(s) Available');

    // Each pick waits until its last request has reached the service, so a
    // one-time answer is taken by the pick it was meant for, and a case cannot
    // pass on the line the case before it left.
    const asked = (path: string) => service.requests(path).filter((request) => request.method !== 'OPTIONS').length;
    const pick = async (lastPath: string) => {
      const count = asked(lastPath);
      await view.selectRepository.click();
      await service.waitForRequests(lastPath, count + 1);
    };
    const notRecords = [null, [GOOD['/validate-repo']!.body], 42, true, 'ok'];
    for (const body of notRecords) {
      service.respondOnce('/validate-repo', { body });
      await pick('/validate-repo');
      await expect.poll(() => view.errorLine.textContent(), { message: JSON.stringify(body) }).toBe(INVALID_REPOSITORY);
      await pick('/branches'); // a good answer clears the line again
      await expect.poll(() => view.errorLine.count()).toBe(0);
    }
    for (const body of [null, 42, 'main', true]) {
      service.respondOnce('/branches', { body });
      await pick('/branches');
      await expect.poll(() => view.errorLine.textContent(), { message: JSON.stringify(body) }).toBe(BRANCHES_FAILED);
      await pick('/branches');
      await expect.poll(() => view.errorLine.count()).toBe(0);
    }

    const reviews: [unknown, FakeAnswer, string][] = [
      ['null', { body: null }, REVIEW_FAILED],
      ['a list', { body: [REVIEW] }, REVIEW_FAILED],
      ['a number', { body: 7 }, REVIEW_FAILED],
      ['500 whose error is an object', { status: 500, body: { error: { code: 1 } } }, 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
      ['400 whose error is a list', { status: 400, body: { error: ['bad'] } }, 'Invalid Request: Please check your repository and branch selection.'],
      ['404 whose error is a number', { status: 404, body: { error: 404 } }, REVIEW_FAILED],
    ];
    await view.selectRepository.click();
    await view.runButton.waitFor();
    await expect.poll(() => view.runButton.isEnabled()).toBe(true);
    for (const [name, answer, text] of reviews) {
      service.respondOnce('/review', answer);
      const posted = () => service.requests('/review').filter((request) => request.method === 'POST').length;
      const asked = posted();
      await view.runButton.click();
      // Several cases show the same text: wait for this case's request before reading the line.
      await expect.poll(posted).toBeGreaterThan(asked);
      await expect.poll(() => view.errorLine.textContent(), { message: String(name) }).toBe(text);
      await expect.poll(() => view.runButton.isEnabled()).toBe(true);
    }

    // A suggestion whose file and line have the wrong types has no location and no apply button.
    service.respondOnce('/review', {
      body: {
        summary: 'Odd fields',
        suggestions: [{ severity: 'high', category: ['x'], file: 42, line: '12', message: 'See line 12.' }, ...REVIEW.suggestions],
      },
    });
    await view.runButton.click();
    const cards = page.locator('.review-item');
    await expect.poll(() => cards.count()).toBe(2);
    expect(await cards.first().locator('.file-location, .apply-btn').count()).toBe(0);
    expect(await cards.first().locator('.severity-badge').textContent()).toBe('HIGH');

    const applies: [string, FakeAnswer, string][] = [
      ['null', { body: null }, '❌ Failed to apply suggestion: '],
      ['a list', { body: [APPLIED] }, '❌ Failed to apply suggestion: '],
      ['success as text', { body: { success: 'true', message: 'done' } }, '❌ Failed to apply suggestion: done'],
      ['a numeric message', { body: { success: true, message: 5 } }, '✅ '],
      ['500 whose message is a number', { status: 500, body: { message: 5 } }, '❌ Error applying suggestion: Request failed with status code 500'],
    ];
    const apply = page.getByRole('button', { name: '🔧 Apply' });
    for (const [index, [, answer]] of applies.entries()) {
      service.respondOnce('/apply-suggestion', answer);
      await apply.click();
      await expect.poll(() => session.alerts.length).toBe(index + 1);
    }
    expect(session.alerts).toEqual(applies.map(([, , text]) => text));
    expect(session.pageErrors).toEqual([]);
    await expectResponsive(page);
  });
});

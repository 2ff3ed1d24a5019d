import { describe, expect, it } from 'vitest';
import type { FakeAnswer } from '../fixtures/fake-review-service.mjs';
import { expectFailedRun, openWithRepository, REPO, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient();
const RESULT = { summary: 'Two findings', suggestions: [] };

function sentReviews(): string[] {
  return context.service
    .requests('/review')
    .filter((request) => request.method === 'POST')
    .map((request) => request.body);
}

describe('running a review', () => {
  it('sends only path and base_branch when nothing else is chosen, and names the default provider while running', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service, [{ name: 'main', is_current: false }]);
    context.service.respond('/review', { delay: 700, body: RESULT });
    const session = await openWithRepository(context);
    const view = screen(session.page);
    // The service's default fills the provider choice: pick auto again.
    await view.providerSelect.selectOption('auto');

    await view.runButton.click();
    await expect.poll(() => view.runButton.textContent()).toBe('🔄Analyzing with claude...');
    expect(await view.runButton.isDisabled()).toBe(true);
    expect(await view.runButton.locator('span').evaluate((span: HTMLElement) => span.style.marginRight)).toBe('8px');

    await view.results.waitFor({ state: 'attached' });
    expect(await view.runButton.textContent()).toBe('🚀Run Code Review');
    expect(await view.runButton.locator('span').evaluate((span: HTMLElement) => span.style.marginRight)).toBe('8px');
    expect(await view.runButton.isEnabled()).toBe(true);
    expect(sentReviews()).toEqual([JSON.stringify({ path: REPO, base_branch: 'main' })]);

    const request = context.service.requests('/review').find((entry) => entry.method === 'POST')!;
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.headers.accept).toBe('application/json, text/plain, */*');
    expect(request.origin).toBe(context.harness.pageOrigin);
    expect(session.pageErrors).toEqual([]);
  });

  it('sends every chosen field in order and names the chosen provider while running', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { delay: 700, body: RESULT });
    const session = await openWithRepository(context);
    const view = screen(session.page);
    await view.baseSelect.selectOption('release');
    await view.templateSelect.selectOption('terraform');
    await view.providerSelect.selectOption('gemini');

    await view.runButton.click();
    await expect.poll(() => view.runButton.textContent()).toBe('🔄Analyzing with gemini...');
    await view.results.waitFor({ state: 'attached' });
    expect(sentReviews()).toEqual([
      JSON.stringify({
        path: REPO,
        base_branch: 'release',
        target_branch: 'feature/login',
        project_type: 'terraform',
        ai_provider: 'gemini',
      }),
    ]);
  });

  it('clears the error line and the last result when a review starts', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respondOnce('/review', { body: RESULT });
    context.service.respondOnce('/review', { status: 500, body: {} });
    context.service.respondOnce('/review', { delay: 700, body: RESULT });
    const session = await openWithRepository(context);
    const view = screen(session.page);

    await view.runButton.click();
    await view.results.waitFor({ state: 'attached' });
    await view.runButton.click();
    await expect.poll(() => view.errorLine.count()).toBe(1);
    expect(await view.results.count()).toBe(0);

    await view.runButton.click();
    await expect.poll(() => view.runButton.isDisabled()).toBe(true);
    expect(await view.errorLine.count()).toBe(0);
    expect(await view.results.count()).toBe(0);
    await view.results.waitFor({ state: 'attached' });
  });

  const failures: [string, FakeAnswer, string][] = [
    ['500 without error', { status: 500, body: { detail: 'x' } }, 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['500 with error', { status: 500, body: { error: 'claude timed out' } }, 'AI Provider Error: claude timed out'],
    ['500 with a text body', { status: 500, text: 'Internal Server Error' }, 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['400 with error', { status: 400, body: { error: 'unknown branch' } }, 'Invalid Request: unknown branch'],
    ['400 with an empty error', { status: 400, body: { error: '' } }, 'Invalid Request: Please check your repository and branch selection.'],
    ['404 with error', { status: 404, body: { error: 'no such route' } }, 'no such route'],
    ['503 without error', { status: 503, body: {} }, 'Review failed. Please check your connection and try again.'],
    ['a dropped connection', { destroy: true }, 'Review failed. Please check your connection and try again.'],
  ];

  it.each(failures)('a review failing with %s shows its error line and a console line', async (_case, answer, text) => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', answer);
    const session = await openWithRepository(context);
    await expectFailedRun(session, text);
  });

  it('a service stopped before the review reads as a connection failure', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);
    await context.stopService();

    await view.runButton.click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Review failed. Please check your connection and try again.');
    expect(session.consoleLines.some((line) => line.startsWith('Review error:'))).toBe(true);
  });

  it('a review unanswered for 300000 ms times out', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { hang: true });
    const session = await context.open({ installClock: true, bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await view.selectRepository.click();
    await view.runButton.waitFor();

    await view.runButton.click();
    await context.service.waitForRequests('/review', 1);
    await session.page.clock.fastForward(299_000);
    await session.page.waitForTimeout(200);
    expect(await view.runButton.isDisabled()).toBe(true);
    expect(await view.errorLine.count()).toBe(0);

    await session.page.clock.fastForward(1_000);
    await expect
      .poll(() => view.errorLine.textContent())
      .toBe('Review timeout. Please try with a smaller diff or check your AI provider.');
    expect(await view.results.count()).toBe(0);
    expect(await view.runButton.isEnabled()).toBe(true);
    expect(session.consoleLines.find((line) => line.startsWith('Review error:'))).toContain('timeout of 300000ms exceeded');
  });
});

describe('against a service that lists no jobs', () => {
  const healthAnswers: [string, FakeAnswer][] = [
    ['no features', { body: { status: 'ok' } }],
    ['features that are not a list', { body: { status: 'ok', features: 'jobs history' } }],
    ['a failing health check', { status: 500, body: { features: ['jobs', 'history'] } }],
  ];

  it.each(healthAnswers)('with %s a review is one POST /review and nothing asks for /reviews', async (_case, health) => {
    context.service.respond('/health', health);
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { delay: 700, body: { ...RESULT, suggestions: [{ severity: 'low', category: 'c', message: 'm', is_new: true }] } });
    const session = await openWithRepository(context);
    const view = screen(session.page);

    await view.runButton.click();
    await expect.poll(() => view.runButton.textContent()).toBe('🔄Analyzing with claude...');
    expect(await session.page.locator('.review-progress').count()).toBe(0);
    await view.results.waitFor();
    // Without history the service's extra field is not read.
    expect(await session.page.locator('.new-badge').count()).toBe(0);
    const asked = context.service
      .requests()
      .filter((request) => request.method !== 'OPTIONS')
      .map((request) => `${request.method} ${request.path}`);
    // The two start-up checks run side by side: either may arrive first.
    expect(asked.slice(0, 2).sort()).toEqual(['GET /health', 'GET /providers']);
    expect(asked.slice(2)).toEqual(['POST /validate-repo', 'POST /branches', 'POST /review']);
  });
});

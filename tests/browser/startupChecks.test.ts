import { describe, expect, it } from 'vitest';
import {
  openWithRepository,
  optionsOf,
  scriptRepository,
  screen,
  setupReviewClient,
  shownOption,
  THREE_PROVIDERS,
} from './reviewClientSetup';

const context = setupReviewClient();
const HEALTH_MESSAGE = 'Backend not available. Please start the backend server.';

describe('start-up checks', () => {
  it('with the service down: health message, no providers, one console line, no retry', async () => {
    await context.stopService();
    const session = await context.open();
    const view = screen(session.page);

    await expect.poll(() => view.errorLine.textContent()).toBe(HEALTH_MESSAGE);
    expect(await view.badge.textContent()).toBe('❌ No AI Providers Found');
    expect(await view.badge.getAttribute('class')).toBe('status-error');
    await expect.poll(() => session.consoleLines.filter((line) => line.startsWith('Failed to check providers:')).length).toBe(1);
    expect(session.pageErrors).toEqual([]);

    // A service that starts later is not asked again by this page load.
    await context.startService();
    await session.page.waitForTimeout(500);
    expect(context.service.requests()).toEqual([]);
  });

  it('two of three providers available: badge counts them, no error line', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    const session = await context.open();
    const view = screen(session.page);

    await expect.poll(() => view.badge.textContent()).toBe('🤖 2 AI Provider(s) Available');
    expect(await view.badge.getAttribute('class')).toBe('status-ok');
    expect(await view.errorLine.count()).toBe(0);
  });

  it('health failing while the providers arrive shows both', async () => {
    context.service.respond('/health', { status: 503, body: { status: 'down' } });
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    const session = await context.open();
    const view = screen(session.page);

    await expect.poll(() => view.errorLine.textContent()).toBe(HEALTH_MESSAGE);
    await expect.poll(() => view.badge.textContent()).toBe('🤖 2 AI Provider(s) Available');
  });

  it('sends both checks as plain cross-origin GETs from the page origin', async () => {
    const session = await context.open();
    await context.service.waitForRequests('/health', 1);
    await context.service.waitForRequests('/providers', 1);
    await expect.poll(() => screen(session.page).badge.textContent()).toBe('❌ No AI Providers Found');

    for (const path of ['/health', '/providers']) {
      const [request, ...more] = context.service.requests(path);
      expect(more).toEqual([]);
      expect(request).toMatchObject({ method: 'GET', body: '', origin: context.harness.pageOrigin, refused: false });
      expect(request!.headers.accept).toBe('application/json, text/plain, */*');
      expect(request!.headers['content-type']).toBeUndefined();
      expect(request!.headers.cookie).toBeUndefined();
    }
  });

  it('a service that does not allow the page origin is as good as down', async () => {
    await context.startService(['kestrelwood://localhost']);
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    const session = await context.open();
    const view = screen(session.page);

    await expect.poll(() => view.errorLine.textContent()).toBe(HEALTH_MESSAGE);
    expect(await view.badge.textContent()).toBe('❌ No AI Providers Found');
    await expect.poll(() => context.service.requests().filter((request) => request.refused).length).toBe(2);
  });

  it('no provider available: badge says none, the default provider is still chosen', async () => {
    context.service.respond('/providers', {
      body: {
        providers: [
          { provider_type: 'claude', name: 'Claude', available: false },
          { provider_type: 'gemini', name: 'Gemini', available: false },
        ],
        default_provider: 'gemini',
      },
    });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    expect(await view.badge.textContent()).toBe('❌ No AI Providers Found');
    expect(await view.errorLine.count()).toBe(0);
    expect((await shownOption(view.providerSelect)).value).toBe('gemini');
    expect(await optionsOf(view.providerSelect)).toEqual([
      { value: 'auto', text: '🤖 Auto (Use best available)', disabled: false },
      { value: 'claude', text: '🧠 Claude (Not Available)', disabled: true },
      { value: 'gemini', text: '💎 Gemini (Not Available)', disabled: true },
    ]);
    expect(await view.providerStatus.textContent()).toBe('Available: None');
    expect(await view.runButton.isDisabled()).toBe(true);
  });

  it.each([
    ['absent', {}],
    ['null', { default_provider: null }],
    ['empty', { default_provider: '' }],
  ])('default provider %s leaves the provider choice on auto', async (_case, extra) => {
    context.service.respond('/providers', { body: { providers: THREE_PROVIDERS.providers, ...extra } });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    await expect.poll(() => view.providerStatus.textContent()).toBe('Available: Claude, Gemini');
    expect(await shownOption(view.providerSelect)).toEqual({ value: 'auto', text: '🤖 Auto (Use best available)' });
  });
});

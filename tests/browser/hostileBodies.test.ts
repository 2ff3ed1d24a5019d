// Success bodies that do not match their records leave a working screen.
import { describe, expect, it } from 'vitest';
import {
  BRANCHES,
  openWithRepository,
  optionsOf,
  scriptRepository,
  screen,
  setupReviewClient,
  THREE_PROVIDERS,
} from './reviewClientSetup';

const context = setupReviewClient();

describe('odd service bodies', () => {
  it('a provider list whose providers are not a list reads as no provider', async () => {
    context.service.respond('/providers', { body: { providers: { claude: true }, default_provider: 'claude' } });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    expect(await view.badge.textContent()).toBe('❌ No AI Providers Found');
    expect(await view.providerStatus.textContent()).toBe('Available: None');
    expect((await optionsOf(view.providerSelect)).map((option) => option.value)).toEqual(['auto']);
    expect(await view.runButton.isDisabled()).toBe(true);
    expect(session.pageErrors).toEqual([]);
  });

  it('a provider list that is text is logged like a failure', async () => {
    context.service.respond('/providers', { text: 'claude,gemini' });
    const session = await context.open();
    await expect.poll(() => session.consoleLines.filter((line) => line.startsWith('Failed to check providers:')).length).toBe(1);
    expect(await screen(session.page).badge.textContent()).toBe('❌ No AI Providers Found');
    expect(session.pageErrors).toEqual([]);
  });

  it('a branch list that is an object is a failed listing; odd entries are dropped', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service, { main: { is_current: true } });
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: '/repo' }) } });
    const view = screen(session.page);
    await view.selectRepository.click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to load branches');
    expect(await view.reviewGroup.count()).toBe(0);

    scriptRepository(context.service, ['main', null, { name: 7 }, ...BRANCHES]);
    await view.selectRepository.click();
    await expect.poll(async () => (await optionsOf(view.baseSelect)).map((o) => o.value)).toEqual(['main', 'feature/login', 'release']);
    expect(await view.errorLine.count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });

  it('a repository body with odd fields still shows the info box', async () => {
    context.service.respond('/validate-repo', { body: { path: ['x'], current_branch: null, is_dirty: 'yes' } });
    context.service.respond('/branches', { body: BRANCHES });
    const session = await openWithRepository(context, '/repo');
    const view = screen(session.page);
    expect(await view.repoInfo.locator('.info-item').allTextContents()).toEqual(['Path: /repo', 'Current Branch: ']);
    expect(await view.repoInfo.locator('.warning').count()).toBe(0);
  });

  it.each([
    ['a numeric summary', { summary: 42, suggestions: [] }],
    ['suggestions that are not a list', { summary: 'Done', suggestions: { first: 1 } }],
    ['suggestions that are not objects', { summary: 'Done', suggestions: [1, 'two', null, ['x']] }],
    ['suggestions without message or severity', { summary: 'Done', suggestions: [{ category: 'style' }, { severity: 9, message: 5 }] }],
  ])('a review result with %s shows the results and a usable screen', async (_case, body) => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { body });
    const session = await openWithRepository(context);
    const view = screen(session.page);

    await view.runButton.click();
    await view.results.waitFor({ state: 'attached' });
    expect(await view.errorLine.count()).toBe(0);
    await expect.poll(() => view.runButton.isEnabled()).toBe(true);
    expect(session.pageErrors).toEqual([]);

    // The screen still works: another review runs and draws.
    context.service.respond('/review', { body: { summary: 'Second', suggestions: [] } });
    await view.runButton.click();
    await expect.poll(() => session.page.locator('.summary').textContent()).toBe('Second');
  });

  it('a review answered with text shows the connection message', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    context.service.respond('/review', { text: 'accepted' });
    const session = await openWithRepository(context);
    const view = screen(session.page);
    await view.runButton.click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Review failed. Please check your connection and try again.');
    expect(await view.results.count()).toBe(0);
    expect(session.consoleLines.some((line) => line.startsWith('Review error:'))).toBe(true);
  });
});

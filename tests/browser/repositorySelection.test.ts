import { describe, expect, it } from 'vitest';
import {
  BRANCHES,
  openWithRepository,
  optionsOf,
  REPO,
  scriptRepository,
  screen,
  setupReviewClient,
  shownOption,
  THREE_PROVIDERS,
} from './reviewClientSetup';

const context = setupReviewClient();
const INVALID = 'Invalid repository or repository not found';

describe('choosing a repository', () => {
  it('asks the picker for one folder and shows the validated repository with its branches', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    context.service.respond('/validate-repo', { body: { path: `${REPO}/.`, current_branch: 'feature/login', is_dirty: true } });
    context.service.respond('/branches', { body: BRANCHES });
    const session = await openWithRepository(context);
    const view = screen(session.page);

    const pickerRequest = session.bridgeRequests.find((request) => request.module === 'Dialog');
    expect(pickerRequest?.message).toEqual({
      cmd: 'openDialog',
      options: { directory: true, multiple: false, title: 'Select Git Repository' },
    });

    // The box shows the path as the service returned it.
    expect(await view.repoInfo.locator('.info-item').allTextContents()).toEqual([
      `Path: ${REPO}/.`,
      'Current Branch: feature/login',
    ]);
    expect(await view.repoInfo.locator('.warning').textContent()).toBe('Repository has uncommitted changes');

    for (const path of ['/validate-repo', '/branches']) {
      const request = context.service.requests(path).find((entry) => entry.method === 'POST');
      expect(request?.body).toBe(JSON.stringify({ path: REPO }));
      expect(request?.headers['content-type']).toBe('application/json');
    }

    // Current branch preselected as the target; "main" exists and is the base.
    expect(await shownOption(view.targetSelect)).toEqual({ value: 'feature/login', text: 'feature/login (current)' });
    expect(await shownOption(view.baseSelect)).toEqual({ value: 'main', text: 'main' });
    expect((await optionsOf(view.targetSelect)).map((option) => option.text)).toEqual([
      'main ',
      'feature/login (current)',
      'release ',
    ]);
    expect(await optionsOf(view.templateSelect)).toEqual([
      { value: 'auto', text: '🔍 Auto-detect project type', disabled: false },
      { value: 'terraform', text: '\u{1F3D7}\u{FE0F} Terraform/Infrastructure', disabled: false },
      { value: 'ansible', text: '\u{2699}\u{FE0F} Ansible/Automation', disabled: false },
      { value: 'generic', text: '📝 Generic Code Review', disabled: false },
    ]);
    expect(await shownOption(view.providerSelect)).toEqual({ value: 'claude', text: '🧠 Claude ' });
    expect((await optionsOf(view.providerSelect)).map(({ text, disabled }) => [text, disabled])).toEqual([
      ['🤖 Auto (Use best available)', false],
      ['🧠 Claude ', false],
      ['💎 Gemini ', false],
      ['🤖 Codex (Not Available)', true],
    ]);
    expect(await view.providerStatus.textContent()).toBe('Available: Claude, Gemini');
    expect(await view.runButton.isEnabled()).toBe(true);
    expect(session.pageErrors).toEqual([]);
  });

  it('cancelling the picker changes nothing and keeps an earlier error line', async () => {
    context.service.respond('/health', { status: 500, body: {} });
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: null }) } });
    const view = screen(session.page);
    await expect.poll(() => view.errorLine.textContent()).toBe('Backend not available. Please start the backend server.');

    await view.selectRepository.click();
    await expect.poll(() => session.bridgeRequests.length).toBe(1);
    await session.page.waitForTimeout(300);
    expect(await view.errorLine.textContent()).toBe('Backend not available. Please start the backend server.');
    expect(await view.repoInfo.count()).toBe(0);
    expect(context.service.requests('/validate-repo')).toEqual([]);
  });

  it('a picker failure reads "Failed to select repository"', async () => {
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ error: 'no window' }) } });
    const view = screen(session.page);
    await view.selectRepository.click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to select repository');
  });

  it('a refused folder hides the info box and keeps the earlier branch controls', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    context.service.respond('/validate-repo', { status: 400, body: { error: 'not a git repository' } });
    session.answerBridge('Dialog.openDialog', () => ({ ok: '/tmp/not-a-repo' }));
    await view.selectRepository.click();

    await expect.poll(() => view.errorLine.textContent()).toBe(INVALID);
    expect(await view.repoInfo.count()).toBe(0);
    expect((await optionsOf(view.baseSelect)).map((option) => option.value)).toEqual(['main', 'feature/login', 'release']);
    expect((await shownOption(view.targetSelect)).value).toBe('feature/login');

    // The review goes to the refused folder, which `repoPath` still holds.
    context.service.respond('/review', { body: { summary: 'ok', suggestions: [] } });
    await view.runButton.click();
    await context.service.waitForRequests('/review', 1);
    const body = JSON.parse(context.service.requests('/review').find((r) => r.method === 'POST')!.body);
    expect(body.path).toBe('/tmp/not-a-repo');
  });

  it('any folder while the service is down is reported as invalid', async () => {
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await context.service.waitForRequests('/providers', 1);
    await session.page.waitForTimeout(200);
    await context.stopService();
    await view.selectRepository.click();
    await expect.poll(() => view.errorLine.textContent()).toBe(INVALID);
  });

  it('a branch failure keeps the info box; without an earlier list no branch controls show', async () => {
    context.service.respond('/validate-repo', { body: { path: REPO, current_branch: 'main', is_dirty: false } });
    context.service.respond('/branches', { status: 500, body: { error: 'git failed' } });
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await view.selectRepository.click();

    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to load branches');
    expect(await view.repoInfo.locator('.info-item').first().textContent()).toBe(`Path: ${REPO}`);
    expect(await view.repoInfo.locator('.warning').count()).toBe(0);
    expect(await view.reviewGroup.count()).toBe(0);
  });

  it('a branch failure after an earlier list keeps that list', async () => {
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    context.service.respond('/validate-repo', { body: { path: '/other', current_branch: 'dev', is_dirty: false } });
    context.service.respond('/branches', { status: 500, body: {} });
    session.answerBridge('Dialog.openDialog', () => ({ ok: '/other' }));
    await view.selectRepository.click();

    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to load branches');
    expect(await view.repoInfo.locator('.info-item').first().textContent()).toBe('Path: /other');
    expect((await optionsOf(view.baseSelect)).map((option) => option.value)).toEqual(['main', 'feature/login', 'release']);
  });

  it('an empty branch list shows no branch controls and no run button', async () => {
    scriptRepository(context.service, []);
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: REPO }) } });
    const view = screen(session.page);
    await view.selectRepository.click();

    await view.repoInfo.waitFor();
    await context.service.waitForRequests('/branches', 1);
    await session.page.waitForTimeout(200);
    expect(await view.reviewGroup.count()).toBe(0);
    expect(await view.runButton.count()).toBe(0);
    expect(await view.errorLine.count()).toBe(0);
  });

  it('without a current branch or a "main", the selectors show their first branch and the review sends the fields', async () => {
    context.service.respond('/providers', { body: THREE_PROVIDERS });
    scriptRepository(context.service, [
      { name: 'develop', is_current: false },
      { name: 'trunk', is_current: false },
    ]);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    expect(await shownOption(view.baseSelect)).toEqual({ value: 'develop', text: 'develop' });
    expect(await shownOption(view.targetSelect)).toEqual({ value: 'develop', text: 'develop ' });

    context.service.respond('/review', { body: { summary: 'ok', suggestions: [] } });
    await view.runButton.click();
    await context.service.waitForRequests('/review', 1);
    const sent = context.service.requests('/review').find((r) => r.method === 'POST')!.body;
    // "main" until the user picks a base; no target; the service's default provider.
    expect(sent).toBe(JSON.stringify({ path: REPO, base_branch: 'main', ai_provider: 'claude' }));
  });

  it('without a provider list the provider selector offers only auto and the run button stays disabled', async () => {
    context.service.respond('/providers', { status: 500, body: {} });
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);

    expect(await optionsOf(view.providerSelect)).toEqual([
      { value: 'auto', text: '🤖 Auto (Use best available)', disabled: false },
    ]);
    expect(await view.providerStatus.count()).toBe(0);
    expect(await view.runButton.isDisabled()).toBe(true);
  });

  it('a second repository replaces the branches and the target, the chosen base stays', async () => {
    scriptRepository(context.service);
    const session = await openWithRepository(context);
    const view = screen(session.page);
    await view.baseSelect.selectOption('release');

    scriptRepository(context.service, [
      { name: 'trunk', is_current: false },
      { name: 'topic', is_current: true },
    ], '/second');
    session.answerBridge('Dialog.openDialog', () => ({ ok: '/second' }));
    await view.selectRepository.click();

    await expect.poll(async () => (await optionsOf(view.targetSelect)).map((o) => o.value)).toEqual(['trunk', 'topic']);
    expect(await shownOption(view.targetSelect)).toEqual({ value: 'topic', text: 'topic (current)' });
    // "release" is not in the new list: the selector shows the first branch.
    expect((await shownOption(view.baseSelect)).value).toBe('trunk');
    expect(await view.repoInfo.locator('.info-item').first().textContent()).toBe('Path: /second');
  });

  it('of two overlapping validations the answer that arrives last decides', async () => {
    context.service.respondOnce('/validate-repo', { delay: 800, body: { path: '/slow', current_branch: 'a', is_dirty: false } });
    context.service.respondOnce('/validate-repo', { body: { path: '/fast', current_branch: 'b', is_dirty: false } });
    context.service.respondOnce('/branches', { body: [{ name: 'b', is_current: true }] });
    context.service.respondOnce('/branches', { body: [{ name: 'a', is_current: true }] });
    const paths = ['/slow', '/fast'];
    const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: paths.shift() }) } });
    const view = screen(session.page);

    await view.selectRepository.click();
    await context.service.waitForRequests('/validate-repo', 1);
    await view.selectRepository.click();

    await expect.poll(() => view.repoInfo.locator('.info-item').first().textContent()).toBe('Path: /fast');
    await expect.poll(() => view.repoInfo.locator('.info-item').first().textContent(), { timeout: 5000 }).toBe('Path: /slow');
    await expect.poll(async () => (await shownOption(view.targetSelect)).value).toBe('a');
  });
});

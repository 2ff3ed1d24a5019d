// The built page in Chromium against the real review service (not the
// stand-in), on a machine without AI tools or model servers: start-up checks, a real repository validated and its branches
// listed, a review of it drawn as cards, and a fix applied to the file.
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startReviewServiceProcess, type ReviewServiceProcess } from '../fixtures/review-service-process.mjs';
import { FEATURE_TERRAFORM, makeReviewRepository, OPEN_SSH_LINE } from '../fixtures/review-repository.mjs';
import { startHarness, type Harness, type PageSession } from './harness';
import { optionsOf, screen, shownOption } from './reviewClientSetup';

let harness: Harness;
let service: ReviewServiceProcess;
const sessions: PageSession[] = [];
const repositories: string[] = [];

beforeAll(async () => {
  harness = await startHarness();
  service = await startReviewServiceProcess({ origins: [harness.pageOrigin], waitForPortMs: 540_000 });
}, 600_000);
afterEach(async () => {
  for (const session of sessions.splice(0)) await session.close();
});
afterAll(async () => {
  await service?.stop();
  await harness?.close();
  for (const dir of repositories) rmSync(dir, { recursive: true, force: true });
});

async function openPicking(path: string): Promise<PageSession> {
  const session = await harness.openPage({ bridge: { 'Dialog.openDialog': () => ({ ok: path }) } });
  sessions.push(session);
  return session;
}

describe('the page against the real review service', () => {
  it('shows the offline reviewer as the one available provider', async () => {
    const session = await openPicking('/nowhere');
    const view = screen(session.page);
    await expect.poll(() => view.badge.textContent()).toBe('🤖 1 AI Provider(s) Available');
    expect(session.pageErrors).toEqual([]);
  });

  it('validates a repository, lists its branches, draws a review and applies its fix', async () => {
    const repo = makeReviewRepository();
    repositories.push(repo.dir);
    const session = await openPicking(repo.dir);
    const view = screen(session.page);

    await view.selectRepository.click();
    await view.runButton.waitFor();
    expect(await view.repoInfo.locator('.info-item').allTextContents()).toEqual([
      `Path: ${repo.dir}`,
      'Current Branch: feature',
    ]);
    expect((await optionsOf(view.targetSelect)).map((option) => option.text)).toEqual(['feature (current)', 'main ']);
    expect(await shownOption(view.baseSelect)).toEqual({ value: 'main', text: 'main' });
    expect((await optionsOf(view.providerSelect)).map((option) => [option.value, option.text, option.disabled])).toEqual([
      ['auto', '🤖 Auto (Use best available)', false],
      ['claude', '🧠 Claude Code (not installed) (Not Available)', true],
      ['gemini', '💎 Gemini CLI (not installed) (Not Available)', true],
      ['codex', '🤖 Codex CLI (not installed) (Not Available)', true],
      ['ollama', '🔧 Ollama (qwen2.5-coder:7b) (not running) (Not Available)', true],
      ['openai', '🔧 OpenAI-compatible (not configured) (Not Available)', true],
      ['anthropic', '🔧 Anthropic API (claude-sonnet-4-5) (no API key) (Not Available)', true],
      ['local', '🔧 Kestrelwood rules (offline) ', false],
    ]);
    expect(await view.providerStatus.textContent()).toBe('Available: Kestrelwood rules (offline)');

    await view.templateSelect.selectOption('terraform');
    await view.runButton.click();
    await view.results.waitFor();
    const summary = await session.page.locator('.summary').textContent();
    expect(summary).toContain('Reviewed 2 files (+12 −0 lines)');
    expect(summary).toContain('of feature since its merge base with main');
    expect(summary).toContain('Kestrelwood rules (offline)');

    const card = session.page.locator('.review-item').filter({ hasText: `main.tf:${OPEN_SSH_LINE}` });
    await expect.poll(() => card.count()).toBe(1);
    expect(await card.locator('.severity-badge').textContent()).toBe('HIGH');
    expect(await card.locator('.code-block').first().textContent()).toContain('10.0.0.0/8');

    await card.getByRole('button', { name: /Apply/ }).click();
    await expect.poll(() => session.alerts.length).toBe(1);
    expect(session.alerts[0]).toMatch(/^✅ /);
    const lines = FEATURE_TERRAFORM.split('\n');
    lines[OPEN_SSH_LINE - 1] = lines[OPEN_SSH_LINE - 1]!.replace('0.0.0.0/0', '10.0.0.0/8');
    expect(readFileSync(join(repo.dir, 'main.tf'), 'utf8')).toBe(lines.join('\n'));
    expect(session.pageErrors).toEqual([]);
  });

  it('reports a folder outside any repository on the error line', async () => {
    const session = await openPicking('/');
    const view = screen(session.page);
    await view.selectRepository.click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Invalid repository or repository not found');
  });
});

// The built page in Chromium against the real review service with history
// and jobs, with a stand-in Ollama on loopback that takes ten seconds per
// answer: the recent reviews after the service restarts and the "new" badge
// on the second review of the same branches (history); the step and the
// elapsed time while the model thinks, and Cancel ending the model call
// (jobs).
//
// With dismissals (offline rules): a finding dismissed with a reason is left
// out of the next review and shown greyed under "Show dismissed", never in
// `git status`, and Restore brings it back in the review after.
//
// The service says at start which features it has; the tests of a feature
// it lacks are skipped (its plain road is what realReviewService.test.ts covers).
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { startOllamaStandin, type OllamaStandin } from '../fixtures/ollama-standin.mjs';
import { startReviewServiceProcess, type ReviewServiceProcess } from '../fixtures/review-service-process.mjs';
import { OPEN_SSH_LINE, makeReviewRepository } from '../fixtures/review-repository.mjs';
import { startHarness, type Harness, type PageSession } from './harness';
import { screen } from './reviewClientSetup';

const MODEL_TIME_MS = 10_000;
const REVIEW_WAIT = { timeout: 60_000, interval: 200 };

/** The features a service started for the purpose lists in /health; it is stopped again. */
async function serviceFeatures(): Promise<unknown[]> {
  const probe = await startReviewServiceProcess({ waitForPortMs: 540_000 });
  try {
    const health: unknown = await fetch('http://127.0.0.1:3030/health').then((response) => response.json());
    const features = (health as { features?: unknown }).features;
    return Array.isArray(features) ? features : [];
  } finally {
    await probe.stop();
  }
}
const features = await serviceFeatures();
const serviceHasHistory = features.includes('history');
const serviceHasJobs = features.includes('jobs');
const serviceHasDismiss = features.includes('dismiss');

let stateHome: string;
let model: OllamaStandin;
let harness: Harness;
let service: ReviewServiceProcess;
let repo: ReturnType<typeof makeReviewRepository>;
const sessions: PageSession[] = [];

/** The service keeps its stored reviews in `stateHome`, across restarts. */
const startService = () =>
  startReviewServiceProcess({
    origins: [harness.pageOrigin],
    waitForPortMs: 540_000,
    settings: { ollama: { url: model.url } },
    env: { XDG_STATE_HOME: stateHome },
  });

/** A finding the stand-in model reports on a line the feature branch added. */
const finding = (file: string, line: number, title: string) => ({
  file,
  line,
  severity: 'medium',
  category: 'maintainability',
  title,
  explanation: `${title}: found by the stand-in model.`,
  recommendation: 'Look at these lines again.',
});
const VAGUE_TASK = finding('roles/web/tasks/main.yml', 6, 'The task name says little');
const SSH_PORT = finding('main.tf', 12, 'Port 22 is opened in this change');

/** Opens the page, chooses the repository and the stand-in model as the provider. */
async function openWithOllama(): Promise<PageSession> {
  const session = await harness.openPage({ bridge: { 'Dialog.openDialog': () => ({ ok: repo.dir }) } });
  sessions.push(session);
  const view = screen(session.page);
  await view.selectRepository.click();
  await view.runButton.waitFor();
  await expect.poll(() => view.providerSelect.locator('option[value="ollama"]').isDisabled(), REVIEW_WAIT).toBe(false);
  await view.providerSelect.selectOption('ollama');
  return session;
}

const seconds = (text: string | null) => {
  const [minutes, secs] = (text ?? '').split(':').map(Number);
  return minutes! * 60 + secs!;
};

describe.skipIf(!serviceHasHistory && !serviceHasJobs && !serviceHasDismiss)('the page against the real review service', () => {
  beforeAll(async () => {
    stateHome = mkdtempSync(join(tmpdir(), 'kw-review-state-'));
    repo = makeReviewRepository();
    model = await startOllamaStandin({ answerAfterMs: MODEL_TIME_MS });
    harness = await startHarness();
    service = await startService();
  }, 600_000);
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.close();
  });
  afterAll(async () => {
    await service?.stop();
    await harness?.close();
    await model?.close();
    rmSync(stateHome, { recursive: true, force: true });
    rmSync(repo.dir, { recursive: true, force: true });
  });

  it.skipIf(!serviceHasHistory)('lists a review after a restart and marks what the second review found new', async () => {
    model.answerWith({ summary: 'One thing to look at', findings: [VAGUE_TASK] });
    let session = await openWithOllama();
    let view = screen(session.page);
    await view.runButton.click();
    await view.results.waitFor(REVIEW_WAIT);
    expect(await session.page.locator('.review-item').filter({ hasText: VAGUE_TASK.title }).count()).toBe(1);
    const firstSummary = (await session.page.locator('.summary').textContent()) ?? '';
    let rows = session.page.locator('.recent-review');
    await expect.poll(() => rows.count(), REVIEW_WAIT).toBe(1);
    expect(await rows.first().textContent()).toContain('main → feature');

    await service.stop();
    service = await startService();
    model.answerWith({ summary: 'Two things to look at', findings: [VAGUE_TASK, SSH_PORT] });
    session = await openWithOllama();
    view = screen(session.page);
    rows = session.page.locator('.recent-review');
    await expect.poll(() => rows.count(), REVIEW_WAIT).toBe(1);

    await view.runButton.click();
    await view.results.waitFor(REVIEW_WAIT);
    const card = (title: string) => session.page.locator('.review-item').filter({ hasText: title });
    expect(await card(SSH_PORT.title).locator('.new-badge').allTextContents()).toEqual(['new']);
    expect(await card(VAGUE_TASK.title).locator('.new-badge').count()).toBe(0);
    await expect.poll(() => rows.count(), REVIEW_WAIT).toBe(2);

    await rows.nth(1).click();
    await expect.poll(() => session.page.locator('.summary').textContent(), REVIEW_WAIT).toBe(firstSummary);
    expect(await card(SSH_PORT.title).count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });

  it.skipIf(!serviceHasJobs)('shows the step and elapsed time while the model takes ten seconds; Cancel ends the model call', async () => {
    model.answerWith({ summary: 'One thing to look at', findings: [VAGUE_TASK] });
    const session = await openWithOllama();
    const view = screen(session.page);
    const stage = session.page.locator('.progress-stage');
    const elapsed = session.page.locator('.progress-elapsed');
    const calls = model.calls().length;
    const storedReviews = async () => {
      const listing = await fetch(`http://127.0.0.1:3030/reviews?repo_path=${encodeURIComponent(repo.dir)}`);
      return ((await listing.json()) as { reviews: unknown[] }).reviews.length;
    };
    const stored = serviceHasHistory ? await storedReviews() : 0;

    await view.runButton.click();
    await stage.waitFor();
    await expect.poll(() => model.calls().length, REVIEW_WAIT).toBe(calls + 1);
    await expect.poll(async () => seconds(await elapsed.textContent()), REVIEW_WAIT).toBeGreaterThanOrEqual(3);
    expect((await stage.textContent())?.trim()).not.toBe('');
    expect(await view.runButton.textContent()).toBe('🔄Analyzing with ollama...');

    await session.page.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => view.errorLine.textContent()).toBe('The review was cancelled.');
    await expect.poll(() => model.calls()[calls]!.abandoned, REVIEW_WAIT).toBe(true);
    expect(model.calls()[calls]!.answered).toBe(false);
    // Nothing of a cancelled review is kept.
    if (serviceHasHistory) expect(await storedReviews()).toBe(stored);
    expect(session.pageErrors).toEqual([]);
  });
  it.skipIf(!serviceHasDismiss)('a dismissed finding stays out of the next review, greyed under Show dismissed, until restored', async () => {
    const session = await harness.openPage({ bridge: { 'Dialog.openDialog': () => ({ ok: repo.dir }) } });
    sessions.push(session);
    const { page } = session;
    const view = screen(page);
    await view.selectRepository.click();
    await view.runButton.waitFor();
    await view.providerSelect.selectOption('local');
    const cards = page.locator('.review-content > .review-item');
    const sshCard = cards.filter({ hasText: `main.tf:${OPEN_SSH_LINE}` });
    // Each finished review is stored and listed: the list growing says it is done.
    const rows = page.locator('.recent-review');
    const listing = await fetch(`http://127.0.0.1:3030/reviews?repo_path=${encodeURIComponent(repo.dir)}`);
    let reviews = ((await listing.json()) as { reviews: unknown[] }).reviews.length;
    await expect.poll(() => rows.count(), REVIEW_WAIT).toBe(reviews);
    const review = async () => {
      await view.runButton.click();
      await expect.poll(() => rows.count(), REVIEW_WAIT).toBe(++reviews);
      await view.results.waitFor(REVIEW_WAIT);
    };
    const statusBefore = repo.git('status', '--porcelain');

    await review();
    expect(await sshCard.count()).toBe(1);
    await sshCard.getByRole('button', { name: 'Dismiss' }).click();
    await page.locator('form.dismiss-form').getByPlaceholder('Reason (optional)').fill('A lab network');
    await page.locator('form.dismiss-form').getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => page.locator('.notice-message').textContent(), REVIEW_WAIT).toMatch(/^Finding dismissed: /);
    expect(await sshCard.count()).toBe(0);

    await review();
    expect(await sshCard.count()).toBe(0);
    expect(await page.locator('.summary').textContent()).toContain('1 dismissed finding left out.');
    await page.locator('.dismissed-toggle').click();
    const greyed = page.locator('.dismissed-list > .review-item');
    expect(await greyed.locator('.file-location').allTextContents()).toEqual([`main.tf:${OPEN_SSH_LINE}`]);
    expect(await greyed.locator('.dismissed-reason').textContent()).toBe('Dismissed: A lab network');
    // The dismissal is kept in the git folder, never in the working tree.
    expect(repo.git('status', '--porcelain')).toBe(statusBefore);

    await greyed.getByRole('button', { name: 'Restore' }).click();
    await expect.poll(() => page.locator('.notice-message').textContent(), REVIEW_WAIT).toBe('Finding restored');
    await review();
    expect(await sshCard.count()).toBe(1);
    expect(await page.locator('.dismissed-toggle').count()).toBe(0);
    expect(session.pageErrors).toEqual([]);
  });
});

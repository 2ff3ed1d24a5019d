// The page against a service with review jobs and history: the run follows
// the job's events (stage, detail, elapsed time, Cancel), failures read as on
// the one-request road, the recent reviews of the repository reopen a stored
// result, and a suggestion new since the last review wears a "new" badge.
import { describe, expect, it } from 'vitest';
import type { JobStep } from '../fixtures/fake-review-service.mjs';
import { expectFailedRun, openWithRepository, REPO, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient({ jobs: true });

const RESULT = {
  summary: 'Two findings, one new since the last review',
  suggestions: [
    { severity: 'high', category: 'security', file: 'main.tf', line: 15, message: 'SSH is open to the world.', is_new: true },
    { severity: 'low', category: 'style', message: 'Looks good overall.', is_new: false },
  ],
};

const STORED = {
  reviews: [
    {
      id: 'r-2',
      started_at: '2026-12-16T18:05:00Z',
      base_branch: 'main',
      target_branch: 'feature/login',
      provider: 'ollama',
      summary: 'Stored one',
      counts: { high: 1, medium: 2, low: 0 },
    },
    { id: 'r-1', started_at: 'not a date', base_branch: 'main', target_branch: '', provider: 7, counts: null },
    { started_at: '2026-12-14T08:00:00Z', summary: 'no id: cannot be opened' },
  ],
};

/** The parts a job adds to the screen. */
function jobView(page: Parameters<typeof screen>[0]) {
  return {
    progress: page.locator('.review-progress'),
    stage: page.locator('.progress-stage'),
    detail: page.locator('.progress-detail'),
    elapsed: page.locator('.progress-elapsed'),
    cancel: page.getByRole('button', { name: 'Cancel' }),
    recent: page.locator('.recent-reviews'),
    rows: page.locator('.recent-review'),
  };
}

function scriptService(steps: JobStep[]): void {
  context.service.respond('/providers', { body: THREE_PROVIDERS });
  scriptRepository(context.service);
  context.service.scriptJob(steps);
}

const seconds = (text: string | null) => {
  const [minutes, secs] = (text ?? '').split(':').map(Number);
  return minutes! * 60 + secs!;
};

describe('a review run as a job', () => {
  it('shows the stage, detail and elapsed time as the job goes, then the results with a "new" badge', async () => {
    scriptService([
      { after: 200, event: 'progress', data: { stage: 'Loading the change', detail: '', done: 0, total: 0, elapsed_ms: 200 } },
      { after: 800, event: 'progress', data: { stage: 'Asking the model', detail: 'main.tf, vars.tf', done: 1, total: 2, elapsed_ms: 1000 } },
      { after: 2600, event: 'result', data: RESULT },
    ]);
    const session = await openWithRepository(context);
    const view = screen(session.page);
    const job = jobView(session.page);

    await view.runButton.click();
    await job.progress.waitFor();
    expect(await view.runButton.textContent()).toBe('🔄Analyzing with claude...');
    expect(await job.elapsed.textContent()).toMatch(/^0:0[01]$/);
    await expect.poll(() => job.stage.textContent()).toBe('Loading the change');
    await expect.poll(() => job.stage.textContent()).toBe('Asking the model (1 of 2)');
    expect(await job.detail.textContent()).toBe('main.tf, vars.tf');
    await expect.poll(async () => seconds(await job.elapsed.textContent())).toBeGreaterThanOrEqual(2);

    await view.results.waitFor();
    expect(await job.progress.count()).toBe(0);
    expect(await view.runButton.textContent()).toBe('🚀Run Code Review');
    const cards = session.page.locator('.review-item');
    expect(await cards.nth(0).locator('.header-left > *').allTextContents()).toEqual(['HIGH', 'security', 'new', 'main.tf:15']);
    expect(await cards.nth(1).locator('.new-badge').count()).toBe(0);

    const reviews = context.service.requests('/reviews').filter((request) => request.method === 'POST');
    expect(reviews.map((request) => request.body)).toEqual([
      JSON.stringify({ path: REPO, base_branch: 'main', target_branch: 'feature/login', ai_provider: 'claude' }),
    ]);
    expect(reviews[0]!.headers['content-type']).toBe('application/json');
    expect(context.service.requests('/reviews/job-1/events').map((request) => request.method)).toEqual(['GET']);
    expect(context.service.requests('/review')).toEqual([]);
    expect(session.pageErrors).toEqual([]);
  });

  it('Cancel sends DELETE for the job and ends the run with the error line', async () => {
    scriptService([{ after: 100, event: 'progress', data: { stage: 'Asking the model', detail: '', done: 0, total: 1 } }]);
    const session = await openWithRepository(context);
    const view = screen(session.page);
    const job = jobView(session.page);

    await view.runButton.click();
    await expect.poll(() => job.stage.textContent()).toBe('Asking the model (0 of 1)');
    await job.cancel.click();

    await expect.poll(() => view.errorLine.textContent()).toBe('The review was cancelled.');
    await context.service.waitForRequests('/reviews/job-1', 1);
    expect(context.service.requests('/reviews/job-1').filter((request) => request.method !== 'OPTIONS').map((r) => r.method)).toEqual([
      'DELETE',
    ]);
    expect(await job.progress.count()).toBe(0);
    expect(await view.results.count()).toBe(0);
    expect(await view.runButton.isEnabled()).toBe(true);
    expect(session.consoleLines.filter((line) => line.startsWith('Review error:'))).toEqual([]);
  });

  const failures: [string, JobStep[], string][] = [
    ['a failed event 500', [{ after: 300, event: 'failed', data: { status: 500, error: 'ollama did not answer' } }], 'AI Provider Error: ollama did not answer'],
    ['a failed event 500 without error', [{ after: 300, event: 'failed', data: { status: 500 } }], 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['a failed event 400', [{ event: 'failed', data: { status: 400, error: 'unknown branch' } }], 'Invalid Request: unknown branch'],
    ['a stream that breaks off', [{ after: 300, event: 'progress', data: { stage: 'x' } }, { after: 200, drop: true }], 'The connection to the review was lost before it finished. Please run the review again.'],
    ['a stream of comments and CRLF lines', [{ text: ': hello\r\n\r\nevent: failed\r\ndata: {"status": 500,\r\ndata:  "error": "split"}\r\n\r\n' }], 'AI Provider Error: split'],
  ];

  it.each(failures)('%s shows the usual failure row', async (_case, steps, text) => {
    scriptService(steps);
    await expectFailedRun(await openWithRepository(context), text);
  });

  it('a start refused with 400 reads as a refused review', async () => {
    scriptService([]);
    context.service.respond('POST /reviews', { status: 400, body: { error: 'not a review request' } });
    await expectFailedRun(await openWithRepository(context), 'Invalid Request: not a review request');
  });
});

describe('recent reviews', () => {
  it('lists the stored reviews of the chosen repository and reopens one in the results panel', async () => {
    scriptService([]);
    context.service.respond('GET /reviews', { body: STORED });
    context.service.respond('GET /reviews/r-2', { body: { ...RESULT, summary: 'Stored one', id: 'r-2', provider: 'ollama' } });
    const session = await openWithRepository(context);
    const job = jobView(session.page);
    const view = screen(session.page);

    await job.recent.waitFor();
    expect(await job.recent.locator('.recent-title').textContent()).toBe('Recent reviews');
    const rows = await job.rows.evaluateAll((found) => found.map((row) => [...row.children].map((part) => part.textContent)));
    // The start time shows in the browser's own time zone.
    expect(rows[0]![0]).toMatch(/^2026-12-1[67] \d\d:\d\d$/);
    expect(rows.map((row) => row.slice(1))).toEqual([
      ['main → feature/login', 'ollama', '1 high2 medium0 low'],
      ['main', '', '0 high0 medium0 low'],
    ]);
    expect(rows[1]![0]).toBe('not a date');
    const listing = context.service.requests('/reviews').find((request) => request.method === 'GET')!;
    expect(new URLSearchParams(listing.query).get('repo_path')).toBe(REPO);

    await job.rows.first().click();
    await view.results.waitFor();
    expect(await session.page.locator('.summary').textContent()).toBe('Stored one');
    expect(await session.page.locator('.new-badge').allTextContents()).toEqual(['new']);

    await job.rows.nth(1).click();
    await expect.poll(() => view.errorLine.textContent()).toBe('Failed to open the stored review');
    expect(session.pageErrors).toEqual([]);
  });

  it('is fetched again after a review, showing the review just stored', async () => {
    scriptService([{ after: 100, event: 'result', data: RESULT }]);
    context.service.respondOnce('GET /reviews', { body: { reviews: [] } });
    context.service.respond('GET /reviews', { body: STORED });
    const session = await openWithRepository(context);
    const job = jobView(session.page);
    await context.service.waitForRequests('/reviews', 1);
    expect(await job.recent.count()).toBe(0);

    await screen(session.page).runButton.click();
    await job.rows.first().waitFor();
    expect(await job.rows.count()).toBe(2);
  });
});

// A review run as a job in the real window, against the fake review service
// with jobs: the step and the elapsed time show under the running button and
// move on, and Cancel, pressed with a real click, stops the job on the
// service and ends the run with the error line.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { startFakeReviewService } from '../fixtures/fake-review-service.mjs';
import { makeReviewRepository } from '../fixtures/review-repository.mjs';
import {
  PROBE_BINARY,
  WINDOW_TITLE,
  startDisplay,
  startShell,
  waitForWindow,
} from './desktop.mjs';
import { answerForRepository } from './fake_service_answers.mjs';
import { OBSERVER, clickOn, latestScreen, pickRepository, screenWhere } from './screen_driver.mjs';

const PAGE_ORIGIN = 'kestrelwood://localhost';

let desktop;
let service;
before(async () => {
  desktop = await startDisplay();
  service = await startFakeReviewService({ origins: [PAGE_ORIGIN], waitForPortMs: 300_000, jobs: true });
});
after(async () => {
  desktop?.stop();
  await service?.close();
});

test('a job shows its step and elapsed time, and Cancel stops it', async () => {
  const repo = makeReviewRepository();
  answerForRepository(service, repo, { provider_type: 'ollama', name: 'Ollama' });
  service.respond('GET /reviews', {
    body: {
      reviews: [
        {
          id: 'r-1',
          started_at: '2026-12-16T18:05:00Z',
          base_branch: 'main',
          target_branch: 'feature',
          provider: 'ollama',
          summary: 'One finding',
          counts: { high: 1, medium: 0, low: 0 },
        },
      ],
    },
  });
  // The model call never ends by itself: only Cancel ends this job.
  service.scriptJob([
    { after: 300, event: 'progress', data: { stage: 'Asking the model', detail: 'main.tf', done: 1, total: 2 } },
  ]);

  const shell = startShell(desktop.env, PROBE_BINARY, [OBSERVER]);
  try {
    const windowId = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
    let screen = await screenWhere(shell, 'the provider', (s) => s.badge === '🤖 1 AI Provider(s) Available');

    await pickRepository(desktop.env, windowId, screen, repo.dir);

    screen = await screenWhere(shell, 'the recent reviews', (s) => s.runButton && s.recentReviews.length === 1);
    assert.match(screen.recentReviews[0], /main → feature/);

    await clickOn(desktop.env, windowId, shell, 'the run button', (s) => s.runButton);
    screen = await screenWhere(shell, 'the step', (s) => s.progress?.stage === 'Asking the model (1 of 2)');
    assert.equal(screen.progress.detail, 'main.tf');
    assert.equal(screen.runLabel, '🔄Analyzing with ollama...');
    assert.deepEqual(
      service.requests('/reviews').filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body)),
      [{ path: repo.dir, base_branch: 'main', target_branch: 'feature', ai_provider: 'ollama' }],
    );
    await screenWhere(shell, 'the elapsed time to move on', (s) => s.progress && s.progress.elapsed >= '0:02');

    await clickOn(desktop.env, windowId, shell, 'the Cancel button', (s) => s.progress.cancel);
    screen = await screenWhere(shell, 'the cancelled run', (s) => s.errorLine === 'The review was cancelled.');
    assert.equal(screen.progress, null);
    assert.equal(screen.runLabel, '🚀Run Code Review');
    await service.waitForRequests('/reviews/job-1', 1);
    const deleteRequest = service.requests('/reviews/job-1').find((r) => r.method === 'DELETE');
    assert.equal(deleteRequest.origin, PAGE_ORIGIN);
  } catch (failure) {
    failure.message += `\nlast screen: ${JSON.stringify(latestScreen(shell))}`;
    throw failure;
  } finally {
    shell.stop();
    rmSync(repo.dir, { recursive: true, force: true });
  }
});

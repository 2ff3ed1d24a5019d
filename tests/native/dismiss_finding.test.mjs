// Dismissing a finding in the real window, against the fake review service
// that dismisses findings: a real click on Dismiss opens the reason field,
// the reason is typed as real key presses, a click on the field's Dismiss
// sends it, and the card gives way to the notice in the error line's place.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startFakeReviewService } from '../fixtures/fake-review-service.mjs';
import { makeReviewRepository } from '../fixtures/review-repository.mjs';
import { PROBE_BINARY, WINDOW_TITLE, startDisplay, startShell, typeText, waitForWindow } from './desktop.mjs';
import { answerForRepository } from './fake_service_answers.mjs';
import { OBSERVER, clickOn, latestScreen, pickRepository, screenWhere } from './screen_driver.mjs';

const PAGE_ORIGIN = 'kestrelwood://localhost';
const ARTIFACTS = new URL('../../test-artifacts/', import.meta.url).pathname;
const FINGERPRINT = '5be1c0de9a7f3d24';
const REASON = 'Reviewed with the team';

let desktop;
let service;
before(async () => {
  desktop = await startDisplay();
  service = await startFakeReviewService({ origins: [PAGE_ORIGIN], waitForPortMs: 300_000, dismiss: true });
});
after(async () => {
  desktop?.stop();
  await service?.close();
});

test('Dismiss, a typed reason and the confirm button take the card away and show the notice', async () => {
  const repo = makeReviewRepository();
  answerForRepository(service, repo, { provider_type: 'claude', name: 'Claude' });
  service.respond('/review', {
    body: {
      summary: 'Two findings',
      suggestions: [
        {
          severity: 'high',
          category: 'security',
          file: 'main.tf',
          line: 15,
          message: '**SSH open to the world**\n\nPort 22 accepts any address.',
          fingerprint: FINGERPRINT,
        },
        { severity: 'low', category: 'style', file: 'main.tf', line: 2, message: 'Looks good overall.' },
      ],
    },
  });

  const shell = startShell(desktop.env, PROBE_BINARY, [OBSERVER]);
  try {
    const windowId = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
    let screen = await screenWhere(shell, 'the provider', (s) => s.badge === '🤖 1 AI Provider(s) Available');
    await pickRepository(desktop.env, windowId, screen, repo.dir);
    await screenWhere(shell, 'the run button', (s) => s.runButton);
    await clickOn(desktop.env, windowId, shell, 'the run button', (s) => s.runButton);

    screen = await screenWhere(shell, 'the cards', (s) => s.cards.length === 2);
    assert.deepEqual(
      screen.cards.map((card) => [card.location, card.apply !== null, card.dismiss !== null]),
      [
        ['main.tf:15', true, true],
        ['main.tf:2', true, false],
      ],
    );

    await clickOn(desktop.env, windowId, shell, 'the Dismiss button', (s) => s.cards[0].dismiss);
    await screenWhere(shell, 'the reason field, focused', (s) => s.cards[0].dismissForm?.focused);
    await typeText(desktop.env, windowId, REASON);
    await screenWhere(shell, 'the typed reason', (s) => s.cards[0].dismissForm?.value === REASON);
    // What the user sees, kept for a look: the card with its open reason field.
    mkdirSync(ARTIFACTS, { recursive: true });
    execFileSync('import', ['-window', windowId, join(ARTIFACTS, 'shell-dismiss-reason.png')], { env: desktop.env });
    await clickOn(desktop.env, windowId, shell, 'the confirm button', (s) => s.cards[0].dismissForm.confirm);

    screen = await screenWhere(shell, 'the notice', (s) => s.notice !== null);
    assert.equal(
      screen.notice,
      'Finding dismissed: SSH open to the world. Later reviews leave it out while its lines are unchanged.',
    );
    assert.equal(screen.errorLine, null);
    assert.deepEqual(
      screen.cards.map((card) => card.location),
      ['main.tf:2'],
    );
    assert.ok(screen.dismissedToggle, 'the "Show dismissed" toggle');
    const posts = service.requests('/dismiss').filter((r) => r.method === 'POST');
    assert.equal(posts.length, 1);
    assert.equal(posts[0].origin, PAGE_ORIGIN);
    assert.equal(posts[0].body, JSON.stringify({ repo_path: repo.dir, fingerprint: FINGERPRINT, reason: REASON }));
  } catch (failure) {
    failure.message += `\nlast screen: ${JSON.stringify(latestScreen(shell))}`;
    throw failure;
  } finally {
    shell.stop();
    rmSync(repo.dir, { recursive: true, force: true });
  }
});

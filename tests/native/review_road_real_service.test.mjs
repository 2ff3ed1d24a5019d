// The road of one review in the real window against the real review service:
// a repository whose feature branch opens SSH to the world in a Terraform
// file and upgrades a package to "latest"; the real picker, the review with
// the templates detected from the change (terraform and ansible), the
// findings' cards, Apply, the native alert, and the file on disk changed on
// exactly the fixed line. (Choosing an option in a selector's popup list
// does not take under Xvfb without a window manager, so the terraform
// template alone is chosen in the Chromium test instead.)
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  FEATURE_TASKS,
  FEATURE_TERRAFORM,
  OPEN_SSH_LINE,
  STATE_LATEST_LINE,
  makeReviewRepository,
} from '../fixtures/review-repository.mjs';
import { startReviewServiceProcess } from '../fixtures/review-service-process.mjs';
import {
  PROBE_BINARY,
  WINDOW_TITLE,
  sendKeys,
  startDisplay,
  startShell,
  waitForNoWindow,
  waitForWindow,
} from './desktop.mjs';
import { OBSERVER, alertTexts, clickOn, latestScreen, pickRepository, screenWhere } from './screen_driver.mjs';

let desktop;
let service;
// The service keeps its stored reviews here, across the restart below.
const stateHome = mkdtempSync(join(tmpdir(), 'kw-native-state-'));
const startService = () =>
  // The page's own origin is the one the service allows without options.
  startReviewServiceProcess({ waitForPortMs: 300_000, env: { XDG_STATE_HOME: stateHome } });
before(async () => {
  desktop = await startDisplay();
  service = await startService();
});
after(async () => {
  desktop?.stop();
  await service?.stop();
  rmSync(stateHome, { recursive: true, force: true });
});

test('review a real repository with the real service and apply the fix', async () => {
  const repo = makeReviewRepository();
  const shell = startShell(desktop.env, PROBE_BINARY, [OBSERVER]);
  try {
    const windowId = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
    let screen = await screenWhere(shell, 'the offline provider', (s) => s.badge === '🤖 1 AI Provider(s) Available');

    await pickRepository(desktop.env, windowId, screen, repo.dir);

    screen = await screenWhere(shell, 'the repository controls', (s) => s.selects.length === 4 && s.runButton);
    assert.deepEqual(screen.repoInfo, [`Path: ${repo.dir}`, 'Current Branch: feature']);
    assert.deepEqual(screen.selects[1].options, ['feature (current)', 'main ']);

    await clickOn(desktop.env, windowId, shell, 'the run button', (s) => s.runButton);
    screen = await screenWhere(shell, 'the cards', (s) => s.cards.length > 0 && s.runLabel?.includes('Run Code Review'));
    assert.match(screen.summary, /^Reviewed 2 files \(\+12 −0 lines\) of feature since its merge base with main/);
    assert.match(screen.summary, /terraform and ansible templates \(detected from the changed files\)/);
    assert.deepEqual(
      screen.cards.map((card) => [card.badge, card.location]),
      [
        ['HIGH', `main.tf:${OPEN_SSH_LINE}`],
        ['MEDIUM', `roles/web/tasks/main.yml:${STATE_LATEST_LINE}`],
      ],
    );
    const index = 0;

    await clickOn(desktop.env, windowId, shell, 'the apply button', (s) => s.cards[index].apply);
    await screenWhere(shell, 'the alert text', () => alertTexts(shell).length === 1);
    assert.match(alertTexts(shell)[0], /^✅ /);
    const alertWindow = await waitForWindow(desktop.env, 'Kestrelwood');
    await sendKeys(desktop.env, alertWindow, 'Return');
    await waitForNoWindow(desktop.env, 'Kestrelwood');

    const expected = FEATURE_TERRAFORM.split('\n');
    expected[OPEN_SSH_LINE - 1] = expected[OPEN_SSH_LINE - 1].replace('0.0.0.0/0', '10.0.0.0/8');
    assert.equal(readFileSync(join(repo.dir, 'main.tf'), 'utf8'), expected.join('\n'));
    assert.equal(readFileSync(join(repo.dir, 'roles/web/tasks/main.yml'), 'utf8'), FEATURE_TASKS);
    assert.equal(repo.git('status', '--porcelain'), 'M main.tf');

    // The service logged each request without its body; it offers review
    // jobs, so the page ran the review as one and followed its events.
    assert.match(service.log(), /POST \/reviews 202/);
    assert.match(service.log(), /GET \/reviews\/[0-9a-f]{32}\/events 200/);
    assert.match(service.log(), /POST \/apply-suggestion 200/);
    assert.doesNotMatch(service.log(), /0\.0\.0\.0|base_branch/);

    // After a restart the service still knows the first review: a second
    // review of the same branches lists both, and only the finding that is
    // new since the first (a key written meanwhile) carries the badge.
    await service.stop();
    service = await startService();
    writeFileSync(join(repo.dir, 'deploy.env'), `AWS_ACCESS_KEY_ID=${'AKIA' + 'Y3KQ7TESTV4LMN2X'}\n`);
    await screenWhere(shell, 'the run button ready', (s) => s.runButton && s.runLabel?.includes('Run Code Review'));
    await clickOn(desktop.env, windowId, shell, 'the run button again', (s) => s.runButton);
    screen = await screenWhere(shell, 'the second review', (s) => s.recentReviews.length === 2 && s.cards.some((card) => card.isNew));
    assert.deepEqual(
      screen.cards.map((card) => [card.location, card.isNew]),
      [
        ['deploy.env:1', true],
        [`roles/web/tasks/main.yml:${STATE_LATEST_LINE}`, false],
      ],
    );
    assert.match(screen.summary, /Since the last review of these branches: 1 new, 1 remaining, 1 gone\./);

    await sendKeys(desktop.env, windowId, 'ctrl+w');
    const { code } = await shell.exited;
    assert.equal(code, 0);
  } catch (failure) {
    failure.message += `\nlast screen: ${JSON.stringify(latestScreen(shell))}\nservice log:\n${service.log()}`;
    throw failure;
  } finally {
    shell.stop();
    rmSync(repo.dir, { recursive: true, force: true });
  }
});

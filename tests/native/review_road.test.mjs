// The road of one review in the real application under Xvfb: a real git
// repository, the real folder picker, real clicks, the fake review service,
// and the native alert. The page is read by an observer script that the
// probe driver runs in the loaded page; every action is a real key press or
// click sent with xdotool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { startFakeReviewService } from '../fixtures/fake-review-service.mjs';
import {
  PROBE_BINARY,
  WINDOW_TITLE,
  sendKeys,
  startDisplay,
  startShell,
  waitForNoWindow,
  waitForWindow,
  windowGeometry,
} from './desktop.mjs';
import {
  OBSERVER,
  alertTexts,
  clickOn,
  latestScreen,
  pickRepository,
  resizeWindow,
  screenWhere,
  scrollTo,
} from './screen_driver.mjs';

const PAGE_ORIGIN = 'kestrelwood://localhost';
const ARTIFACTS = new URL('../../test-artifacts/', import.meta.url).pathname;

/** A repository with "main" and the current branch "feature", and one uncommitted change. */
function makeRepository() {
  const dir = realpathSync(mkdtempSync(join(tmpdir(), 'kw-road-')));
  const git = (...args) =>
    execFileSync('git', args, {
      cwd: dir,
      env: { ...process.env, GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@e', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@e' },
    }).toString().trim();
  git('init', '-q', '-b', 'main');
  writeFileSync(join(dir, 'app.py'), 'def run():\n    return 1\n');
  git('add', '.');
  git('commit', '-q', '-m', 'first');
  git('checkout', '-q', '-b', 'feature');
  writeFileSync(join(dir, 'app.py'), 'def run():\n    value = 1\n    return value\n');
  git('commit', '-q', '-am', 'change');
  writeFileSync(join(dir, 'notes.txt'), 'not committed\n');
  return { dir, git };
}

/** The JSON body of the first POST the service received on `path`. */
function postedBody(path) {
  const post = service.requests(path).find((r) => r.method === 'POST');
  assert.ok(post, `a POST to ${path}`);
  assert.equal(post.origin, PAGE_ORIGIN);
  return JSON.parse(post.body);
}

let desktop;
let service;
before(async () => {
  desktop = await startDisplay();
  service = await startFakeReviewService({ origins: [PAGE_ORIGIN], waitForPortMs: 300_000 });
});
after(async () => {
  desktop?.stop();
  await service?.close();
});

test('choose a repository, run a review, apply a suggestion, close', async () => {
  const repo = makeRepository();
  const current = repo.git('rev-parse', '--abbrev-ref', 'HEAD');
  const branches = repo.git('branch', '--format=%(refname:short)').split('\n');
  const dirty = repo.git('status', '--porcelain') !== '';

  service.respond('/providers', {
    body: {
      providers: [
        { provider_type: 'claude', name: 'Claude', available: true },
        { provider_type: 'gemini', name: 'Gemini', available: false },
      ],
      default_provider: 'claude',
    },
  });
  service.respond('/validate-repo', { body: { path: repo.dir, current_branch: current, is_dirty: dirty } });
  service.respond('/branches', { body: branches.map((name) => ({ name, is_current: name === current })) });
  service.respond('/review', {
    body: {
      summary: 'Two findings in app.py.',
      suggestions: [
        {
          severity: 'high',
          category: 'correctness',
          file: 'app.py',
          line: 2,
          message: '## Value\nThe value in src/app.py:2 is never checked.\n```python\nvalue = 1\n```',
        },
        { severity: 'low', category: 'style', message: 'Looks good overall.' },
      ],
    },
  });
  service.respond('/apply-suggestion', { body: { success: true, message: 'Applied to app.py' } });

  const shell = startShell(desktop.env, PROBE_BINARY, [OBSERVER]);
  try {
    const windowId = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
    let screen = await screenWhere(shell, 'the header and badge', (s) => s.badge === '🤖 1 AI Provider(s) Available');
    assert.equal(screen.heading, 'Tessarine Code Review');
    assert.equal(screen.errorLine, null);

    // The real folder picker, driven from outside.
    await pickRepository(desktop.env, windowId, screen, repo.dir);

    await service.waitForRequests('/branches', 1);
    assert.deepEqual(postedBody('/validate-repo'), { path: repo.dir });
    assert.deepEqual(postedBody('/branches'), { path: repo.dir });

    screen = await screenWhere(shell, 'the repository controls', (s) => s.selects.length === 4 && s.runButton);
    assert.deepEqual(screen.repoInfo, [
      `Path: ${repo.dir}`,
      `Current Branch: ${current}`,
      'Repository has uncommitted changes',
    ]);
    const [base, target, template, provider] = screen.selects;
    assert.equal(base.value, 'main');
    assert.equal(target.value, 'feature');
    assert.deepEqual(
      target.options.map((o) => o.trim()),
      branches.map((name) => (name === current ? `${name} (current)` : name)),
    );
    assert.equal(template.options[0], '🔍 Auto-detect project type');
    assert.equal(provider.value, 'claude');

    // Run the review with a real click.
    await clickOn(desktop.env, windowId, shell, 'the run button', (s) => s.runButton);
    await service.waitForRequests('/review', 1);
    assert.deepEqual(postedBody('/review'), {
      path: repo.dir,
      base_branch: 'main',
      target_branch: 'feature',
      ai_provider: 'claude',
    });
    screen = await screenWhere(shell, 'the cards', (s) => s.cards.length === 2);
    assert.equal(screen.summary, 'Two findings in app.py.');
    assert.deepEqual(
      screen.cards.map((c) => [c.badge, c.location, c.apply !== null]),
      [
        ['HIGH', 'app.py:2', true],
        ['LOW', null, false],
      ],
    );

    // What the user sees, kept for a look: the page with its cards at 1200x800.
    mkdirSync(ARTIFACTS, { recursive: true });
    screen = await scrollTo(desktop.env, windowId, shell, 'the first card', (s) => s.cards[0].reviewColumn);
    execFileSync('import', ['-window', windowId, join(ARTIFACTS, 'shell-review-1200x800.png')], { env: desktop.env });
    const [first] = screen.cards;
    assert.ok(first.reviewColumn.x >= first.sourceColumn.x + first.sourceColumn.width - 1, 'columns side by side');

    // Apply the first suggestion: the outcome shows in a native alert.
    await clickOn(desktop.env, windowId, shell, 'the apply button', (s) => s.cards[0].apply);
    await service.waitForRequests('/apply-suggestion', 1);
    assert.deepEqual(postedBody('/apply-suggestion'), {
      repo_path: repo.dir,
      file_path: 'app.py',
      line_number: 2,
      suggestion: '## Value\nThe value in src/app.py:2 is never checked.\n```python\nvalue = 1\n```',
      original_line: null,
    });
    await screenWhere(shell, 'the alert text', () => alertTexts(shell).length === 1);
    assert.deepEqual(alertTexts(shell), ['✅ Applied to app.py']);
    const alertWindow = await waitForWindow(desktop.env, 'Kestrelwood');
    await sendKeys(desktop.env, alertWindow, 'Return');
    await waitForNoWindow(desktop.env, 'Kestrelwood');

    // A narrow window stacks each card's columns, the text below the source.
    const wide = await windowGeometry(desktop.env, windowId);
    screen = await resizeWindow(desktop.env, windowId, shell, 'the narrow layout', 1000, wide.height,
      (s) => s.viewport[0] <= 1024 && s.cards.length === 2);
    const narrow = screen.cards[0];
    assert.ok(Math.abs(narrow.reviewColumn.x - narrow.sourceColumn.x) < 1, 'columns share their left edge');
    assert.ok(narrow.reviewColumn.y >= narrow.sourceColumn.y + narrow.sourceColumn.height - 1, 'text below source');
    execFileSync('import', ['-window', windowId, join(ARTIFACTS, 'shell-review-narrow.png')], { env: desktop.env });

    // Ctrl+W closes the window and ends the process normally.
    await sendKeys(desktop.env, windowId, 'ctrl+w');
    const { code } = await shell.exited;
    assert.equal(code, 0);
  } catch (failure) {
    failure.message += `\nlast screen: ${JSON.stringify(latestScreen(shell))}`;
    throw failure;
  } finally {
    shell.stop();
  }
});

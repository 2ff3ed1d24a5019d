// The real claude, gemini and codex (pinned in package.json, installed by
// scripts/test-real-tools into build/real-tools, never on the user's PATH)
// driven by the review service's own code, each pointed only at a stand-in
// model server on loopback, with every proxy variable pointing at a proxy
// that records and refuses. For each tool:
//   - in each sign-in set-up, the probe says available exactly when the tool runs;
//   - `kestrelwood-review check` answers with the finding the model gave;
//   - nothing of the prompt (a unique marker in the change) is left on disk
//     in the fake home, the service's temporary folder or the scratch home;
//   - a refused key (the model server answers 401) fails within ten seconds;
//   - the proxy saw no connection attempt to any host.
// Run with: scripts/test-real-tools (it prints the figures).
import { execFileSync, spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startRefusingProxy } from './refusing-proxy.mjs';
import { startModelServer } from './stand-in-model-server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const build = process.env.KESTRELWOOD_BUILD || path.join(root, 'build');
const toolBin = process.env.KESTRELWOOD_REAL_TOOLS_BIN || path.join(build, 'real-tools/node_modules/.bin');
const driver = path.join(build, 'tests/real-tools/kestrelwood-tool-driver');
const service = path.join(build, 'service/kestrelwood-review');

const marker = `KWMARK${Date.now().toString(36)}${Math.random().toString(36).slice(2, 10)}`;
const modelAnswer = JSON.stringify({
  summary: 'One debug switch left on.',
  findings: [
    {
      file: 'app.py',
      start_line: 2,
      end_line: 2,
      severity: 'medium',
      category: 'security',
      title: 'Debug mode left on',
      explanation: 'Debug mode shows stack traces to anyone.',
      existing_lines: ['DEBUG = True'],
      improved_lines: ['DEBUG = False'],
    },
  ],
});
const change = `### File: app.py\n@@ -0,0 +1,3 @@\n1 + label = "${marker}"\n2 + DEBUG = True\n3 + print(label)\n`;

function figure(text) {
  process.stdout.write(`# figure: ${text}\n`);
}

/** Every file under `folder` whose bytes hold `needle`. */
function filesHolding(folder, needle) {
  const found = [];
  const walk = (dir) => {
    let entries = [];
    try {
      entries = fs.readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) {
        try {
          if (fs.readFileSync(full).includes(needle)) found.push(full);
        } catch {
          // unreadable: not ours to judge
        }
      }
    }
  };
  walk(folder);
  return found;
}

/** A fake user: home, state, configuration and the service's own TMPDIR, all in one temporary folder. */
function fakeUser(name) {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), `kestrelwood-real-${name}-`));
  const user = { top, home: path.join(top, 'home'), tmp: path.join(top, 'tmp'), state: path.join(top, 'state'), config: path.join(top, 'config') };
  for (const folder of [user.home, user.tmp, user.state, user.config]) fs.mkdirSync(folder, { recursive: true });
  return user;
}

function write(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}

/** The environment the service runs with: nothing of this machine's user but PATH's system folders. */
function serviceEnvironment(user, proxy, extra) {
  const proxyUrl = proxy.url;
  return {
    PATH: `${toolBin}:/usr/local/bin:/usr/bin:/bin`,
    HOME: user.home,
    TMPDIR: user.tmp,
    XDG_STATE_HOME: user.state,
    XDG_CONFIG_HOME: user.config,
    LANG: 'C.UTF-8',
    HTTP_PROXY: proxyUrl,
    HTTPS_PROXY: proxyUrl,
    ALL_PROXY: proxyUrl,
    http_proxy: proxyUrl,
    https_proxy: proxyUrl,
    all_proxy: proxyUrl,
    NO_PROXY: '127.0.0.1,localhost',
    no_proxy: '127.0.0.1,localhost',
    ...extra,
  };
}

/**
 * Runs a program to its end without blocking this process: the stand-in
 * model server and the proxy answer from this same event loop.
 */
function run(program, args, { input = '', env }) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (c) => (stdout += c));
    child.stderr.on('data', (c) => (stderr += c));
    child.on('error', reject);
    child.on('close', (status) => resolve({ status, stdout, stderr }));
    child.stdin.end(input);
  });
}

/** Probe, then one call, through the service's provider code. */
async function drive(tool, env) {
  const result = await run(driver, [tool], { input: change, env });
  assert.equal(result.status, 0, `driver failed: ${result.stderr}`);
  return JSON.parse(result.stdout);
}

/** A repository whose branch `feature` adds app.py to `main`. */
function reviewRepository(user) {
  const repo = path.join(user.top, 'repo');
  fs.mkdirSync(repo);
  const git = (...args) =>
    execFileSync('git', args, {
      cwd: repo,
      env: { PATH: '/usr/bin:/bin', HOME: user.home, GIT_AUTHOR_NAME: 't', GIT_AUTHOR_EMAIL: 't@example.com', GIT_COMMITTER_NAME: 't', GIT_COMMITTER_EMAIL: 't@example.com' },
    });
  git('init', '-q', '-b', 'main');
  fs.writeFileSync(path.join(repo, 'README.md'), 'A small app.\n');
  git('add', '.');
  git('commit', '-q', '-m', 'start');
  git('checkout', '-q', '-b', 'feature');
  fs.writeFileSync(path.join(repo, 'app.py'), `label = "${marker}"\nDEBUG = True\nprint(label)\n`);
  git('add', '.');
  git('commit', '-q', '-m', 'app');
  return repo;
}

// Each tool: how to point it at the model server, and its sign-in set-ups
// (files written into the fake home, variables, whether it runs).
const tools = {
  claude: {
    signedIn: (model) => ({ files: {}, env: { ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'sk-ant-test-key' } }),
    setups: (model) => [
      { name: 'an API key', files: {}, env: { ANTHROPIC_BASE_URL: model.url, ANTHROPIC_API_KEY: 'sk-ant-test-key' }, runs: true },
      { name: 'no sign-in', files: {}, env: { ANTHROPIC_BASE_URL: model.url }, runs: false },
    ],
  },
  gemini: {
    signedIn: (model) => ({
      files: { '.gemini/settings.json': '{"security": {"auth": {"selectedType": "gemini-api-key"}}}' },
      env: { GOOGLE_GEMINI_BASE_URL: model.url, GEMINI_API_KEY: 'gemini-test-key' },
    }),
    setups: (model) => [
      { name: 'API-key method and key', files: { '.gemini/settings.json': '{"security": {"auth": {"selectedType": "gemini-api-key"}}}' }, env: { GOOGLE_GEMINI_BASE_URL: model.url, GEMINI_API_KEY: 'k' }, runs: true },
      { name: 'API-key method without key', files: { '.gemini/settings.json': '{"security": {"auth": {"selectedType": "gemini-api-key"}}}' }, env: { GOOGLE_GEMINI_BASE_URL: model.url }, runs: false },
      { name: 'base URL only', files: {}, env: { GOOGLE_GEMINI_BASE_URL: model.url }, runs: false },
      { name: 'base URL and key, no settings', files: {}, env: { GOOGLE_GEMINI_BASE_URL: model.url, GEMINI_API_KEY: 'k' }, runs: true },
    ],
  },
  codex: {
    signedIn: (model) => ({ files: { '.codex/config.toml': `openai_base_url = "${model.url}/v1"\n` }, env: {} }),
    setups: (model) => [
      { name: 'a base URL of its own', files: { '.codex/config.toml': `openai_base_url = "${model.url}/v1"\n` }, env: {}, runs: true },
      { name: 'no sign-in', files: {}, env: {}, runs: false },
    ],
  },
};

for (const [tool, behaviour] of Object.entries(tools)) {
  describe(tool, () => {
    let model, refusing, proxy;
    const users = [];
    const newUser = (name, files) => {
      const user = fakeUser(`${tool}-${name}`);
      for (const [file, text] of Object.entries(files)) write(path.join(user.home, file), text);
      users.push(user);
      return user;
    };

    before(async () => {
      assert.ok(fs.existsSync(path.join(toolBin, tool)), `${tool} is not installed in ${toolBin}: run scripts/test-real-tools`);
      model = await startModelServer({ answer: modelAnswer });
      refusing = await startModelServer({ answer: modelAnswer, refuse: true });
      proxy = await startRefusingProxy();
    });

    after(async () => {
      await Promise.all([model?.close(), refusing?.close(), proxy?.close()]);
      for (const user of users) fs.rmSync(user.top, { recursive: true, force: true });
    });

    test('the probe says available exactly when the tool runs', async () => {
      for (const setup of behaviour.setups(model)) {
        const user = newUser('probe', setup.files);
        const report = await drive(tool, serviceEnvironment(user, proxy, setup.env));
        figure(`${tool} ${setup.name}: probe ${report.available ? 'available' : `not available (${report.reason})`}, run ${report.answer ? 'answered' : `failed: ${report.error}`} in ${report.elapsed_ms} ms`);
        assert.equal(report.available, setup.runs, `${setup.name}: probe`);
        assert.equal(Boolean(report.answer), setup.runs, `${setup.name}: ${report.error}`);
        if (setup.runs) {
          assert.equal(report.answer, modelAnswer);
          assert.ok(report.activities.some((a) => a.startsWith('Writing the answer')), `${setup.name}: ${report.activities}`);
        }
      }
    });

    test('a review answers with the model\'s finding and leaves nothing of the prompt on disk', async () => {
      const signIn = behaviour.signedIn(model);
      const user = newUser('review', signIn.files);
      const repo = reviewRepository(user);
      const homeBefore = new Set(filesHolding(user.home, ''));
      const started = Date.now();
      const check = await run(service, ['check', '--repo', repo, '--base', 'main', '--target', 'feature', '--provider', tool, '--format', 'json'], {
        env: serviceEnvironment(user, proxy, signIn.env),
      });
      figure(`${tool} review through kestrelwood-review check: ${Date.now() - started} ms, exit ${check.status}`);
      assert.ok(check.status === 0 || check.status === 1, `check failed: ${check.stderr}`);
      const report = JSON.parse(check.stdout);
      assert.equal(report.provider, tool);
      const finding = report.findings.find((f) => f.title === 'Debug mode left on');
      assert.ok(finding, JSON.stringify(report.findings));
      assert.equal(finding.file, 'app.py');
      assert.equal(finding.line, 2);
      assert.ok(model.requests.some((r) => r.body.includes(marker)), 'the model was not shown the change');

      // Nothing of the prompt in the fake home, the service's TMPDIR (its
      // scratch folders, and the tools' homes inside them, are gone).
      assert.deepEqual(filesHolding(user.home, marker), []);
      assert.deepEqual(filesHolding(user.tmp, marker), []);
      assert.deepEqual(fs.readdirSync(user.tmp), []);
      // Nothing new in the home but what the tool keeps of its own.
      const added = filesHolding(user.home, '').filter((file) => !homeBefore.has(file));
      figure(`${tool} files added to the fake home: ${added.length ? added.map((f) => path.relative(user.home, f)).join(', ') : 'none'}`);
      assert.deepEqual(
        added.filter((f) => /\/(projects|history|sessions|chats)\//.test(f)),
        [],
      );
    });

    test('a refused key fails within ten seconds', async () => {
      const signIn = behaviour.signedIn(refusing);
      const user = newUser('refused', signIn.files);
      const report = await drive(tool, serviceEnvironment(user, proxy, signIn.env));
      figure(`${tool} refused key: failed in ${report.elapsed_ms} ms: ${report.error}`);
      assert.ok(report.error, 'a refused key answered');
      assert.ok(report.elapsed_ms < 10_000, `${report.elapsed_ms} ms`);
      assert.ok(refusing.requests.length > 0, 'the tool never called the model server');
      assert.deepEqual(filesHolding(user.home, marker), []);
      assert.deepEqual(filesHolding(user.tmp, marker), []);
    });

    test('no connection was attempted to any other host', () => {
      figure(`${tool} connection attempts through the proxy: ${proxy.attempts.length}`);
      assert.deepEqual(proxy.attempts, []);
    });
  });
}

// The SARIF log of a real check, as a code-scanning upload would receive it:
// the check program runs on a real repository made with git, and its
// standard output is validated against the SARIF 2.1.0 JSON schema (the
// OASIS schema as Microsoft's SARIF SDK ships it in @microsoft/jest-sarif).
// Run by CTest with KESTRELWOOD_CHECK_BIN (the check program) and
// KESTRELWOOD_GIT set.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const require = createRequire(import.meta.url);
// The schema declares draft-04, which Ajv 8 reads through ajv-draft-04.
const Ajv = require('ajv-draft-04');
const addFormats = require('ajv-formats');
const schema = require('@microsoft/jest-sarif/lib/schemas/sarif-2.1.0-rtm.5.json');

const checkBin = process.env.KESTRELWOOD_CHECK_BIN;
const gitBin = process.env.KESTRELWOOD_GIT ?? 'git';
if (!checkBin) throw new Error('KESTRELWOOD_CHECK_BIN must name the check program');

// One pattern in the schema (a language tag) has a stray ']' that only the
// non-Unicode regular-expression syntax the schema was written for accepts.
const ajv = new Ajv({ allErrors: true, strict: false, unicodeRegExp: false });
addFormats(ajv);
const validateSarif = ajv.compile(schema);

const openTerraform = `resource "aws_security_group" "web" {
  name = "web"

  ingress {
    from_port   = 22
    to_port     = 22
    protocol    = "tcp"
    cidr_blocks = ["0.0.0.0/0"]
  }
}
`;

let top;

function git(...args) {
  const result = spawnSync(gitBin, ['-C', top, ...args], {
    encoding: 'utf8',
    env: {
      PATH: '/usr/bin:/bin',
      GIT_CONFIG_GLOBAL: '/dev/null',
      GIT_CONFIG_NOSYSTEM: '1',
      GIT_AUTHOR_NAME: 'Test',
      GIT_AUTHOR_EMAIL: 'test@example.com',
      GIT_COMMITTER_NAME: 'Test',
      GIT_COMMITTER_EMAIL: 'test@example.com',
    },
  });
  assert.equal(result.status, 0, `git ${args.join(' ')}: ${result.stderr}`);
}

function write(relative, text) {
  mkdirSync(dirname(join(top, relative)), { recursive: true });
  writeFileSync(join(top, relative), text);
}

function check(...args) {
  return spawnSync(checkBin, ['check', '--repo', top, ...args], { encoding: 'utf8' });
}

function schemaErrors() {
  return JSON.stringify(validateSarif.errors, null, 2);
}

before(() => {
  // A space in the folder's name, so the base URI needs encoding too.
  top = realpathSync(mkdtempSync(join(tmpdir(), 'kw check ')));
  git('init', '-q', '-b', 'main', '.');
  write('main.tf', 'resource "aws_security_group" "web" {\n  name = "web"\n}\n');
  git('add', '-A');
  git('commit', '-q', '-m', 'web');
  git('checkout', '-q', '-b', 'feature');
  write('main.tf', openTerraform);
  write('docs/release notes #2.txt', 'Release\nTODO: list the fixes\n');
  git('add', '-A');
  git('commit', '-q', '-m', 'open ssh');
});

after(() => rmSync(top, { recursive: true, force: true }));

let baselines;
before(() => {
  baselines = realpathSync(mkdtempSync(join(tmpdir(), 'kw baselines ')));
});
after(() => rmSync(baselines, { recursive: true, force: true }));

test('a check with findings writes a valid SARIF 2.1.0 log that code scanning can place', () => {
  const run = check('--base', 'main', '--format', 'sarif');
  assert.equal(run.status, 1, run.stderr);
  assert.equal(run.stderr, '');
  const log = JSON.parse(run.stdout);
  assert.ok(validateSarif(log), schemaErrors());
  // The validator does refuse what the standard does not allow.
  const broken = structuredClone(log);
  broken.runs[0].results[0].level = 'critical';
  assert.equal(validateSarif(broken), false);

  assert.equal(log.version, '2.1.0');
  assert.equal(log.$schema, 'https://json.schemastore.org/sarif-2.1.0.json');
  assert.equal(log.runs.length, 1);
  const [sarifRun] = log.runs;
  assert.equal(sarifRun.tool.driver.name, 'kestrelwood-review');
  assert.deepEqual(sarifRun.invocations, [{ executionSuccessful: true }]);
  assert.equal(sarifRun.originalUriBaseIds['%SRCROOT%'].uri, pathToFileURL(top).href + '/');

  const rules = sarifRun.tool.driver.rules;
  assert.equal(new Set(rules.map((rule) => rule.id)).size, rules.length, 'rules are listed once each');

  const open = sarifRun.results.find((result) => result.level === 'error');
  assert.ok(open, JSON.stringify(sarifRun.results, null, 2));
  assert.equal(rules[open.ruleIndex].id, open.ruleId);
  const place = open.locations[0].physicalLocation;
  assert.deepEqual(place.artifactLocation, { uri: 'main.tf', uriBaseId: '%SRCROOT%' });
  assert.equal(place.region.startLine, 8);
  assert.ok(!open.message.text.includes('**'), open.message.text);
  // Our own fingerprint key, so code scanning follows the finding across commits.
  for (const result of sarifRun.results) {
    assert.deepEqual(Object.keys(result.partialFingerprints), ['kestrelwood/v1']);
    assert.match(result.partialFingerprints['kestrelwood/v1'], /^[0-9a-f]{16}$/);
    assert.equal(result.baselineState, undefined);
  }

  // The file name's space and '#' are encoded, so the reference resolves
  // against the base to the file itself.
  const todo = sarifRun.results.find((result) => result.ruleId === 'todo-comment');
  assert.ok(todo, JSON.stringify(sarifRun.results, null, 2));
  assert.equal(todo.level, 'note');
  const todoPlace = todo.locations[0].physicalLocation;
  assert.equal(todoPlace.artifactLocation.uri, 'docs/release%20notes%20%232.txt');
  assert.equal(todoPlace.region.startLine, 2);
  const resolved = new URL(todoPlace.artifactLocation.uri, sarifRun.originalUriBaseIds['%SRCROOT%'].uri);
  assert.equal(resolved.href, pathToFileURL(join(top, 'docs/release notes #2.txt')).href);
});

test('a check without findings writes a valid log with no results; one that cannot run writes none', () => {
  const failed = check('--format=sarif', '--base', 'develop', '--target', 'main');
  assert.equal(failed.status, 2);
  assert.equal(failed.stdout, '');
  assert.match(failed.stderr, /^kestrelwood-review check: .*no branch named "develop"/);

  // A branch with no change: nothing unreviewed, so it passes with an empty log.
  const unchanged = check('--format=sarif', '--base', 'main', '--target', 'main');
  assert.equal(unchanged.status, 0, unchanged.stderr);
  const empty = JSON.parse(unchanged.stdout);
  assert.ok(validateSarif(empty), schemaErrors());
  assert.deepEqual(empty.runs[0].results, []);
  assert.match(empty.runs[0].properties.summary, /nothing to review/);

  git('checkout', '-q', '-b', 'docs-only', 'main');
  write('README.md', '# web\n\nServes the site.\n');
  git('add', '-A');
  git('commit', '-q', '-m', 'readme');
  // A folder relative to where the command runs (here one inside the
  // working tree), as a pipeline step gives it.
  mkdirSync(join(top, 'build'), { recursive: true });
  const args = ['check', '--repo', '.', '--format', 'sarif', '--base', 'main', '--target', 'docs-only'];
  const clean = spawnSync(checkBin, args, { cwd: join(top, 'build'), encoding: 'utf8' });
  assert.equal(clean.status, 0, clean.stderr);
  const log = JSON.parse(clean.stdout);
  assert.ok(validateSarif(log), schemaErrors());
  assert.deepEqual(log.runs[0].results, []);
  assert.deepEqual(log.runs[0].tool.driver.rules, []);
  assert.equal(log.runs[0].originalUriBaseIds['%SRCROOT%'].uri, pathToFileURL(top).href + '/');
});

test('a check against a baseline writes a valid log that marks known results unchanged and new ones new', () => {
  git('checkout', '-q', '-b', 'more-open', 'feature');
  // A SARIF log as the baseline, and a JSON one written beside it.
  const sarifBaseline = join(baselines, 'known.sarif');
  const jsonBaseline = join(baselines, 'known.json');
  const first = check('--base', 'main', '--format', 'sarif', '--write-baseline', jsonBaseline);
  assert.equal(first.status, 1, first.stderr);
  writeFileSync(sarifBaseline, first.stdout);
  const written = JSON.parse(readFileSync(jsonBaseline, 'utf8'));
  assert.equal(written.findings.length, JSON.parse(first.stdout).runs[0].results.length);

  // Lines above the open group move its finding; db.tf adds a new one.
  write('main.tf', `# Web tier\n\n${openTerraform}`);
  write('db.tf', openTerraform);
  git('add', '-A');
  git('commit', '-q', '-m', 'db');
  for (const baseline of [sarifBaseline, jsonBaseline]) {
    const run = check('--base', 'main', '--format', 'sarif', '--baseline', baseline);
    assert.equal(run.status, 1, run.stderr);
    const log = JSON.parse(run.stdout);
    assert.ok(validateSarif(log), schemaErrors());
    const states = log.runs[0].results.map((result) => [
      result.locations[0].physicalLocation.artifactLocation.uri,
      result.locations[0].physicalLocation.region.startLine,
      result.baselineState,
    ]);
    assert.deepEqual(
      states.sort(),
      [
        ['db.tf', 8, 'new'],
        ['docs/release%20notes%20%232.txt', 2, 'unchanged'],
        ['main.tf', 10, 'unchanged'],
      ],
      baseline,
    );
  }
  // Known findings alone do not fail the check.
  const knownOnly = check('--base', 'main', '--target', 'feature', '--format', 'sarif', '--baseline', sarifBaseline);
  assert.equal(knownOnly.status, 0, knownOnly.stderr);
  assert.ok(validateSarif(JSON.parse(knownOnly.stdout)), schemaErrors());
});

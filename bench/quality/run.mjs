// The quality of the offline reviewer's findings, on the established
// scanners' own samples and on real changes from public repositories.
//
// Run from the project root:
//
//   node bench/quality/run.mjs [--build-dir DIR] [--no-build] [--binary FILE]
//                              [--skip-ansible-lint] [--case SUBSTRING] [--list-findings]
//   scripts/bench quality [same options]
//
// For every case of bench/quality/corpus it builds a throw-away repository
// (base: the "before" files or nothing; branch change: the "after" files),
// runs `kestrelwood-review check --provider local --format json` on it and
// compares the findings with what the case says should and should not fire.
// Prints per family (secrets, terraform, ansible, shell): recall on samples
// that should fire, false positives on samples that should stay quiet, the
// share of findings on the line that holds the problem, and on the real
// changes the high/medium findings per 1,000 added lines with the share
// judged false (bench/quality/corpus/judgements.json). Beside it, Debian's
// ansible-lint on the same Ansible samples (unpacked privately: nothing is
// installed on the machine). README.md beside this file says what counts.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { fmt, verdict } from '../figures.mjs';
import { ensureAnsibleLint, runAnsibleLint } from './ansibleLint.mjs';
import { findingFamily, knownIds, loadCatalogue } from './ruleIds.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const CORPUS = join(here, 'corpus');
const FAMILIES = ['secrets', 'terraform', 'ansible', 'shell'];
const TARGETS = { recall: 0.9, falsePositives: 0.05, judgedFalse: 0.1 };
/// The linters the reviewer runs when they are on PATH; ansible-lint is left
/// out so that the figures are our rules' (and the time comparison fair).
const REVIEW_LINTERS = ['shellcheck', 'yamllint', 'cppcheck'];

const readJson = (name) => JSON.parse(readFileSync(join(CORPUS, name), 'utf8'));
const percent = (part, whole) => (whole > 0 ? `${((100 * part) / whole).toFixed(1)}%` : 'n/a');
const share = (part, whole) => (whole > 0 ? part / whole : NaN);

function git(repo, ...args) {
  return execFileSync('git', ['-C', repo, '-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'pipe'],
  });
}

/** A repository whose branch `change` turns `before` into `after` (maps of path -> text) since `main`. */
function makeRepository(folder, before, after) {
  mkdirSync(folder, { recursive: true });
  git(folder, 'init', '-q', '-b', 'main');
  const write = (files) => {
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(folder, path)), { recursive: true });
      writeFileSync(join(folder, path), text);
    }
  };
  write(before);
  git(folder, 'add', '-A');
  git(folder, 'commit', '-q', '--allow-empty', '-m', 'base');
  git(folder, 'checkout', '-q', '-b', 'change');
  for (const path of Object.keys(before)) if (!(path in after)) rmSync(join(folder, path));
  write(after);
  git(folder, 'add', '-A');
  git(folder, 'commit', '-q', '--allow-empty', '-m', 'change');
}

/** Added lines per path of the change. */
function addedLines(folder) {
  const added = {};
  for (const line of git(folder, 'diff', '--numstat', 'main', 'change').split('\n')) {
    const [plus, , path] = line.split('\t');
    if (path && plus !== '-') added[path] = Number(plus);
  }
  return added;
}

/** A PATH folder with only the linters the reviewer may run. */
function linterPath(work) {
  const bin = join(work, 'bin');
  mkdirSync(bin, { recursive: true });
  for (const tool of REVIEW_LINTERS) {
    const found = spawnSync('sh', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
    if (found) symlinkSync(found, join(bin, tool));
  }
  return bin;
}

function runCheck(binary, folder, template, env) {
  const started = process.hrtime.bigint();
  const args = ['check', '--repo', folder, '--base', 'main', '--target', 'change', '--provider', 'local', '--format', 'json'];
  if (template) args.push('--template', template);
  const run = spawnSync(binary, args, { encoding: 'utf8', env, maxBuffer: 64 << 20 });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run.status !== 0 && run.status !== 1) throw new Error(`check failed (${run.status}) on ${folder}: ${run.stderr}`);
  return { findings: JSON.parse(run.stdout).findings, ms };
}

// ---------------------------------------------------------------- scoring
const isLoud = (finding) => finding.severity === 'high' || finding.severity === 'medium';
const inSpan = (finding, span) => finding.file === span.file && finding.line >= span.from && finding.line <= span.to;

/**
 * Whether a finding answers a case's rule: the same family and, unless the
 * case accepts any finding of its family, a well-known id in common.
 */
function answers(finding, kase, ids) {
  if (finding.family !== kase.family) return false;
  if (kase.match === 'family') return true;
  const wanted = ids.equivalents(kase.rule);
  return finding.ids.some((id) => wanted.has(id));
}

function scoreSample(kase, findings, ids) {
  const result = { fire: 0, hit: 0, onLine: 0, quiet: 0, noisy: 0, misses: [], noise: [] };
  for (const span of kase.fire ?? []) {
    result.fire++;
    const hits = findings.filter((f) => inSpan(f, span) && answers(f, kase, ids));
    if (hits.length === 0) result.misses.push(span);
    else {
      result.hit++;
      if (hits.some((f) => span.at.includes(f.line))) result.onLine++;
    }
  }
  for (const span of kase.quiet ?? []) {
    result.quiet++;
    // A quiet sample is about one rule (Terraform, Ansible) or about the
    // whole family (secrets: a non-secret must trip no secret rule).
    const severities = kase.quiet_severities ?? ['high', 'medium'];
    const loud = findings.filter((f) => severities.includes(f.severity) && inSpan(f, span) &&
      (kase.fp_scope === 'family' ? f.family === kase.family : answers(f, kase, ids)));
    if (loud.length) {
      result.noisy++;
      result.noise.push(...loud);
    }
  }
  return result;
}

function judgementKey(caseId, finding) {
  return `${caseId}|${finding.file}|${finding.line}|${finding.rule_id}`;
}

/**
 * The corpus holds together: every file a case reads is listed in the
 * manifest with its repository, commit, path and licence, and exists.
 */
export function checkCorpus(samples, commits, manifest) {
  const listed = new Map(manifest.map((e) => [e.file, e]));
  const problems = [];
  for (const e of manifest) {
    for (const field of ['repository', 'commit', 'path', 'licence'])
      if (!e[field]) problems.push(`${e.file}: no ${field} in manifest.json`);
    if (!/^[0-9a-f]{40}$/.test(e.commit ?? '')) problems.push(`${e.file}: commit is not a full hash`);
    if (!existsSync(join(CORPUS, e.file))) problems.push(`${e.file}: listed but missing`);
  }
  const used = [...samples.flatMap((c) => c.files.map((f) => f.from)),
    ...commits.flatMap((c) => c.files.flatMap((f) => [f.before, f.after].filter(Boolean)))];
  for (const file of used) if (!listed.has(file)) problems.push(`${file}: used by a case but not in manifest.json`);
  for (const c of samples) {
    if (!FAMILIES.includes(c.family)) problems.push(`${c.id}: unknown family ${c.family}`);
    for (const span of [...(c.fire ?? []), ...(c.quiet ?? [])])
      if (!(span.from <= span.to) || (span.at ?? []).some((l) => l < span.from || l > span.to)) problems.push(`${c.id}: bad span`);
  }
  if (problems.length) throw new Error(`the quality corpus is not well-formed:\n  ${problems.join('\n  ')}`);
}

// ---------------------------------------------------------------- the run
export async function runQualityBench({ buildDir, build = true, binary, out = console.log, argv = [], printTargets = true }) {
  const flag = (name) => argv.includes(name);
  const option = (name) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : undefined);
  const dir = resolve(buildDir ?? option('--build-dir') ?? 'build');
  const program = resolve(binary ?? option('--binary') ?? join(dir, 'service', 'kestrelwood-review'));
  if (build && !binary && !flag('--no-build')) {
    console.error(`building kestrelwood-review in ${dir} ...`);
    if (!existsSync(join(dir, 'build.ninja')))
      execFileSync('cmake', ['-S', root, '-B', dir, '-G', 'Ninja'], { stdio: ['ignore', 'ignore', 'inherit'] });
    execFileSync('cmake', ['--build', dir, '-j2', '--target', 'kestrelwood-review'], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  checkCorpus(readJson('samples.json').cases, readJson('commits.json').cases, readJson('manifest.json').files);
  const only = option('--case');
  const samples = readJson('samples.json').cases.filter((c) => !only || c.id.includes(only));
  const commits = readJson('commits.json').cases.filter((c) => !only || c.id.includes(only));
  const judgements = new Map(readJson('judgements.json').judgements.map((j) => [j.key, j]));
  const ids = knownIds(readJson('equivalents.json').groups, loadCatalogue(program));

  const work = mkdtempSync(join(tmpdir(), 'kw-quality-'));
  const env = { ...process.env, PATH: linterPath(work), HOME: work };
  const text = (rel) => readFileSync(join(CORPUS, rel), 'utf8');
  const review = (folder, template) => {
    const { findings, ms } = runCheck(program, folder, template, env);
    for (const f of findings) {
      f.family = findingFamily(f, ids);
      f.ids = ids.of(f);
    }
    return { findings, ms };
  };
  const checks = [];
  try {
    // ------------------------------------------------------------ samples
    const byFamily = Object.fromEntries(FAMILIES.map((f) => [f, { cases: 0, fire: 0, hit: 0, onLine: 0, quiet: 0, noisy: 0, ms: 0 }]));
    const missed = [];
    const noisy = [];
    const ansibleFindings = new Map();
    for (const [n, kase] of samples.entries()) {
      const folder = join(work, `sample-${n}`);
      makeRepository(folder, {}, Object.fromEntries(kase.files.map((f) => [f.path, text(f.from)])));
      const { findings, ms } = review(folder, kase.template);
      const score = scoreSample(kase, findings, ids);
      const family = byFamily[kase.family];
      family.cases++;
      family.ms += ms;
      for (const key of ['fire', 'hit', 'onLine', 'quiet', 'noisy']) family[key] += score[key];
      for (const span of score.misses) missed.push([kase.id, `${span.file}:${span.from}-${span.to}`, kase.rule]);
      for (const f of score.noise) noisy.push([kase.id, `${f.file}:${f.line}`, f.rule_id, f.severity]);
      if (kase.family === 'ansible') ansibleFindings.set(kase.id, findings);
      rmSync(folder, { recursive: true, force: true });
    }

    out('\n## Findings on the scanners\' own samples (bench/quality/corpus/samples.json)');
    out('   recall: expected occurrences found (any severity, the case\'s rule or its well-known equivalents, inside');
    out('   the occurrence\'s lines); right line: of those found, on a line that holds the problem; false positives:');
    out('   quiet samples with a high/medium finding of the rule (secrets: of any secret rule).');
    const rows = FAMILIES.map((name) => {
      const f = byFamily[name];
      const recall = share(f.hit, f.fire);
      const fp = share(f.noisy, f.quiet);
      if (f.fire) checks.push([`${name}: recall on samples >= 90%`, percent(f.hit, f.fire), verdict(recall >= TARGETS.recall)]);
      if (f.quiet) checks.push([`${name}: false positives on samples <= 5%`, percent(f.noisy, f.quiet), verdict(fp <= TARGETS.falsePositives)]);
      return [name, f.cases, `${f.hit}/${f.fire}`, percent(f.hit, f.fire), percent(f.onLine, f.hit), `${f.noisy}/${f.quiet}`,
        percent(f.noisy, f.quiet), f.cases ? fmt(f.ms / f.cases, 0) : 'n/a'];
    });
    table(out, ['family', 'cases', 'found', 'recall', 'right line', 'noisy/quiet', 'false positives', 'ms per case'], rows);
    out('   targets: recall >= 90%, false positives <= 5% per family; shell: no scanner samples in the corpus (real changes only)');
    if (flag('--list-findings') || process.env.KW_BENCH_VERBOSE) {
      out('\n   missed (case, lines, rule):');
      for (const m of missed) out(`     ${m.join('  ')}`);
      out('   false positives (case, place, rule, severity):');
      for (const m of noisy) out(`     ${m.join('  ')}`);
    } else {
      out(`   ${missed.length} missed and ${noisy.length} false-positive findings: --list-findings prints them`);
    }

    // ------------------------------------------------------------ ansible-lint side by side
    if (!flag('--skip-ansible-lint')) {
      const ansibleCases = samples.filter((c) => c.family === 'ansible');
      const ours = new Set(ids.familyRules('ansible'));
      const tool = ensureAnsibleLint(join(dir, 'quality-tools'));
      out('\n## Ansible samples side by side with Debian\'s ansible-lint (the rules we implement; same files, one process per sample)');
      if (!tool.ok) out(`   ansible-lint not available: ${tool.reason}`);
      else {
        const theirs = runAnsibleLint(tool, ansibleCases, (rel) => text(rel), work);
        let fire = 0, oursHit = 0, theirsHit = 0, quiet = 0, oursNoisy = 0, theirsNoisy = 0;
        for (const kase of ansibleCases) {
          if (!ours.has(kase.rule)) continue;
          const mine = scoreSample(kase, ansibleFindings.get(kase.id), ids);
          const lint = scoreSample(kase, theirs.findings.get(kase.id), ids);
          fire += mine.fire; oursHit += mine.hit; theirsHit += lint.hit;
          quiet += mine.quiet; oursNoisy += mine.noisy; theirsNoisy += lint.noisy;
        }
        const oursMs = byFamily.ansible.ms;
        // The same reviews with no linter on PATH: the time of our own rules.
        const bare = { ...env, PATH: join(work, 'no-linters') };
        mkdirSync(bare.PATH, { recursive: true });
        let rulesMs = 0;
        for (const [n, kase] of ansibleCases.entries()) {
          const folder = join(work, `bare-${n}`);
          makeRepository(folder, {}, Object.fromEntries(kase.files.map((f) => [f.path, text(f.from)])));
          rulesMs += runCheck(program, folder, kase.template, bare).ms;
          rmSync(folder, { recursive: true, force: true });
        }
        table(out, ['reviewer', 'recall', 'false positives', 'total ms', 'ms per sample'], [
          ['kestrelwood-review check', percent(oursHit, fire), percent(oursNoisy, quiet), fmt(oursMs), fmt(oursMs / ansibleCases.length)],
          ['  the same, no linter on PATH', '', '', fmt(rulesMs), fmt(rulesMs / ansibleCases.length)],
          [`ansible-lint ${theirs.version}`, percent(theirsHit, fire), percent(theirsNoisy, quiet), fmt(theirs.ms), fmt(theirs.ms / ansibleCases.length)],
        ]);
        out(`   rules compared: ${[...ours].filter((r) => ansibleCases.some((c) => c.rule === r)).join(', ')}`);
        checks.push(['ansible: our recall >= ansible-lint\'s', `${percent(oursHit, fire)} vs ${percent(theirsHit, fire)}`, verdict(oursHit >= theirsHit)]);
        checks.push(['ansible: our time <= 1/20 of ansible-lint\'s', `${(oursMs / theirs.ms).toFixed(3)}x`, verdict(oursMs * 20 <= theirs.ms)]);
      }
    }

    // ------------------------------------------------------------ real changes
    // Ordinary commits make the table; the fixes, pins and credential
    // removals are judged alike and counted in one line below it.
    const tally = () => Object.fromEntries(FAMILIES.map((f) => [f, { added: 0, loud: 0, judged: 0, judgedFalse: 0, unjudged: 0 }]));
    const ordinary = tally();
    const others = tally();
    const unjudged = [];
    let fixes = 0, fixesFound = 0;
    for (const [n, kase] of commits.entries()) {
      const before = {}, after = {};
      for (const f of kase.files) {
        if (f.before) before[f.path] = text(f.before);
        if (f.after) after[f.path] = text(f.after);
      }
      const folder = join(work, `commit-${n}`);
      makeRepository(folder, before, after);
      const added = addedLines(folder);
      const { findings } = review(folder, kase.template);
      const perFamily = kase.category === 'ordinary' ? ordinary : others;
      for (const [path, count] of Object.entries(added)) {
        perFamily.secrets.added += count;
        const family = fileFamily(path);
        if (family) perFamily[family].added += count;
      }
      for (const f of findings.filter(isLoud)) {
        const family = perFamily[f.family];
        if (!family) continue;
        family.loud++;
        const judgement = judgements.get(judgementKey(kase.id, f));
        if (!judgement) {
          family.unjudged++;
          unjudged.push([judgementKey(kase.id, f), f.severity, f.title]);
        } else {
          family.judged++;
          if (!judgement.true) family.judgedFalse++;
        }
      }
      rmSync(folder, { recursive: true, force: true });
      // A fix: the version before it, reviewed as new files, should show the problem.
      for (const expectation of kase.fire_before ?? []) {
        fixes++;
        const beforeFolder = join(work, `before-${n}`);
        makeRepository(beforeFolder, {}, before);
        const { findings: found } = review(beforeFolder, kase.template);
        const probe = { family: expectation.family, rule: expectation.rule };
        if (found.some((f) => inSpan(f, expectation) && answers(f, probe, ids))) fixesFound++;
        rmSync(beforeFolder, { recursive: true, force: true });
      }
    }
    const ordinaryCount = commits.filter((c) => c.category === 'ordinary').length;
    out(`\n## Real changes (${ordinaryCount} ordinary commits of ${commits.length} from public repositories; bench/quality/corpus/commits.json)`);
    out('   high/medium findings per 1,000 added lines (secrets: of all added lines; terraform: .tf; ansible: .yml/.yaml;');
    out('   shell: shell scripts) and the share judged false by reading (bench/quality/corpus/judgements.json)');
    table(out, ['family', 'added lines', 'high/medium', 'per 1,000 lines', 'judged', 'judged false', 'unjudged'],
      FAMILIES.map((name) => {
        const f = ordinary[name];
        return [name, f.added, f.loud, f.added ? fmt((1000 * f.loud) / f.added, 2) : 'n/a', f.judged,
          f.judged ? percent(f.judgedFalse, f.judged) : 'n/a', f.unjudged];
      }));
    const sum = (families) => Object.values(families).reduce((a, f) =>
      ({ loud: a.loud + f.loud, judged: a.judged + f.judged, bad: a.bad + f.judgedFalse }), { loud: 0, judged: 0, bad: 0 });
    const all = sum(ordinary);
    const rest = sum(others);
    out(`   the other ${commits.length - ordinaryCount} commits (fixes, pins, a credential moved out): ${rest.loud} high/medium findings, ` +
      `${rest.judged ? percent(rest.bad, rest.judged) : 'n/a'} of the judged ones judged false`);
    checks.push(['real changes: high/medium judged false <= 10%', all.judged ? percent(all.bad, all.judged) : 'n/a',
      all.judged ? verdict(all.bad / all.judged <= TARGETS.judgedFalse) : 'n/a']);
    if (fixes) out(`   fixes whose earlier version shows the problem when reviewed: ${fixesFound}/${fixes}`);
    if (unjudged.length) {
      out(`   unjudged high/medium findings (add a line to judgements.json for each):`);
      for (const u of unjudged) out(`     unjudged  ${u.join('  ')}`);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  if (printTargets) {
    out('\n## Quality targets');
    table(out, ['target', 'figure', 'verdict'], checks);
  }
  return { checks };
}

/** The family whose added lines a path counts towards, by its name. */
function fileFamily(path) {
  if (/\.tf$/.test(path)) return 'terraform';
  if (/\.ya?ml$/.test(path)) return 'ansible';
  if (/\.(sh|bash)$/.test(path)) return 'shell';
  return null;
}

function table(out, header, rows) {
  const widths = header.map((h, i) => Math.max(String(h).length, ...rows.map((r) => String(r[i] ?? '').length)));
  const line = (cells) => cells.map((c, i) => String(c).padEnd(widths[i])).join('  ').trimEnd();
  out(line(header));
  out(line(widths.map((w) => '-'.repeat(w))));
  for (const r of rows) out(line(r));
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  process.chdir(root);
  await runQualityBench({ argv: process.argv.slice(2) });
}

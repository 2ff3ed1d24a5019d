// The review service's own time in an AI review: everything but waiting for
// the model, on changes of 1, 2, 5 and 10 MB.
//
// Run from the project root:
//
//   node bench/service/aiReviewBench.mjs [--rounds N] [--build-dir DIR] [--no-build]
//
// Generates (once, cached under DIR/ai-bench-repo/) a repository whose
// branches add source files (Python, TypeScript, Terraform, YAML; about
// 60 bytes a line, a few planted secrets) totalling 1, 2, 5 and 10 MB of
// added text over a small `main`. Then, for each branch, N rounds (default
// 3; medians) of ai_review_bench, a fresh process each: one POST /review
// through the service's api with an AI reviewer whose model answers at
// once, twice: with the shipped budget (24,000 tokens a call, 4 calls: the
// rest is listed as not reviewed) and with a budget that shows the model
// all of the change (every byte masked, rendered and packed). Prints:
//   1. the service's own time per review against a typical model answer
//      (goal: under 5% of it for 1 MB);
//   2. growth from 1 to 10 MB (linear: time per MB about constant).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { median } from '../figures.mjs';
import { useScratchStateHome } from '../scratchStateHome.mjs';

useScratchStateHome();

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');
const GENERATOR_VERSION = 1;
const SIZES_MB = [1, 2, 5, 10];
// A typical model answer for a review request: 20 to 60 s for hosted
// models on a change that fills the budget; 20 s is the short end.
const TYPICAL_MODEL_ANSWER_MS = 20_000;

function git(repo, ...args) {
  return execFileSync('git', ['-C', repo, '-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
  }).trim();
}

/// A deterministic generator, so the repository is the same on every machine.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

function fileText(kind, index, lines, r) {
  const out = [];
  for (let i = 0; i < lines; i++) {
    const n = Math.floor(r() * 100000);
    switch (kind) {
      case 'py': out.push(`    result_${i} = compute_value(items[${n % 97}], limit=${n}, name="item_${index}")`); break;
      case 'ts': out.push(`  const value${i} = await client.fetchRecord({ id: ${n}, scope: 'bench-${index}' });`); break;
      case 'tf': out.push(`  tags_${i} = { Name = "bench-${index}-${n}", Owner = "platform-team" }`); break;
      default: out.push(`  - name: setting_${i}_${n}\n    value: "bench-${index}-${n}"`);
    }
  }
  if (index % 50 === 0) out.push(`AWS_ACCESS_KEY_ID=AKIA${String(index).padStart(4, '0')}BENCHKEY${'Q'.repeat(4)}`);
  return out.join('\n') + '\n';
}

function generate(repo) {
  rmSync(repo, { recursive: true, force: true });
  mkdirSync(repo, { recursive: true });
  git(repo, 'init', '-q', '-b', 'main');
  writeFileSync(join(repo, 'README.md'), '# bench\n');
  git(repo, 'add', '-A');
  git(repo, 'commit', '-q', '-m', 'base');
  const kinds = ['py', 'ts', 'tf', 'yml'];
  for (const mb of SIZES_MB) {
    git(repo, 'checkout', '-q', '-B', `size-${mb}mb`, 'main');
    const r = random(mb * 7919);
    let bytes = 0, index = 0;
    while (bytes < mb * 1_000_000) {
      const kind = kinds[index % kinds.length];
      const path = join(repo, `src/part${Math.floor(index / 100)}/file${index}.${kind}`);
      mkdirSync(dirname(path), { recursive: true });
      const text = fileText(kind, index, 150, r);
      writeFileSync(path, text);
      bytes += text.length;
      index++;
    }
    git(repo, 'add', '-A');
    git(repo, 'commit', '-q', '-m', `add ${mb} MB`);
  }
  git(repo, 'checkout', '-q', 'main');
}

export async function runAiReviewBench({ rounds = 3, buildDir = join(root, 'build-bench'), build = true, out = console.log } = {}) {
  if (build) {
    execFileSync('cmake', ['-S', root, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=Release'], { stdio: 'ignore' });
    execFileSync('cmake', ['--build', buildDir, '--target', 'ai_review_bench'], { stdio: 'inherit' });
  }
  const driver = join(buildDir, 'bench', 'ai_review_bench');
  const cache = join(buildDir, 'ai-bench-repo');
  const stampFile = join(cache, 'stamp.json');
  const repo = join(cache, 'repo');
  if (!existsSync(stampFile) || JSON.parse(readFileSync(stampFile, 'utf8')).version !== GENERATOR_VERSION) {
    console.error('generating the AI review benchmark repository ...');
    generate(repo);
    writeFileSync(stampFile, JSON.stringify({ version: GENERATOR_VERSION }));
  }

  const budgets = [
    { label: 'shipped budget (24,000 tokens x 4 calls)', args: [] },
    { label: 'whole change shown', args: ['--budget', '2000000', '--calls', '64'] },
  ];
  const checks = [];
  out('## Review service: its own time in an AI review (the model answers at once)');
  out(`Typical model answer taken as ${TYPICAL_MODEL_ANSWER_MS / 1000} s; medians of ${rounds} fresh processes.`);
  for (const budget of budgets) {
    out(`\n### ${budget.label}`);
    out('| change | diff bytes | calls | prompt bytes | own time (ms) | ms per MB | share of a typical answer |');
    out('|---|---|---|---|---|---|---|');
    const perMb = [];
    for (const mb of SIZES_MB) {
      const branch = `size-${mb}mb`;
      const addedBytes = Number(git(repo, 'diff', 'main', branch).length);
      const runs = [];
      for (let round = 0; round < rounds; round++) {
        const line = execFileSync(driver, [...budget.args, repo, 'main', branch], { encoding: 'utf8' }).trim().split('\n').pop();
        runs.push(JSON.parse(line));
      }
      const own = median(runs.map((run) => run.ownMs));
      const last = runs[runs.length - 1];
      perMb.push(own / mb);
      if (mb === 1 && budget.args.length === 0) {
        const share = (100 * own) / TYPICAL_MODEL_ANSWER_MS;
        checks.push(['AI review, own time for 1 MB < 5% of a typical answer', `${share.toFixed(2)}%`, share < 5 ? 'met' : 'MISSED']);
      }
      out(`| ${mb} MB | ${addedBytes.toLocaleString('en')} | ${last.calls} | ${last.promptBytes.toLocaleString('en')} | ${own.toFixed(0)} | ${(own / mb).toFixed(0)} | ${((100 * own) / TYPICAL_MODEL_ANSWER_MS).toFixed(2)}% |`);
    }
    const growth = perMb[perMb.length - 1] / perMb[0];
    out(`time per MB at 10 MB against 1 MB: ${growth.toFixed(2)} (linear: about 1)`);
    if (budget.args.length > 0) {
      checks.push(['AI review, whole change shown: ms per MB at 10 MB / 1 MB <= 1.5', growth.toFixed(2), growth <= 1.5 ? 'met' : 'MISSED']);
    }
  }
  return { checks };
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const args = process.argv.slice(2);
  const value = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
  };
  await runAiReviewBench({
    rounds: Number(value('--rounds', 3)),
    buildDir: resolve(value('--build-dir', join(root, 'build-bench'))),
    build: !args.includes('--no-build'),
  });
}

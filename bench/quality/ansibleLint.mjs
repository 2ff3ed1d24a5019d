// Debian's ansible-lint for the side-by-side figures: the machine's own when
// it has one, else unpacked into a private folder (apt-get download + dpkg -x
// of it and of the packages it needs that the machine lacks), so that nothing
// lands on PATH: the reviewer runs ansible-lint whenever it finds it there,
// and the test run must not change.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const PYTHON = '/usr/bin/python3';

function environment(prefix, home) {
  const env = { ...process.env, HOME: home, NO_COLOR: '1' };
  if (prefix) {
    env.PATH = `${prefix}/usr/bin:/usr/bin:/bin`;
    env.PYTHONPATH = `${prefix}/usr/lib/python3/dist-packages`;
  }
  return env;
}

/** Unpacks ansible-lint under `folder` once; answers { ok, prefix, reason }. */
export function ensureAnsibleLint(folder) {
  const installed = spawnSync('sh', ['-c', 'command -v ansible-lint'], { encoding: 'utf8' }).stdout.trim();
  const prefix = installed ? null : join(folder, 'ansible-lint');
  const program = installed || join(prefix, 'usr', 'bin', 'ansible-lint');
  if (!existsSync(program)) {
    try {
      const debs = join(folder, 'debs');
      rmSync(debs, { recursive: true, force: true });
      mkdirSync(debs, { recursive: true });
      // The packages apt would install: ansible-lint and what the machine lacks of its dependencies.
      const plan = execFileSync('apt-get', ['install', '--dry-run', '--no-install-recommends', 'ansible-lint'], { encoding: 'utf8' });
      const packages = [...plan.matchAll(/^Inst (\S+)/gm)].map((m) => m[1]);
      if (packages.length === 0) throw new Error('apt-get plans nothing for ansible-lint (is it installed on PATH?)');
      execFileSync('apt-get', ['download', ...packages], { cwd: debs, stdio: ['ignore', 'ignore', 'pipe'] });
      for (const deb of readdirSync(debs).filter((name) => name.endsWith('.deb')))
        execFileSync('dpkg', ['-x', join(debs, deb), prefix]);
      rmSync(debs, { recursive: true, force: true });
    } catch (error) {
      return { ok: false, reason: String(error.message ?? error).split('\n')[0] };
    }
  }
  const home = join(folder, 'ansible-lint-home');
  mkdirSync(home, { recursive: true });
  const version = spawnSync(PYTHON, [program, '--version'], { encoding: 'utf8', env: environment(prefix, home) });
  if (version.status !== 0) return { ok: false, reason: (version.stderr || version.stdout).trim().split('\n').pop() };
  return { ok: true, program, prefix, home, version: /ansible-lint\s+(\S+)/.exec(version.stdout)?.[1] ?? '?' };
}

/**
 * Runs ansible-lint on each case's files, one process per case in a fresh
 * git repository (as the reviewer gets them), with the opt-in rule
 * no-log-password enabled. Answers findings per case id, in the reviewer's
 * shape ({file, line, rule_id, severity, family, ids}), and the total time.
 */
export function runAnsibleLint(tool, cases, read, work) {
  const findings = new Map();
  let ms = 0;
  for (const [n, kase] of cases.entries()) {
    const folder = join(work, `ansible-lint-${n}`);
    mkdirSync(folder, { recursive: true });
    execFileSync('git', ['init', '-q', folder]);
    for (const f of kase.files) {
      mkdirSync(dirname(join(folder, f.path)), { recursive: true });
      writeFileSync(join(folder, f.path), read(f.from));
    }
    const started = process.hrtime.bigint();
    const run = spawnSync(PYTHON, [tool.program, '--nocolor', '-p', '--offline', '--enable-list', 'no-log-password',
      ...kase.files.map((f) => f.path)], { cwd: folder, encoding: 'utf8', env: environment(tool.prefix, tool.home) });
    ms += Number(process.hrtime.bigint() - started) / 1e6;
    const found = [];
    for (const line of run.stdout.split('\n')) {
      const m = /^(.+?):(\d+)(?::\d+)?: ([\w-]+)(?:\[[^\]]*\])?: /.exec(line);
      if (m) found.push({ file: m[1], line: Number(m[2]), rule_id: m[3], severity: 'high', family: 'ansible', ids: [m[3]] });
    }
    findings.set(kase.id, found);
    rmSync(folder, { recursive: true, force: true });
  }
  return { findings, ms, version: tool.version };
}

// Which family a finding belongs to and which well-known ids it answers to.
//
// When the reviewer has a rule catalogue (`kestrelwood-review rules --format
// json`: rows {id, family, known_as: {ansible_lint, avd, checkov, gitleaks}})
// the rows say it; a finding may also carry its own known_as. Without the
// catalogue a prefix of the rule id says the family. On top of either, the
// corpus's equivalents.json groups ids that name the same exposure across
// scanners (Checkov's CKV_AWS_24 and Trivy's AWS-0107, gitleaks'
// aws-access-token and our secret-aws-access-key, ...).
import { spawnSync } from 'node:child_process';

/** ansible-lint's rule names: the reviewer's Ansible rules use them as ids. */
const ANSIBLE_LINT_RULES = new Set([
  'no-changed-when', 'command-instead-of-module', 'command-instead-of-shell', 'risky-shell-pipe', 'package-latest',
  'latest', 'ignore-errors', 'no-log-password', 'risky-file-permissions', 'risky-octal', 'partial-become',
  'inline-env-var', 'no-relative-paths', 'literal-compare', 'no-handler',
]);
/** The Ansible rules the reviewer had before its catalogue listed them. */
const ANSIBLE_RULES_BEFORE_CATALOGUE = [
  'no-changed-when', 'command-instead-of-module', 'risky-shell-pipe', 'package-latest', 'ignore-errors', 'risky-octal',
  'risky-file-permissions', 'no-log-password',
];

/** The catalogue's rows, or null when the reviewer has no `rules` command. */
export function loadCatalogue(binary) {
  const run = spawnSync(binary, ['rules', '--format', 'json'], { encoding: 'utf8' });
  if (run.status !== 0) return null;
  try {
    const rows = JSON.parse(run.stdout);
    return Array.isArray(rows) ? rows : null;
  } catch {
    return null;
  }
}

const knownAsValues = (knownAs) =>
  Object.values(knownAs ?? {}).flatMap((v) => (Array.isArray(v) ? v : [v])).filter((v) => typeof v === 'string' && v);

/** Family of a rule id without a catalogue. */
function familyByPrefix(id) {
  const bare = id.replace(/^[a-z]+-lint:|^ansible-lint:/, '');
  if (/^secret-/.test(bare)) return 'secrets';
  if (/^(AWS|GCP|AZU|DIG|OPNSTK)-\d+$|^CKV2?_|^terraform_/.test(bare)) return 'terraform';
  if (ANSIBLE_LINT_RULES.has(bare) || id.startsWith('ansible-lint:')) return 'ansible';
  if (/^SC\d+$/.test(bare)) return 'shell';
  return 'other';
}

/**
 * The id helper: `of(finding)` lists every id a finding answers to,
 * `equivalents(id)` the ids that count as the same rule, `family(id)`.
 */
export function knownIds(groups, catalogue) {
  const rows = new Map((catalogue ?? []).map((row) => [row.id, row]));
  const groupOf = new Map();
  for (const group of groups) for (const id of group.ids) groupOf.set(id, group.ids);
  const equivalents = (id) => {
    const set = new Set([id, ...(groupOf.get(id) ?? [])]);
    // A catalogue row named by any of them brings its well-known ids along.
    for (const row of rows.values()) {
      const names = [row.id, ...knownAsValues(row.known_as)];
      if (names.some((n) => set.has(n))) for (const n of names) set.add(n);
    }
    return set;
  };
  return {
    catalogue: catalogue !== null,
    of(finding) {
      const own = [finding.rule_id, ...knownAsValues(finding.known_as), ...knownAsValues(rows.get(finding.rule_id)?.known_as)];
      return [...new Set(own.flatMap((id) => [id, ...(groupOf.get(id) ?? [])]))];
    },
    equivalents,
    family(id) {
      const row = rows.get(id);
      if (row?.family) return row.family === 'diff-smells' ? 'other' : row.family;
      return familyByPrefix(id);
    },
    /** The ids of our rules in a family (the catalogue's, else the known ansible-lint names). */
    familyRules(family) {
      if (rows.size) return [...rows.values()].filter((r) => r.family === family).flatMap((r) => [r.id, ...knownAsValues(r.known_as)]);
      return family === 'ansible' ? ANSIBLE_RULES_BEFORE_CATALOGUE : [];
    },
  };
}

/** A finding's family: its rule's, or by the linter that found it (shellcheck: shell). */
export function findingFamily(finding, ids) {
  return ids.family(finding.rule_id);
}

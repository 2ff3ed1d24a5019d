// The review service on a large change, against `git diff --stat`.
//
// Run from the project root:
//
//   node bench/service/reviewBench.mjs [--rounds N] [--build-dir DIR] [--no-build] [--regenerate] [--size large]
//
// Generates (once, cached under DIR/service-bench-repo/) a repository of
// 20,000 files with four branches off one commit of `main` that change the
// first 250, 500, 1,000 and all 2,000 of the same 2,000 files (100 new lines
// each: 200,000 added lines in all, most in ordinary code, some in Terraform
// and YAML, with a few dozen planted findings: TODOs, debug output, an open
// CIDR, an ignored error, an access key). `main` moves on after the fork, so
// the review has a real merge base to find. With --size large, the same
// generator makes (cached under DIR/service-bench-repo-large/) a repository
// of 40,000 files whose branches change 2,500 to 20,000 of them: 2,000,000
// added lines, ten times the standard change.
//
// Then, after one warm-up round, N rounds (default 3; medians) of, for
// each branch, the review (review_bench: one POST /review through the
// service's api, offline rules) and `git diff --stat <merge base> <branch>`,
// each a fresh child of `review_bench --measure` (posix_spawn, standard output
// drained through a pipe, wall time from spawn to wait4, maximum RSS from
// wait4), the side that runs first alternating every round. Prints:
//   1. review against git: wall time and peak memory, with the ratios (goal:
//      the review takes at most 1.5 times what git takes, in both);
//   2. growth from 1/8 to all of the change, with the ratio of each step to
//      the one before (linear time gives about 2.0 per doubling);
//   3. where the review's time goes on the whole change (processor time of
//      loading the change set, the rules, freeing, the rest of the call).
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { fmt, group, median, ratio as ratioText, verdict } from '../figures.mjs';
import { useScratchStateHome } from '../scratchStateHome.mjs';

useScratchStateHome();

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..', '..');

// Bump when the generated repository changes shape or content: a cached copy
// with another stamp is generated anew.
const GENERATOR_VERSION = 1;
const ADDED_LINES_PER_FILE = 100;
const NEW_FILE_EVERY = 20;  // one changed file in 20 is a new file, the rest modify an existing one
const FINDING_EVERY = 50;   // one changed file in 50 carries a planted finding
const MAIN_MOVES_FILES = 200;
const SEED = 'kestrelwood-review-bench';

// The two repositories: the standard one (200,000 changed lines), and one
// ten times larger in changed lines (2,000,000), made and measured only when
// asked for (--size large), to show that the growth stays linear and the
// memory bounded.
const SIZES = {
  standard: { folder: 'service-bench-repo', baseFiles: 20_000, changedFiles: 2_000 },
  large: { folder: 'service-bench-repo-large', baseFiles: 40_000, changedFiles: 20_000 },
};

/** The four branches of a size: 1/8, 1/4, 1/2 and all of its changed files. */
const scalesOf = (size) => [
  { branch: 'review-1of8', label: '1/8', files: size.changedFiles / 8 },
  { branch: 'review-1of4', label: '1/4', files: size.changedFiles / 4 },
  { branch: 'review-1of2', label: '1/2', files: size.changedFiles / 2 },
  { branch: 'review-all', label: 'all', files: size.changedFiles },
];

// ---------------------------------------------------------------- seeded randomness

function hashOf(...parts) {
  let h = 2166136261;
  for (const char of parts.join('\u0000')) {
    h ^= char.charCodeAt(0);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

/** mulberry32: small, fast and good enough to vary generated text. */
class Random {
  constructor(...seedParts) {
    this.state = hashOf(SEED, ...seedParts);
  }
  next() {
    this.state = (this.state + 0x6d2b79f5) | 0;
    let t = Math.imul(this.state ^ (this.state >>> 15), 1 | this.state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }
  int(below) {
    return Math.floor(this.next() * below);
  }
  between(low, high) {
    return low + this.int(high - low + 1);
  }
  pick(list) {
    return list[this.int(list.length)];
  }
  chance(p) {
    return this.next() < p;
  }
}

// ---------------------------------------------------------------- vocabulary

// Words for names and values. Ordinary lines must not look like findings, so
// words that a rule reacts to (secret-like names, debug calls, markers,
// focused or skipped tests, excluded folders) are filtered out.
const WORDS = `order invoice ledger cart price stock shelf parcel route fleet quote refund coupon basket tariff
  account balance payment receipt batch queue report metric sample window bucket region zone cluster node
  shard replica schedule slot booking ticket seat venue event channel message thread topic reader writer
  record entry field column table index cursor page chunk frame buffer stream socket request response header
  session profile member group role policy rule limit quota budget amount total count rate ratio score level
  status state phase stage step task job worker runner pool lease lock timer clock delay retry backoff
  timeout deadline window margin offset length width height depth weight volume area center border corner
  origin target source sink filter mapper reducer parser loader saver cache store catalog product variant
  supplier carrier warehouse depot pallet crate label barcode scanner printer customer address city
  country postal street district currency exchange ledger journal posting period quarter season
  forecast demand supply margin discount promotion campaign audience segment cohort funnel visit click view
  search query result ranking feature signal model vector matrix tensor graph edge vertex path
  planner solver optimizer tracker monitor probe health alarm notice digest summary detail preview archive`
  .split(/\s+/)
  .filter((w, i, all) => w && all.indexOf(w) === i)
  .filter((w) => !/key|secret|token|pass|cred|auth|todo|fixme|xxx|hack|print|debug|skip|only|^fit$|^xit$|ignore|disabl|vendor|generat|dist|lock|third|min$/i.test(w));

const SERVICES = 'billing catalog checkout delivery fulfilment inventory ledger loyalty notifications orders payments ' +
  'pricing procurement ratings recommendations returns routing search shipping storefront suppliers support ' +
  'warehouse analytics scheduling';
const SERVICE_NAMES = SERVICES.split(' ');
const AREAS = 'api core domain handlers jobs models repository routes services storage transport util validation ' +
  'workers adapters config events clients mapping reports';
const AREA_NAMES = AREAS.split(' ');
const ENVIRONMENTS = ['dev', 'staging', 'prod'];

const capital = (w) => w[0].toUpperCase() + w.slice(1);
const camel = (r, n = 2) => {
  const parts = Array.from({ length: n }, () => r.pick(WORDS));
  return parts[0] + parts.slice(1).map(capital).join('');
};
const snake = (r, n = 2) => Array.from({ length: n }, () => r.pick(WORDS)).join('_');
const kebab = (r, n = 2) => Array.from({ length: n }, () => r.pick(WORDS)).join('-');
const phrase = (r, n) => Array.from({ length: n }, () => r.pick(WORDS)).join(' ');

// ---------------------------------------------------------------- code files

/**
 * One language of ordinary code: a file is a header, functions (a signature,
 * statements, a tail) and a footer. Statements are the lines a change edits
 * or adds to; every statement names a fresh variable, so an added line never
 * equals a line already in the file and `git diff` counts it as added.
 */
const LANGUAGES = [
  {
    ext: 'cpp', comment: '//',
    header: (r, svc) => ['#include <cstdint>', '#include <vector>', '', `#include "${r.pick(AREA_NAMES)}/${r.pick(WORDS)}.hpp"`, '', `namespace ${svc} {`, ''],
    signature: (name, a, b) => `std::int64_t ${name}(std::int64_t ${a}, std::int64_t ${b}) {`,
    statement: (r, a, b) => `  const std::int64_t ${camel(r)}${r.int(1000)} = ${camel(r)}(${a}, ${r.pick([a, b])} + ${r.int(10000)});`,
    tail: (a) => [`  return ${a};`, '}', ''],
    footer: (svc) => [`}  // namespace ${svc}`],
    debug: (a, word) => `  std::cerr << "${word} " << ${a} << '\\n';`,
  },
  {
    ext: 'py', comment: '#',
    header: (r, svc) => [`"""The ${svc} ${r.pick(WORDS)} helpers."""`, 'import math', `from ${svc}.${r.pick(AREA_NAMES)} import ${r.pick(WORDS)}`, '', ''],
    signature: (name, a, b) => `def ${name}(${a}, ${b}):`,
    statement: (r, a, b) => `    ${snake(r)}_${r.int(1000)} = ${snake(r)}(${a}, ${r.pick([a, b])} + ${r.int(10000)})`,
    tail: (a) => [`    return ${a}`, '', ''],
    footer: () => [],
    debug: (a, word) => `    print(f"${word} {${a}}")`,
  },
  {
    ext: 'ts', comment: '//',
    header: (r) => [`import { ${camel(r)} } from './${r.pick(WORDS)}';`, `import { ${camel(r)} } from '../${r.pick(AREA_NAMES)}/${r.pick(WORDS)}';`, ''],
    signature: (name, a, b) => `export function ${name}(${a}: number, ${b}: number): number {`,
    statement: (r, a, b) => `  const ${camel(r)}${r.int(1000)} = ${camel(r)}(${a}, ${r.pick([a, b])} + ${r.int(10000)});`,
    tail: (a) => [`  return ${a};`, '}', ''],
    footer: () => [],
    debug: (a, word) => `  console.log('${word}', ${a});`,
  },
  {
    ext: 'go', comment: '//',
    header: (r, svc) => [`package ${svc}`, '', 'import (', '\t"fmt"', '\t"math"', ')', ''],
    signature: (name, a, b) => `func ${capital(name)}(${a} int64, ${b} int64) int64 {`,
    statement: (r, a, b) => `\t${camel(r)}${r.int(1000)} := ${camel(r)}(${a}, ${r.pick([a, b])}+${r.int(10000)})`,
    tail: (a) => [`\treturn ${a}`, '}', ''],
    footer: () => [],
    debug: (a, word) => `\tfmt.Println("${word}", ${a})`,
  },
  {
    ext: 'java', comment: '//',
    header: (r, svc, className) => [`package com.example.${svc}.${r.pick(AREA_NAMES)};`, '', 'import java.util.List;', '', `public final class ${className} {`, ''],
    signature: (name, a, b) => `  static long ${name}(long ${a}, long ${b}) {`,
    statement: (r, a, b) => `    final long ${camel(r)}${r.int(1000)} = ${camel(r)}(${a}, ${r.pick([a, b])} + ${r.int(10000)});`,
    tail: (a) => [`    return ${a};`, '  }', ''],
    footer: () => ['}'],
    debug: (a, word) => `    System.out.println("${word} " + ${a});`,
  },
  {
    ext: 'rs', comment: '//',
    header: (r) => [`use crate::${r.pick(AREA_NAMES)}::${r.pick(WORDS)};`, 'use std::collections::HashMap;', ''],
    signature: (name, a, b) => `pub fn ${name}(${a}: i64, ${b}: i64) -> i64 {`,
    statement: (r, a, b) => `    let ${snake(r)}_${r.int(1000)} = ${snake(r)}(${a}, ${r.pick([a, b])} + ${r.int(10000)});`,
    tail: (a) => [`    ${a}`, '}', ''],
    footer: () => [],
    debug: (a) => `    dbg!(${a});`,
  },
];

// A line of a generated file. `edit` is set on the lines a change may
// replace or add after, and makes a fresh line of the same kind.
const fixed = (text) => ({ text, edit: null });
const editable = (text, edit) => ({ text, edit });

function functionLines(lang, r, bodyCount) {
  const name = lang.ext === 'py' || lang.ext === 'rs' ? snake(r) : camel(r);
  const [a, b] = [r.pick(WORDS), r.pick(WORDS) + 'Next'].map((w) => (lang.ext === 'py' || lang.ext === 'rs' ? w.toLowerCase() : w));
  const edit = (rr) => lang.statement(rr, a, b);
  return [
    fixed(lang.signature(name, a, b)),
    ...Array.from({ length: bodyCount }, () => editable(edit(r), edit)),
    ...lang.tail(a).map(fixed),
  ].map((line) => Object.assign(line, { debugArg: a }));
}

function codeFile(lang, r, svc, className, { exactLines = 0 } = {}) {
  const lines = [...lang.header(r, svc, className).map(fixed)];
  const footer = lang.footer(svc).map(fixed);
  const tailSize = lang.tail('x').length;
  if (exactLines) {
    // A new file of exactly `exactLines` lines: whole functions, the last one
    // sized (or, when very little is left, cut) to fill what is left.
    let left = exactLines - lines.length - footer.length;
    while (left > 0) {
      const body = left - 1 - tailSize <= 10 ? Math.max(left - 1 - tailSize, 0) : r.between(3, 8);
      const fn = functionLines(lang, r, body);
      lines.push(...fn.slice(0, left));
      left -= Math.min(fn.length, left);
    }
  } else {
    for (let f = r.between(4, 18); f > 0; f--) lines.push(...functionLines(lang, r, r.between(3, 8)));
  }
  lines.push(...footer);
  return lines;
}

// ---------------------------------------------------------------- Terraform and YAML files

const TF_RESOURCES = [
  (r, name) => [`resource "aws_sqs_queue" "${name}" {`, `  name                      = "${name.replace(/_/g, '-')}"`,
    `  delay_seconds             = ${r.int(30)}`, `  message_retention_seconds = ${r.between(3600, 1209600)}`],
  (r, name) => [`resource "aws_cloudwatch_log_group" "${name}" {`, `  name              = "/services/${name.replace(/_/g, '-')}"`,
    `  retention_in_days = ${r.pick([7, 14, 30, 90])}`],
  (r, name) => [`resource "aws_route53_record" "${name}" {`, '  zone_id = var.zone_id', `  name    = "${kebab(r)}.internal.example.com"`,
    '  type    = "CNAME"', `  ttl     = ${r.pick([60, 300, 3600])}`, `  records = ["${kebab(r)}.internal.example.com"]`],
];

function terraformFile(r, svc) {
  const entry = (rr) => `    ${snake(rr)}_${rr.int(1000)} = "${kebab(rr)}"`;
  const lines = [fixed(`# The ${svc} ${r.pick(WORDS)} resources.`), fixed('')];
  lines.push(fixed('locals {'));
  for (let n = r.between(6, 14); n > 0; n--) lines.push(editable(entry(r).slice(2), (rr) => entry(rr).slice(2)));
  lines.push(fixed('}'), fixed(''));
  for (let b = r.between(3, 8); b > 0; b--) {
    const name = `${snake(r)}_${r.int(100)}`;
    lines.push(...r.pick(TF_RESOURCES)(r, name).map(fixed));
    lines.push(fixed(''), fixed('  tags = {'), fixed(`    Service = "${svc}"`));
    for (let n = r.between(1, 4); n > 0; n--) lines.push(editable(entry(r), entry));
    lines.push(fixed('  }'), fixed('}'), fixed(''));
  }
  return lines;
}

function openCidrBlock(r, svc) {
  const name = snake(r);
  return [
    '',
    `resource "aws_security_group_rule" "${name}_operator_ssh" {`,
    `  description       = "Operator access to ${svc} ${name.replace(/_/g, ' ')}"`,
    '  type              = "ingress"',
    '  from_port         = 22',
    '  to_port           = 22',
    '  protocol          = "tcp"',
    '  cidr_blocks       = ["0.0.0.0/0"]',
    `  security_group_id = aws_security_group.${svc}_${name}.id`,
    '}',
  ];
}

function configYamlFile(r, svc) {
  const entry = (rr) => `  ${snake(rr)}_${rr.int(1000)}: ${rr.chance(0.5) ? rr.int(100000) : `"${kebab(rr)}"`}`;
  const lines = [fixed(`# Settings of the ${svc} service.`)];
  for (let s = r.between(3, 9); s > 0; s--) {
    lines.push(fixed(`${snake(r)}_${r.int(100)}:`));
    for (let n = r.between(3, 12); n > 0; n--) lines.push(editable(entry(r), entry));
    lines.push(fixed(''));
  }
  return lines;
}

function ansibleTasksFile(r, svc) {
  const item = (rr) => `    - "${kebab(rr)}=1.${rr.int(40)}.${rr.int(100)}"`;
  const lines = [fixed('---')];
  for (let t = r.between(3, 9); t > 0; t--) {
    const word = r.pick(WORDS);
    const task = lines.length === 1 ? 0 : r.int(3);  // the first task has items a change can edit
    if (task === 0) {
      lines.push(...[`- name: Install the ${svc} ${word} packages`, '  ansible.builtin.apt:', '    name: "{{ item }}"', '    state: present', '  loop:'].map(fixed));
      for (let n = r.between(3, 12); n > 0; n--) lines.push(editable(item(r), item));
    } else if (task === 1) {
      lines.push(...[`- name: Render the ${svc} ${word} settings`, '  ansible.builtin.template:', `    src: ${word}.conf.j2`,
        `    dest: /etc/${svc}/${word}-${r.int(100)}.conf`, '    owner: root', '    mode: "0644"'].map(fixed));
    } else {
      lines.push(...[`- name: Keep ${svc} ${word} running`, '  ansible.builtin.service:', `    name: ${svc}-${word}`,
        '    state: started', '    enabled: true'].map(fixed));
    }
    lines.push(fixed(''));
  }
  return lines;
}

function ignoredErrorTask(r, svc) {
  return [`- name: Restart ${svc} after the ${phrase(r, 2)} change`, `  ansible.builtin.command: systemctl restart ${svc}`, '  ignore_errors: true', ''];
}

function accessKeyLine(r) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';
  const key = Array.from({ length: 16 }, () => alphabet[r.int(alphabet.length)]).join('');
  return `  access_key_id: AKIA${key}`;
}

// ---------------------------------------------------------------- the repository's files

/** Path and base content of file `index` of the base commit; deterministic. */
function baseFile(index, usedPaths) {
  const r = new Random('file', index);
  const svc = r.pick(SERVICE_NAMES);
  const draw = r.next();
  let path;
  let kind;
  let lines;
  let lang = null;
  if (draw < 0.06) {
    kind = 'terraform';
    path = `infra/${r.pick(ENVIRONMENTS)}/${svc}/${r.pick(WORDS)}`;
    lines = terraformFile(r, svc);
  } else if (draw < 0.09) {
    kind = 'config';
    path = `config/${svc}/${r.pick(WORDS)}`;
    lines = configYamlFile(r, svc);
  } else if (draw < 0.12) {
    kind = 'ansible';
    path = `deploy/roles/${svc}/tasks/${r.pick(WORDS)}`;
    lines = ansibleTasksFile(r, svc);
  } else {
    kind = 'code';
    // A service keeps to two languages, as real services mostly do.
    const serviceIndex = SERVICE_NAMES.indexOf(svc);
    lang = LANGUAGES[(serviceIndex + r.int(2)) % LANGUAGES.length];
    const name = `${r.pick(WORDS)}_${r.pick(WORDS)}`;
    path = `services/${svc}/${r.pick(AREA_NAMES)}/${lang.ext === 'java' ? capital(camel(r)) : name}`;
    lines = codeFile(lang, r, svc, path.slice(path.lastIndexOf('/') + 1));
  }
  const ext = { terraform: 'tf', config: 'yml', ansible: 'yml', code: lang?.ext }[kind];
  path = uniquePath(path, ext, usedPaths);
  return { path, kind, lang, svc, lines };
}

function uniquePath(stem, ext, usedPaths) {
  let path = `${stem}.${ext}`;
  for (let n = 2; usedPaths.has(path); n++) path = `${stem}_${n}.${ext}`;
  usedPaths.add(path);
  return path;
}

const textOf = (lines) => lines.map((l) => (typeof l === 'string' ? l : l.text)).join('\n') + '\n';

/** Splits `total` into `parts` positive-or-zero shares at random. */
function shares(r, total, parts) {
  const cuts = Array.from({ length: parts - 1 }, () => r.int(total + 1)).sort((a, b) => a - b);
  return [...cuts, total].map((cut, i) => cut - (i ? cuts[i - 1] : 0));
}

const plantsFinding = (changedIndex) => changedIndex % FINDING_EVERY === 7;
// The kinds of file that carry the planted findings, slot after slot (five
// slots to each 1/8 of the change): every 1/8 has TODOs or debug output, an
// open CIDR and an ignored error; every second 1/8 an access key.
const PLANTED_KINDS = ['code', 'terraform', 'code', 'ansible', 'code', 'code', 'terraform', 'code', 'ansible', 'config'];

/** The finding planted in a changed file of this kind, as lines to insert
 *  after an edited line (`inline`) or at the end of the file (`appended`). */
function plantedFinding(file, r, changedIndex, debugArg) {
  if (file.kind === 'terraform') return { appended: openCidrBlock(r, file.svc) };
  if (file.kind === 'ansible') return { appended: ignoredErrorTask(r, file.svc) };
  if (file.kind === 'config') return { inline: [accessKeyLine(r)] };
  const indent = file.lang.statement(r, 'a', 'b').match(/^\s*/)[0];
  if ((changedIndex / FINDING_EVERY) % 2 < 1) {
    return { inline: [`${indent}${file.lang.comment} TODO: ${phrase(r, 4)} before the ${r.pick(WORDS)} release`] };
  }
  return { inline: [file.lang.debug(debugArg, r.pick(WORDS))] };
}

/**
 * The changed version of a base file: a few hunks, each replacing a run of
 * editable lines and adding new lines after it, with exactly
 * ADDED_LINES_PER_FILE added lines in all (replaced lines count as added).
 */
function changedVersion(file, changedIndex) {
  const r = new Random('change', changedIndex);
  const lines = file.lines;
  const editableAt = lines.map((l, i) => (l.edit ? i : -1)).filter((i) => i >= 0);
  const hunks = Math.min(r.between(3, 8), editableAt.length);
  const anchors = [...new Set(Array.from({ length: hunks }, () => r.int(editableAt.length)))].sort((a, b) => a - b);
  const planted = plantsFinding(changedIndex)
    ? plantedFinding(file, r, changedIndex, lines[editableAt[anchors[0]]]?.debugArg ?? 'value')
    : {};
  const plantedCount = (planted.inline?.length ?? 0) + (planted.appended?.length ?? 0);

  // Replaced runs: up to a third of the editable lines, never past the next anchor.
  const replaced = new Set();
  const wanted = shares(r, Math.min(Math.floor(editableAt.length / 3), 40), anchors.length);
  const runEnd = anchors.map((start, k) => {
    const limit = k + 1 < anchors.length ? anchors[k + 1] : editableAt.length;
    const end = Math.min(start + wanted[k], limit);
    for (let p = start; p < end; p++) replaced.add(editableAt[p]);
    return editableAt[Math.max(end - 1, start)];
  });
  const inserted = shares(r, ADDED_LINES_PER_FILE - replaced.size - plantedCount, anchors.length);

  const out = [];
  lines.forEach((line, i) => {
    out.push(replaced.has(i) ? line.edit(r) : line.text);
    const k = runEnd.indexOf(i);
    if (k < 0) return;
    for (let n = 0; n < inserted[k]; n++) out.push(line.edit(r));
    if (k === 0 && planted.inline) out.push(...planted.inline);
  });
  if (planted.appended) out.push(...planted.appended);
  return textOf(out);
}

/** A new file of ADDED_LINES_PER_FILE lines of ordinary code. */
function newFile(changedIndex, usedPaths) {
  const r = new Random('new', changedIndex);
  const svc = r.pick(SERVICE_NAMES);
  const lang = LANGUAGES[(SERVICE_NAMES.indexOf(svc) + r.int(2)) % LANGUAGES.length];
  const stem = `services/${svc}/${r.pick(AREA_NAMES)}/${lang.ext === 'java' ? capital(camel(r)) : `${r.pick(WORDS)}_${r.pick(WORDS)}`}`;
  const path = uniquePath(stem, lang.ext, usedPaths);
  const lines = codeFile(lang, r, svc, stem.slice(stem.lastIndexOf('/') + 1), { exactLines: ADDED_LINES_PER_FILE });
  return { path, text: textOf(lines) };
}

// ---------------------------------------------------------------- generation through git fast-import

class FastImport {
  constructor(repo) {
    this.child = spawn('git', ['-C', repo, 'fast-import', '--quiet'], { stdio: ['pipe', 'inherit', 'inherit'] });
    this.exited = once(this.child, 'exit');
    this.pending = [];
    this.pendingBytes = 0;
  }
  async write(text) {
    this.pending.push(text);
    this.pendingBytes += text.length;
    if (this.pendingBytes > 1 << 20) await this.flush();
  }
  async flush() {
    const chunk = this.pending.join('');
    this.pending = [];
    this.pendingBytes = 0;
    if (!this.child.stdin.write(chunk)) await once(this.child.stdin, 'drain');
  }
  data(text) {
    return `data ${Buffer.byteLength(text)}\n${text}\n`;
  }
  async commit(ref, { mark, from, time, message }) {
    await this.write(`commit ${ref}\nmark :${mark}\ncommitter Kestrelwood Bench <bench@example.invalid> ${time} +0000\n` +
      this.data(message) + (from ? `from :${from}\n` : ''));
  }
  async close() {
    await this.flush();
    this.child.stdin.end();
    const [code] = await this.exited;
    if (code !== 0) throw new Error(`git fast-import exited with ${code}`);
  }
}

const git = (repo, ...args) => execFileSync('git', ['-C', repo, ...args], { encoding: 'utf8', env: gitEnvironment(), maxBuffer: 1 << 26 }).trim();

/** Git as a user without personal settings would run it, for both sides. */
function gitEnvironment() {
  return { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null', GIT_PAGER: 'cat', LC_ALL: 'C' };
}

async function generateRepository(repo, size, log) {
  const { baseFiles: BASE_FILES, changedFiles: CHANGED_FILES } = size;
  const SCALES = scalesOf(size);
  const startedAt = Date.now();
  const phase = (what) => log(`  ${what} after ${((Date.now() - startedAt) / 1000).toFixed(1)} s`);
  mkdirSync(repo, { recursive: true });
  git(repo, 'init', '-q', '-b', 'main');
  const importer = new FastImport(repo);

  // The base commit: BASE_FILES files and a README.
  const usedPaths = new Set();
  const files = Array.from({ length: BASE_FILES }, (_, i) => baseFile(i, usedPaths));
  await importer.commit('refs/heads/main', { mark: 1, time: 1_700_000_000, message: 'Start the services\n' });
  const inline = (path, text) => `M 100644 inline ${path}\n${importer.data(text)}`;
  await importer.write(inline('README.md', '# Services\n\nThe generated repository of the review benchmark.\n'));
  for (const file of files) await importer.write(inline(file.path, textOf(file.lines)));

  // The changed files, in the order the branches take them: a seeded
  // shuffle of the base files, with a new file in every NEW_FILE_EVERY.
  const order = Array.from({ length: BASE_FILES }, (_, i) => i);
  const shuffle = new Random('shuffle');
  for (let i = order.length - 1; i > 0; i--) {
    const j = shuffle.int(i + 1);
    [order[i], order[j]] = [order[j], order[i]];
  }
  const changed = [];
  for (let c = 0, next = 0; c < CHANGED_FILES; c++) {
    if (c % NEW_FILE_EVERY === NEW_FILE_EVERY - 1) {
      const fresh = newFile(c, usedPaths);
      changed.push({ path: fresh.path, text: fresh.text });
    } else {
      if (plantsFinding(c)) {
        // The finding's kind is set by its slot: bring the next file of that kind forward.
        const wanted = PLANTED_KINDS[Math.floor(c / FINDING_EVERY) % PLANTED_KINDS.length];
        const at = order.findIndex((index, q) => q >= next && files[index].kind === wanted);
        [order[next], order[at]] = [order[at], order[next]];
      }
      const file = files[order[next++]];
      changed.push({ path: file.path, text: changedVersion(file, c) });
    }
  }
  for (const [c, change] of changed.entries()) await importer.write(`blob\nmark :${1000 + c}\n${importer.data(change.text)}`);

  for (const [k, scale] of SCALES.entries()) {
    await importer.commit(`refs/heads/${scale.branch}`, {
      mark: 10 + k, from: 1, time: 1_700_000_100 + k, message: `Change ${scale.files} files\n`,
    });
    for (let c = 0; c < scale.files; c++) await importer.write(`M 100644 :${1000 + c} ${changed[c].path}\n`);
  }

  // main moves on with files no branch touches.
  await importer.commit('refs/heads/main', { mark: 2, from: 1, time: 1_700_000_200, message: 'Tidy notes\n' });
  const untouched = order.slice(CHANGED_FILES);
  for (let m = 0; m < MAIN_MOVES_FILES; m++) {
    const file = files[untouched[m]];
    const comment = file.lang?.comment ?? '#';
    await importer.write(inline(file.path, textOf(file.lines) + `${comment} Reviewed for the ${phrase(new Random('main', m), 2)} audit.\n`));
  }
  await importer.close();
  phase('imported');
  git(repo, 'repack', '-a', '-d', '-q');
  phase('repacked');
  git(repo, 'reset', '-q', '--hard', 'main');
  phase('checked out');
}

function folderBytes(folder) {
  return Number(execFileSync('du', ['-sb', folder], { encoding: 'utf8' }).split('\t')[0]);
}

/** The generated repository, made unless a copy with the same stamp exists. */
export async function preparedRepository(buildDir, { size = SIZES.standard, regenerate = false, log = console.error } = {}) {
  const home = join(buildDir, size.folder);
  const repo = join(home, 'repo');
  const stampFile = join(home, 'stamp.json');
  const SCALES = scalesOf(size);
  const parameters = { GENERATOR_VERSION, BASE_FILES: size.baseFiles, CHANGED_FILES: size.changedFiles, ADDED_LINES_PER_FILE,
    NEW_FILE_EVERY, FINDING_EVERY, MAIN_MOVES_FILES, SCALES, SEED };
  if (!regenerate && existsSync(stampFile)) {
    const stamp = JSON.parse(readFileSync(stampFile, 'utf8'));
    if (JSON.stringify(stamp.parameters) === JSON.stringify(parameters) && existsSync(repo)) return { ...stamp, repo, cached: true };
  }
  // A stale copy goes first; the new one is made aside and moved in whole,
  // so an interrupted run leaves no repository that looks ready.
  rmSync(stampFile, { force: true });
  rmSync(repo, { recursive: true, force: true });
  const partial = join(home, 'repo.partial');
  rmSync(partial, { recursive: true, force: true });
  log(`generating the review benchmark repository in ${repo} ...`);
  const startedAt = Date.now();
  await generateRepository(partial, size, log);
  renameSync(partial, repo);
  const generationSeconds = (Date.now() - startedAt) / 1000;

  const branches = {};
  for (const scale of SCALES) {
    const mergeBase = git(repo, 'merge-base', 'main', scale.branch);
    const stat = git(repo, 'diff', '--shortstat', mergeBase, scale.branch);
    const number = (pattern) => Number(pattern.exec(stat)?.[1] ?? 0);
    branches[scale.branch] = {
      mergeBase, files: number(/(\d+) files? changed/), added: number(/(\d+) insertions?/), removed: number(/(\d+) deletions?/),
    };
  }
  const stamp = {
    parameters,
    generationSeconds,
    trackedFiles: git(repo, 'ls-files').split('\n').length,
    packBytes: folderBytes(join(repo, '.git')),
    workTreeBytes: folderBytes(repo) - folderBytes(join(repo, '.git')),
    branches,
  };
  writeFileSync(stampFile, JSON.stringify(stamp, null, 2));
  return { ...stamp, repo, cached: false };
}

// ---------------------------------------------------------------- measuring

function measure(driver, command, cwd) {
  const text = execFileSync(driver, ['--measure', '--', ...command], { encoding: 'utf8', cwd, env: gitEnvironment() });
  const figures = JSON.parse(text.trim().split('\n').pop());
  if (figures.exitCode !== 0) throw new Error(`${command.join(' ')} exited with ${figures.exitCode}: ${JSON.stringify(figures.output)}`);
  return figures;
}

const mb = (kb) => fmt(kb / 1024, 1);

function tableLines(header, rows) {
  const widths = header.map((h, i) => Math.max(String(h).length, ...rows.map((r) => String(r[i] ?? '').length)));
  const line = (cells) => cells.map((cell, i) => String(cell).padEnd(widths[i])).join('  ').trimEnd();
  return [line(header), line(widths.map((w) => '-'.repeat(w))), ...rows.map(line)];
}

function buildDriver(buildDir) {
  console.error(`building review_bench into ${buildDir} ...`);
  if (!existsSync(join(buildDir, 'build.ninja'))) {
    execFileSync('cmake', ['-S', root, '-B', buildDir, '-G', 'Ninja', '-DCMAKE_BUILD_TYPE=RelWithDebInfo'], { stdio: ['ignore', 'ignore', 'inherit'] });
  }
  execFileSync('cmake', ['--build', buildDir, '-j2', '--target', 'review_bench'], { stdio: ['ignore', 'ignore', 'inherit'] });
}

/**
 * Runs the whole benchmark, printing through `out`; answers the target rows
 * ([target, figure, verdict]) for a summary table.
 */
export async function runServiceBench({ rounds = 3, buildDir = join(root, 'build-bench'), build = true, regenerate = false, size: sizeName = 'standard', out = console.log } = {}) {
  const size = SIZES[sizeName];
  if (!size) throw new Error(`unknown size ${sizeName}: ${Object.keys(SIZES).join(' or ')}`);
  const SCALES = scalesOf(size);
  buildDir = resolve(buildDir);
  if (build) buildDriver(buildDir);
  const driver = join(buildDir, 'bench', 'review_bench');
  if (!existsSync(driver)) throw new Error(`${driver} is missing: build the review_bench target (or leave out --no-build)`);
  const prepared = await preparedRepository(buildDir, { size, regenerate });
  const { repo } = prepared;

  const loadAtStart = loadavg();
  const runs = Object.fromEntries(SCALES.map((s) => [s.branch, { git: [], review: [] }]));
  for (let round = rounds > 0 ? -1 : 0; round < rounds; round++) {
    for (const scale of SCALES) {
      const { mergeBase } = prepared.branches[scale.branch];
      const sides = {
        git: () => measure(driver, ['git', 'diff', '--stat', mergeBase, scale.branch], repo),
        review: () => measure(driver, [driver, repo, 'main', scale.branch], repo),
      };
      const order = round % 2 === 0 ? ['git', 'review'] : ['review', 'git'];
      for (const side of order) {
        const figures = sides[side]();
        if (side === 'review' && figures.output?.status !== 200) throw new Error(`review of ${scale.branch} failed: ${JSON.stringify(figures.output)}`);
        if (round >= 0) runs[scale.branch][side].push(figures);
      }
      console.error(`round ${round < 0 ? 'warm-up' : round + 1}: ${scale.branch} done`);
    }
  }
  const split = measure(driver, [driver, '--split', repo, 'main', SCALES.at(-1).branch], repo).output;

  const m = (branch, side, pick) => median(runs[branch][side].map(pick));
  const wall = (b, side) => m(b, side, (f) => f.wallMs);
  const rss = (b, side) => m(b, side, (f) => f.maxRssKb);
  const inProcess = (b) => m(b, 'review', (f) => f.output.ms);
  const processor = (b, side) => m(b, side, (f) => f.userMs + f.sysMs);

  const lines = [];
  const say = (text = '') => lines.push(text);
  const all = SCALES.at(-1).branch;
  const allStats = prepared.branches[all];
  say(`## Review service against \`git diff --stat <merge base> <branch>\` on a generated repository` +
    (sizeName === 'standard' ? '' : ` (${sizeName}: ten times the changed lines)`));
  say(`   ${group(prepared.trackedFiles)} files; .git ${fmt(prepared.packBytes / 2 ** 20, 1)} MB, work tree ${fmt(prepared.workTreeBytes / 2 ** 20, 1)} MB; ` +
    `${prepared.cached ? 'cached copy (generated' : 'generated'} in ${fmt(prepared.generationSeconds, 1)} s${prepared.cached ? ')' : ''} ` +
    `with git fast-import; whole change: ${group(allStats.files)} files, +${group(allStats.added)} -${group(allStats.removed)} lines.`);
  say(`   Each side is a fresh child of \`review_bench --measure\`: wall time from posix_spawn to wait4, peak memory = the child's`);
  say(`   maximum RSS from wait4, standard output drained through a pipe. Review = review_bench, one POST /review through the`);
  say(`   service's api (offline rules), process start included; "in process" = the handle() call alone.`);
  say(`   Median of ${rounds} rounds after a warm-up round; the side that runs first alternates every round. CPU = user + system`);
  say(`   time of the child (from wait4), less sensitive than wall time to other work on the machine: load average ` +
    `${loadAtStart.map((l) => l.toFixed(2)).join(' ')} at the start, ${loadavg().map((l) => l.toFixed(2)).join(' ')} at the end.`);
  for (const l of tableLines(
    ['change', 'files', 'added', 'removed', 'git ms', 'review ms', 'review/git', 'in process ms', 'CPU review/git',
      'git RSS MB', 'review RSS MB', 'RSS review/git', 'suggestions'],
    SCALES.map((s) => {
      const b = s.branch;
      const stats = prepared.branches[b];
      return [s.label, group(stats.files), group(stats.added), group(stats.removed), fmt(wall(b, 'git')), fmt(wall(b, 'review')),
        ratioText(wall(b, 'review'), wall(b, 'git')), fmt(inProcess(b)), ratioText(processor(b, 'review'), processor(b, 'git')),
        mb(rss(b, 'git')), mb(rss(b, 'review')),
        ratioText(rss(b, 'review'), rss(b, 'git')), runs[b].review[0]?.output.suggestions ?? 'n/a'];
    }),
  )) say(`   ${l}`);
  say(`   per-run wall ms (all): git ${runs[all].git.map((f) => fmt(f.wallMs)).join(' ')} | review ${runs[all].review.map((f) => fmt(f.wallMs)).join(' ')}`);
  say(`   CPU ms (all, median): git user ${fmt(m(all, 'git', (f) => f.userMs))} + sys ${fmt(m(all, 'git', (f) => f.sysMs))}; ` +
    `review user ${fmt(m(all, 'review', (f) => f.userMs))} + sys ${fmt(m(all, 'review', (f) => f.sysMs))}`);

  say('');
  say(`## Review time from 1/8 to all of the change (each step doubles the change; linear growth gives about 2.0)`);
  const step = (pick) => SCALES.map((s, i) => (i === 0 ? '' : (pick(s.branch) / pick(SCALES[i - 1].branch)).toFixed(2)));
  const reviewSteps = step((b) => wall(b, 'review'));
  const inProcessSteps = step(inProcess);
  const gitSteps = step((b) => wall(b, 'git'));
  for (const l of tableLines(
    ['change', 'files', 'review ms', 'step', 'in process ms', 'step', 'git ms', 'step', 'review RSS MB'],
    SCALES.map((s, i) => [s.label, group(prepared.branches[s.branch].files), fmt(wall(s.branch, 'review')), reviewSteps[i],
      fmt(inProcess(s.branch)), inProcessSteps[i], fmt(wall(s.branch, 'git')), gitSteps[i], mb(rss(s.branch, 'review'))]),
  )) say(`   ${l}`);

  say('');
  say(`## Where the review's time goes (whole change; review_bench --split: each part timed on its own in one process,`);
  say(`   processor time, median of 3)`);
  const parts = split.split;
  const rest = parts.handleCpuMs - parts.changeSetCpuMs - parts.rulesCpuMs - parts.freeCpuMs;
  for (const l of tableLines(['part', 'CPU ms', 'share of handle()'], [
    ['loading the change set (libgit2: merge base, tree diff, blobs, patches; attributes; line copies)', fmt(parts.changeSetCpuMs), ratioText(parts.changeSetCpuMs, parts.handleCpuMs)],
    ['offline rules (template detection, secrets, diff smells, Terraform, Ansible)', fmt(parts.rulesCpuMs), ratioText(parts.rulesCpuMs, parts.handleCpuMs)],
    ['freeing the change set', fmt(parts.freeCpuMs), ratioText(parts.freeCpuMs, parts.handleCpuMs)],
    // The parts timed apart can add up to a little more than the whole (a
    // later run finds the heap already grown): then the rest is nil.
    ['the rest of handle() (request, ordering, messages, summary, fixes kept)', rest > 0 ? fmt(rest) : '~0', rest > 0 ? ratioText(rest, parts.handleCpuMs) : ''],
    ['handle() whole', fmt(parts.handleCpuMs), ''],
    ['response body to JSON text (once, wall ms)', fmt(split.jsonMs, 1), `${group(split.bodyBytes)} bytes`],
  ])) say(`   ${l}`);
  say(`   change set: ${group(split.files)} files reviewed, ${group(split.skipped)} skipped, ${group(split.addedLines)} added lines, ` +
    `${group(split.findings)} findings; summary: ${JSON.stringify(String(split.summary).slice(0, 160))}`);

  const timeRatio = wall(all, 'review') / wall(all, 'git');
  const memoryRatio = rss(all, 'review') / rss(all, 'git');
  const worstStep = Math.max(...reviewSteps.filter(Boolean).map(Number));
  const checks = [
    [`review time <= 1.5x git diff --stat (whole ${sizeName} change)`, ratioText(wall(all, 'review'), wall(all, 'git')), verdict(timeRatio <= 1.5)],
    [`review peak memory <= 1.5x git diff --stat (whole ${sizeName} change)`, ratioText(rss(all, 'review'), rss(all, 'git')), verdict(memoryRatio <= 1.5)],
    [`review time per doubling of the ${sizeName} change (linear: about 2.0)`, `largest step ${worstStep.toFixed(2)}`, worstStep <= 2.3 ? 'linear' : 'faster than linear'],
  ];
  for (const l of lines) out(l);
  return { checks };
}

// Run on its own: prints the sections and the targets.
if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const argv = process.argv.slice(2);
  const option = (name, fallback) => (argv.includes(name) ? argv[argv.indexOf(name) + 1] : fallback);
  const { checks } = await runServiceBench({
    rounds: Number(option('--rounds', '3')),
    buildDir: resolve(option('--build-dir', 'build-bench')),
    build: !argv.includes('--no-build'),
    regenerate: argv.includes('--regenerate'),
    size: option('--size', 'standard'),
  });
  console.log('\n## Targets');
  for (const l of tableLines(['target', 'figure', 'verdict'], checks)) console.log(l);
}

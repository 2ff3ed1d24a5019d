// The built page in Chromium against the real review service with a
// stand-in `claude` first on PATH (answering as the real tool does): the
// provider selector offers it, a review with it draws its finding as a
// card next to the offline secret finding, and Apply of its fix changes the
// file. The stand-in records what it was given: the prompt on standard
// input, the read-only options, no secret.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startReviewServiceProcess, type ReviewServiceProcess } from '../fixtures/review-service-process.mjs';
import { FEATURE_TERRAFORM, makeReviewRepository, OPEN_SSH_LINE } from '../fixtures/review-repository.mjs';
import { startHarness, type Harness, type PageSession } from './harness';
import { optionsOf, screen } from './reviewClientSetup';

const STANDINS = fileURLToPath(new URL('../fixtures/model-tools', import.meta.url));
const AWS_KEY = 'AKIA' + 'Y3KQ7TESTV4LMN2X';

let harness: Harness;
let service: ReviewServiceProcess;
let work: string;
let session: PageSession | undefined;
const repositories: string[] = [];

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'kw-ai-provider-'));
  // Only claude is on PATH: a folder holding a link to its stand-in.
  const bin = join(work, 'bin');
  const record = join(work, 'record');
  mkdirSync(bin);
  mkdirSync(record);
  symlinkSync(join(STANDINS, 'claude'), join(bin, 'claude'));
  const answer = join(work, 'answer.json');
  writeFileSync(
    answer,
    'Here is the review:\n```json\n' +
      JSON.stringify({
        summary: 'The change opens SSH to the world.',
        findings: [
          {
            file: 'main.tf',
            start_line: OPEN_SSH_LINE,
            end_line: OPEN_SSH_LINE,
            severity: 'high',
            category: 'security',
            title: 'SSH open to the world',
            explanation: 'Port 22 accepts connections from any address.',
            recommendation: 'Allow only the internal network.',
            existing_lines: ['    cidr_blocks = ["0.0.0.0/0"]'],
            improved_lines: ['    cidr_blocks = ["172.16.0.0/12"]'],
          },
          { file: 'main.tf', start_line: 2, title: 'Comment on an unchanged line' },
        ],
      }) +
      '\n```\n',
  );
  harness = await startHarness();
  service = await startReviewServiceProcess({
    origins: [harness.pageOrigin],
    waitForPortMs: 540_000,
    env: {
      PATH: `${bin}:${process.env.PATH}`,
      KESTRELWOOD_STANDIN_ANSWER: answer,
      KESTRELWOOD_STANDIN_RECORD: record,
    },
  });
}, 600_000);
afterAll(async () => {
  await session?.close();
  await service?.stop();
  await harness?.close();
  for (const dir of [...repositories, work]) if (dir) rmSync(dir, { recursive: true, force: true });
});

describe('a review by a command-line AI tool', () => {
  it('offers claude, draws its findings with the secret the rules found, and applies its fix', async () => {
    const repo = makeReviewRepository();
    repositories.push(repo.dir);
    repo.write('deploy.env', `AWS_ACCESS_KEY_ID=${AWS_KEY}\n`);
    repo.git('add', 'deploy.env');
    repo.git('commit', '-q', '-m', 'deployment settings');

    session = await harness.openPage({ bridge: { 'Dialog.openDialog': () => ({ ok: repo.dir }) } });
    const view = screen(session.page);
    // The first look at the providers runs each tool's sign-in probe: slow on a busy machine.
    await expect.poll(() => view.badge.textContent(), { timeout: 20_000 }).toBe('🤖 2 AI Provider(s) Available');
    await view.selectRepository.click();
    await view.runButton.waitFor();
    const providers = (await optionsOf(view.providerSelect)).map((option) => [option.value, option.text, option.disabled]);
    expect(providers[1]).toEqual(['claude', '🧠 Claude Code ', false]);
    expect(providers).toContainEqual(['gemini', '💎 Gemini CLI (not installed) (Not Available)', true]);

    await view.providerSelect.selectOption('claude');
    await view.templateSelect.selectOption('terraform');
    await view.runButton.click();
    await view.results.waitFor();
    expect(await session.page.locator('.summary').textContent()).toContain('Claude Code');

    const card = session.page.locator('.review-item').filter({ hasText: 'SSH open to the world' });
    await expect.poll(() => card.count()).toBe(1);
    expect(await card.textContent()).toContain(`main.tf:${OPEN_SSH_LINE}`);
    expect(await card.locator('.severity-badge').textContent()).toBe('HIGH');
    expect(await card.locator('.code-block').first().textContent()).toContain('172.16.0.0/12');
    // The finding on an unchanged line is dropped; the secret is reported by the rules.
    expect(await session.page.locator('.review-item').filter({ hasText: 'Comment on an unchanged line' }).count()).toBe(0);
    const secret = session.page.locator('.review-item').filter({ hasText: 'deploy.env:1' });
    await expect.poll(() => secret.count()).toBe(1);
    expect(await secret.textContent()).not.toContain(AWS_KEY);

    await card.getByRole('button', { name: /Apply/ }).click();
    await expect.poll(() => session!.alerts.length).toBe(1);
    expect(session.alerts[0]).toMatch(/^✅ /);
    const lines = FEATURE_TERRAFORM.split('\n');
    lines[OPEN_SSH_LINE - 1] = lines[OPEN_SSH_LINE - 1]!.replace('0.0.0.0/0', '172.16.0.0/12');
    expect(readFileSync(join(repo.dir, 'main.tf'), 'utf8')).toBe(lines.join('\n'));

    // What the tool was given: the prompt on standard input, never the key,
    // and no tools to edit files or run commands.
    const runs = readdirSync(join(work, 'record')).filter((name) => existsSync(join(work, 'record', name, 'stdin')));
    expect(runs.length).toBe(1);
    const run = join(work, 'record', runs[0]!);
    const stdin = readFileSync(join(run, 'stdin'), 'utf8');
    expect(stdin).toContain('### File: main.tf');
    expect(stdin).toContain(`${String(OPEN_SSH_LINE).padStart(6)} +     cidr_blocks = ["0.0.0.0/0"]`);
    expect(stdin).not.toContain(AWS_KEY);
    const argv = readFileSync(join(run, 'argv'), 'utf8').split('\n');
    expect(argv).toContain('--tools');
    expect(argv[argv.indexOf('--tools') + 1]).toBe('');
    expect(argv).toContain('stream-json');
    expect(argv.join('\n')).not.toContain('cidr_blocks');
    expect(session.pageErrors).toEqual([]);
  });
});

/// <reference types="node" />
// The fake review service as other processes drive it: the command line, a
// scenario file and the control API. It runs on free ports here, so it never
// competes with the browser tests for port 3030.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { startFakeReviewService } from '../fixtures/fake-review-service.mjs';

const SCRIPT = fileURLToPath(new URL('../fixtures/fake-review-service.mjs', import.meta.url));
const ORIGIN = 'kestrelwood://localhost';
let child: ChildProcess | undefined;

afterEach(() => {
  child?.kill('SIGTERM');
  child = undefined;
});

/** Starts the command line and resolves with the control and service addresses it prints. */
async function startCli(scenario: object): Promise<{ control: string; service: string }> {
  const file = join(mkdtempSync(join(tmpdir(), 'fake-service-')), 'scenario.json');
  writeFileSync(file, JSON.stringify(scenario));
  child = spawn(process.execPath, [SCRIPT, '--origin', ORIGIN, '--scenario', file, '--control-port', '0', '--port', '0'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout! });
  let control = '';
  for await (const line of lines) {
    const address = /(http:\/\/127\.0\.0\.1:\d+)$/.exec(line)?.[1] ?? '';
    if (line.startsWith('control API on ')) control = address;
    if (line.startsWith('fake review service listening on ')) return { control, service: address };
  }
  throw new Error('the fake service ended before it was ready');
}

describe('fake review service command line', () => {
  it('answers from its scenario and the control API, speaks CORS to its origin only and logs every request', async () => {
    const { control, service } = await startCli({ '/providers': { body: { providers: [], default_provider: 'claude' } } });

    const providers = await fetch(`${service}/providers`, { headers: { Origin: ORIGIN } });
    expect(providers.headers.get('access-control-allow-origin')).toBe(ORIGIN);
    expect(await providers.json()).toEqual({ providers: [], default_provider: 'claude' });

    const preflight = await fetch(`${service}/review`, {
      method: 'OPTIONS',
      headers: { Origin: ORIGIN, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type' },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get('access-control-allow-origin')).toBe(ORIGIN);
    expect(preflight.headers.get('access-control-allow-methods')).toBe('GET, POST');
    expect(preflight.headers.get('access-control-allow-headers')).toBe('Content-Type');

    const scripted = await fetch(`${control}/respond`, {
      method: 'POST',
      body: JSON.stringify({ path: '/review', answer: { status: 500, body: { error: 'quota' } }, once: true }),
    });
    expect(await scripted.json()).toEqual({ ok: true });
    const review = await fetch(`${service}/review`, { method: 'POST', headers: { Origin: ORIGIN }, body: '{"path":"/r"}' });
    expect(review.status).toBe(500);
    expect(await review.json()).toEqual({ error: 'quota' });
    // The one-time answer is used up: the standing (unscripted) answer follows.
    expect((await fetch(`${service}/review`, { method: 'POST', body: '{}' })).status).toBe(404);

    const stranger = await fetch(`${service}/health`, { headers: { Origin: 'http://evil.example' } });
    expect(stranger.headers.get('access-control-allow-origin')).toBeNull();

    const log = (await (await fetch(`${control}/requests?path=/review`)).json()) as { method: string; body: string; refused: boolean }[];
    expect(log.map(({ method, body, refused }) => [method, body, refused])).toEqual([
      ['OPTIONS', '', false],
      ['POST', '{"path":"/r"}', false],
      ['POST', '{}', false],
    ]);
    const all = (await (await fetch(`${control}/requests`)).json()) as { path: string; refused: boolean; origin: string }[];
    expect(all.filter((entry) => entry.refused)).toMatchObject([{ path: '/health', origin: 'http://evil.example' }]);

    await fetch(`${control}/reset`, { method: 'POST', body: '{}' });
    expect(await (await fetch(`${control}/requests`)).json()).toEqual([]);
  });
});

describe('fake review service that dismisses findings', () => {
  it('lists the feature, remembers dismissals per repository and lets a test script over them', async () => {
    const fake = await startFakeReviewService({ origins: [ORIGIN], port: 0, jobs: true, dismiss: true });
    try {
      const post = async (path: string, body: unknown) => {
        const response = await fetch(`${fake.url}${path}`, { method: 'POST', body: JSON.stringify(body) });
        return [response.status, await response.json()];
      };
      expect(await (await fetch(`${fake.url}/health`)).json()).toEqual({ status: 'ok', features: ['jobs', 'history', 'dismiss'] });
      const fingerprint = '0123456789abcdef';
      expect(await post('/dismiss', { repo_path: '/a', fingerprint, reason: '' })).toEqual([200, { dismissed: true }]);
      expect(await post('/undismiss', { repo_path: '/b', fingerprint })).toEqual([200, { undismissed: false }]);
      expect(await post('/undismiss', { repo_path: '/a', fingerprint })).toEqual([200, { undismissed: true }]);
      expect(await post('/undismiss', { repo_path: '/a', fingerprint })).toEqual([200, { undismissed: false }]);
      expect((await post('/dismiss', { repo_path: '/a', fingerprint: 'ABC' }))[0]).toBe(400);
      fake.respondOnce('/dismiss', { status: 500, body: { error: 'disk full' } });
      expect(await post('/dismiss', { repo_path: '/a', fingerprint })).toEqual([500, { error: 'disk full' }]);
      expect(fake.requests('/dismiss').map((request) => request.body)).toHaveLength(3);
    } finally {
      await fake.close();
    }
    const plain = await startFakeReviewService({ origins: [ORIGIN], port: 0 });
    try {
      expect(await (await fetch(`${plain.url}/health`)).json()).toEqual({ status: 'ok' });
      expect((await fetch(`${plain.url}/dismiss`, { method: 'POST', body: '{}' })).status).toBe(404);
    } finally {
      await plain.close();
    }
  });
});

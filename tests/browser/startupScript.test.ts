// The shell's start-up script and the page's bridge client together in
// Chromium, with the harness standing in for the native channel.
import * as esbuild from 'esbuild';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { startHarness, type Harness, type PageSession } from './harness';

// The page's own bridge client, bundled as a global for the test to call.
async function bridgeClientScript(): Promise<string> {
  const entry = fileURLToPath(new URL('../../page/src/bridge/testEntry.ts', import.meta.url));
  const result = await esbuild.build({
    stdin: {
      contents: `import { invokeNative } from './invokeNative';
                 import { openPicker } from './openPicker';
                 (window as any).bridgeClient = { invokeNative, openPicker };`,
      resolveDir: fileURLToPath(new URL('../../page/src/bridge/', import.meta.url)),
      loader: 'ts',
      sourcefile: entry,
    },
    bundle: true,
    write: false,
    format: 'iife',
  });
  return result.outputFiles[0]!.text;
}

/** Names of the page's callback properties ("_<digits>") that exist now. */
const callbackProperties = (session: PageSession) =>
  session.page.evaluate(() => Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name)));

let harness: Harness;
let client: string;
beforeAll(async () => {
  harness = await startHarness();
  client = await bridgeClientScript();
});
afterAll(async () => harness?.close());

describe('bridge function and client', () => {
  it('openPicker sends one Dialog request and both callback properties are gone after the answer', async () => {
    let seen: Record<string, unknown> | undefined;
    const session = await harness.openPage({
      bridge: {
        'Dialog.openDialog': (message) => {
          seen = message;
          return { ok: '/home/me/project' };
        },
      },
    });
    await session.page.addScriptTag({ content: client });

    const answer = await session.page.evaluate(() =>
      (window as any).bridgeClient.openPicker({ directory: true, multiple: false, title: 'Select Git Repository' }),
    );
    expect(answer).toBe('/home/me/project');
    expect(seen).toEqual({
      cmd: 'openDialog',
      options: { directory: true, multiple: false, title: 'Select Git Repository' },
    });
    const request = session.bridgeRequests.at(-1)!;
    expect(request.cmd).toBe('kestrelwoodNative');
    expect(request.module).toBe('Dialog');
    expect(typeof request.callback).toBe('number');
    expect(typeof request.error).toBe('number');
    expect(request.callback).not.toBe(request.error);
    expect(await callbackProperties(session)).toEqual([]);
    await session.close();
  });

  it('an error answer rejects and also removes both properties; a cancel answers null', async () => {
    const session = await harness.openPage({ bridge: { 'Dialog.openDialog': () => ({ error: 'no panel' }) } });
    await session.page.addScriptTag({ content: client });
    const failure = await session.page.evaluate(() =>
      (window as any).bridgeClient.openPicker({ directory: true }).then(
        () => 'fulfilled',
        (error: unknown) => `rejected: ${error}`,
      ),
    );
    expect(failure).toBe('rejected: no panel');
    expect(await callbackProperties(session)).toEqual([]);

    session.answerBridge('Dialog.openDialog', () => ({ ok: null }));
    expect(await session.page.evaluate(() => (window as any).bridgeClient.openPicker({ directory: true }))).toBeNull();
    await session.close();
  });

  it('the bridge function is a frozen read-only global; without it a request is rejected at once', async () => {
    const session = await harness.openPage();
    await session.page.addScriptTag({ content: client });
    const facts = await session.page.evaluate(() => {
      const descriptor = Object.getOwnPropertyDescriptor(window, '__kestrelwoodPost')!;
      const before = (window as any).__kestrelwoodPost;
      try {
        (window as any).__kestrelwoodPost = () => {};
      } catch {
        // strict-mode code would throw; either way the value must stay
      }
      return {
        writable: descriptor.writable,
        configurable: descriptor.configurable,
        frozen: Object.isFrozen(descriptor.value),
        unchanged: (window as any).__kestrelwoodPost === before,
      };
    });
    expect(facts).toEqual({ writable: false, configurable: false, frozen: true, unchanged: true });
    await session.close();

    // A document without the start-up script: the client's promise rejects at once.
    const page = await harness.browser.newPage();
    await page.setContent('<!DOCTYPE html><title>bare</title>');
    await page.addScriptTag({ content: client });
    const outcome = await page.evaluate(async () => {
      let settled = 'pending';
      (window as any).bridgeClient.openPicker({ directory: true }).then(
        () => (settled = 'fulfilled'),
        () => (settled = 'rejected'),
      );
      await Promise.resolve();
      await Promise.resolve();
      return { settled, leftovers: Object.getOwnPropertyNames(window).filter((n) => /^_\d+$/.test(n)) };
    });
    expect(outcome).toEqual({ settled: 'rejected', leftovers: [] });
    await page.close();
  });

  it('alert returns at once and sends the text as a Dialog messageDialog', async () => {
    // The stand-in never answers: alert must not wait for the dialog.
    const session = await harness.openPage({ bridge: { 'Dialog.messageDialog': () => 'none' } });
    const returned = await session.page.evaluate(() => {
      const value = window.alert('✅ Applied');
      return value === undefined ? 'returned' : 'odd';
    });
    expect(returned).toBe('returned');
    await expect.poll(() => session.alerts).toEqual(['✅ Applied']);
    const request = session.bridgeRequests.find((r) => r.module === 'Dialog')!;
    expect(request.message).toEqual({ cmd: 'messageDialog', message: '✅ Applied' });
    await session.close();
  });

  it('the key is stamped on every request and is not readable from the page', async () => {
    const session = await harness.openPage();
    const exposed = await session.page.evaluate(() => {
      const names = Object.getOwnPropertyNames(window).filter((n) => /key/i.test(n));
      return { names, source: String((window as any).__kestrelwoodPost).includes('test-bridge-key') };
    });
    expect(exposed.source).toBe(false);
    expect(exposed.names.filter((n) => n.toLowerCase().includes('bridge'))).toEqual([]);
    await session.close();
  });
});

// The bridge in the real window: the page and its assets served from the
// executable, a request refused, the folder picker (a chosen folder and a
// cancel) and the native alert, driven from outside with xdotool.
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  PROBE_BINARY,
  findWindows,
  sendKeys,
  startDisplay,
  startShell,
  typeText,
  waitForNoWindow,
  waitForProbe,
  waitForWindow,
} from './desktop.mjs';

const PROBE_SCRIPT = new URL('./probes/bridge_round_trip.js', import.meta.url).pathname;

let desktop;
before(async () => {
  desktop = await startDisplay();
});
after(() => desktop?.stop());

test('page, assets, refusal, picker and alert through the real bridge', async () => {
  const folder = realpathSync(mkdtempSync(join(tmpdir(), 'kw-picker-')));
  const chosen = join(folder, 'my repo');
  mkdirSync(chosen);
  const shell = startShell(desktop.env, PROBE_BINARY, [PROBE_SCRIPT]);
  try {
    const page = await waitForProbe(shell, 'page');
    assert.deepEqual(page, {
      title: 'Tessarine - AI Code Review',
      size: [1200, 800],
      root: true,
      bridge: 'function',
      address: 'kestrelwood://localhost/',
    });

    const script = await waitForProbe(shell, 'script');
    assert.equal(script.status, 200);
    assert.equal(script.type, 'text/javascript');
    assert.equal(script.cors, 'kestrelwood://localhost');
    assert.equal(script.policy, null);
    assert.ok(script.length > 1000);

    assert.deepEqual(await waitForProbe(shell, 'missing'), { type: 'text/html', entry: true });
    const refused = await waitForProbe(shell, 'refused');
    assert.ok(refused.error && refused.error.length > 0, 'an unknown module is answered on the error id');

    // The picker: type the folder into the location entry and choose it.
    await waitForProbe(shell, 'picker-ready');
    let dialog = await waitForWindow(desktop.env, 'Select Git Repository');
    await sendKeys(desktop.env, dialog, 'ctrl+l');
    await typeText(desktop.env, dialog, chosen);
    await sendKeys(desktop.env, dialog, 'Return');
    assert.equal(await waitForProbe(shell, 'picker'), chosen, 'the chosen folder, without a trailing "/"');

    // A second picker, cancelled with Escape, answers null.
    await waitForProbe(shell, 'picker-cancel-ready');
    dialog = await waitForWindow(desktop.env, 'Select Git Repository', { except: [dialog] });
    await sendKeys(desktop.env, dialog, 'Escape');
    assert.equal(await waitForProbe(shell, 'picker-cancel'), null);

    // alert() returns at once; the native alert shows "Kestrelwood" and closes with OK.
    assert.equal(await waitForProbe(shell, 'alert-returned'), true);
    const alertWindow = await waitForWindow(desktop.env, 'Kestrelwood');
    await sendKeys(desktop.env, alertWindow, 'Return');
    await waitForNoWindow(desktop.env, 'Kestrelwood');
    assert.equal((await findWindows(desktop.env, 'Kestrelwood - AI Code Review')).length, 1);
  } finally {
    shell.stop();
    await shell.exited;
  }
});

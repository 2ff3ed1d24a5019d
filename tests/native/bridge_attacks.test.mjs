// Attacks on the bridge in the real window: a frame of another origin, the
// main frame sent elsewhere, a reload while the picker is open, and the key
// never showing anywhere. Each case runs the probe driver with a script
// written for it; another origin is played by a loopback HTTP server.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  PROBE_BINARY,
  findWindows,
  probeReports,
  sendKeys,
  startDisplay,
  startShell,
  waitFor,
  waitForProbe,
  waitForWindow,
} from './desktop.mjs';

const PICKER_TITLE = 'Select Git Repository';

// Pages of the foreign origin. The frame tries every way it has to reach
// the shell, then tells the embedding page what it found.
const FOREIGN_PAGES = {
  '/frame.html': `<!DOCTYPE html><script>
    const found = {
      handlers: typeof (window.webkit && window.webkit.messageHandlers),
      bridge: typeof window.__kestrelwoodPost,
    };
    const request = (key) => JSON.stringify({
      cmd: 'kestrelwoodNative', callback: 1, error: 2, module: 'Dialog',
      message: { cmd: 'openDialog', options: { directory: true, title: '${PICKER_TITLE}' } },
      ...(key ? { __bridgeKey: key } : {}),
    });
    // Through the relay's envelope, as the start-up script would post it.
    parent.postMessage({ __kestrelwoodBridgeRequest: request(null) }, '*');
    parent.postMessage({ __kestrelwoodBridgeRequest: request('0123456789abcdef0123456789abcdef') }, '*');
    // Straight at the channel, had it been visible here.
    try { window.webkit.messageHandlers.kestrelwood.postMessage(request('guess')); found.posted = true; }
    catch { found.posted = false; }
    parent.postMessage({ frameReport: found }, '*');
  </script>`,
  '/elsewhere.html': `<!DOCTYPE html><script>
    console.log('PROBE ' + JSON.stringify({ name: 'elsewhere', value: {
      bridge: typeof window.__kestrelwoodPost,
      handlers: typeof (window.webkit && window.webkit.messageHandlers),
      address: location.href,
    }}));
    window.postMessage({ __kestrelwoodBridgeRequest: JSON.stringify({
      cmd: 'kestrelwoodNative', callback: 1, error: 2, module: 'Dialog',
      message: { cmd: 'openDialog', options: { directory: true, title: '${PICKER_TITLE}' } },
    }) }, '*');
  </script>`,
};

/** Runs the probe driver with `body` as its probe script. */
function startProbe(body) {
  const file = join(mkdtempSync(join(tmpdir(), 'kw-attack-')), 'probe.js');
  writeFileSync(file, `const report = (name, value) => console.log('PROBE ' + JSON.stringify({ name, value }));\n${body}`);
  return startShell(desktop.env, PROBE_BINARY, [file]);
}

/** Whatever the run printed must never hold a 32-digit hex string (the key's form). */
function assertNoKeyPrinted(shell) {
  const printed = shell.out.stdout + shell.out.stderr;
  assert.doesNotMatch(printed, /[0-9a-f]{32}/, 'no bridge key in the output');
}

let desktop;
let server;
let foreign;
before(async () => {
  desktop = await startDisplay();
  server = createServer((request, response) => {
    const page = FOREIGN_PAGES[new URL(request.url, 'http://x').pathname];
    response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html' });
    response.end(page ?? '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  foreign = `http://127.0.0.1:${server.address().port}`;
});
after(() => {
  desktop?.stop();
  server?.close();
});

test('a frame of another origin cannot reach the channel, with or without a guessed key', async () => {
  const shell = startProbe(`
    report('main-world', { handlers: typeof (window.webkit && window.webkit.messageHandlers) });
    window.addEventListener('message', (event) => {
      if (event.data && event.data.frameReport) report('frame', event.data.frameReport);
    });
    const frame = document.createElement('iframe');
    frame.src = '${foreign}/frame.html';
    document.body.appendChild(frame);
  `);
  try {
    // The page's own world does not see the channel either: only the relay does.
    assert.deepEqual(await waitForProbe(shell, 'main-world'), { handlers: 'undefined' });
    assert.deepEqual(await waitForProbe(shell, 'frame'), { handlers: 'undefined', bridge: 'undefined', posted: false });
    // Give a request that got through time to show a picker; none may come.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.deepEqual(await findWindows(desktop.env, PICKER_TITLE), []);
    assert.doesNotMatch(shell.out.stderr, /dropped a bridge request/, 'nothing even reached the key check');
    assertNoKeyPrinted(shell);
  } finally {
    shell.stop();
    await shell.exited;
  }
});

test('a main frame sent to another address has no bridge and no key', async () => {
  const shell = startProbe(`location.href = '${foreign}/elsewhere.html';`);
  try {
    assert.deepEqual(await waitForProbe(shell, 'elsewhere'), {
      bridge: 'undefined',
      handlers: 'undefined',
      address: `${foreign}/elsewhere.html`,
    });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.deepEqual(await findWindows(desktop.env, PICKER_TITLE), []);
    assertNoKeyPrinted(shell);
  } finally {
    shell.stop();
    await shell.exited;
  }
});

test('an answer for a reloaded page is not delivered: the console warning names its id', async () => {
  const shell = startProbe(`
    const id = crypto.getRandomValues(new Uint32Array(1))[0];
    Object.defineProperty(window, '_' + id, { value: (v) => report('delivered', v), configurable: true });
    window.__kestrelwoodPost({
      cmd: 'kestrelwoodNative', callback: id, error: id + 1, module: 'Dialog',
      message: { cmd: 'openDialog', options: { directory: true, multiple: false, title: '${PICKER_TITLE}' } },
    });
    report('asked', id);
    // Reload under the open picker.
    setTimeout(() => { report('reloading', true); location.reload(); }, 1500);
    // A request with the wrong key and a malformed one, to see what they print.
    window.postMessage({ __kestrelwoodBridgeRequest: '{"cmd":"kestrelwoodNative","callback":1,"error":2,"__bridgeKey":"ffffffffffffffffffffffffffffffff"}' }, '*');
    window.postMessage({ __kestrelwoodBridgeRequest: '{"cmd":' }, '*');
  `);
  try {
    const id = await waitForProbe(shell, 'asked');
    const picker = await waitForWindow(desktop.env, PICKER_TITLE);
    await waitForProbe(shell, 'reloading');
    // The new document has run its own start-up checks (nothing answers them here).
    await waitFor(() => (shell.out.stdout + shell.out.stderr).split('Failed to check providers:').length > 2, {
      timeoutMs: 60_000,
      what: 'the reloaded page',
    });
    await sendKeys(desktop.env, picker, 'Escape');
    await waitFor(() => new RegExp(`no callback _${id}\\b`).test(shell.out.stdout + shell.out.stderr), {
      timeoutMs: 60_000,
      what: 'the console warning naming the id',
    });
    assert.equal(probeReports(shell).has('delivered'), false);
    assert.match(shell.out.stderr, /dropped a bridge request/);
    assertNoKeyPrinted(shell);
  } finally {
    shell.stop();
    await shell.exited;
  }
});

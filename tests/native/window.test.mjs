// The shipped binary in a real window: its title and size, the ways it
// ends, and the fatal path without a display.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  SHELL_BINARY,
  WINDOW_TITLE,
  findWindows,
  sendKeys,
  startDisplay,
  startShell,
  waitForWindow,
  xdotool,
} from './desktop.mjs';

describe('the main window', () => {
  let desktop;
  before(async () => {
    desktop = await startDisplay();
  });
  after(() => desktop?.stop());

  test('opens titled, with a 1200x800 page area under the menu bar, and Ctrl+W ends with 0', async () => {
    const shell = startShell(desktop.env);
    try {
      const id = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
      assert.equal(await xdotool(desktop.env, 'getwindowname', id), WINDOW_TITLE);
      const { width, height } = await geometryOf(desktop.env, id);
      assert.equal(width, 1200);
      // The window holds the menu bar above the 1200x800 page.
      assert.ok(height > 800 && height < 860, `window height ${height}`);
      assert.equal((await findWindows(desktop.env, WINDOW_TITLE)).length, 1, 'exactly one window');

      await sendKeys(desktop.env, id, 'ctrl+w');
      const { code } = await shell.exited;
      assert.equal(code, 0);
    } finally {
      shell.stop();
    }
  });

  test('Ctrl+Q ends the process with status 0', async () => {
    const shell = startShell(desktop.env);
    try {
      const id = await waitForWindow(desktop.env, WINDOW_TITLE, { shell });
      await sendKeys(desktop.env, id, 'ctrl+q');
      const { code } = await shell.exited;
      assert.equal(code, 0);
    } finally {
      shell.stop();
    }
  });
});

test('without a display the shell writes the fatal report and exits with 101', async () => {
  const env = { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const shell = startShell(env, SHELL_BINARY);
  const { code } = await shell.exited;
  assert.equal(code, 101);
  assert.match(shell.out.stderr, /thread 'main' stopped at \S+:\d+:\d+:/);
  assert.match(shell.out.stderr, /error while running the application: .+/);
});

async function geometryOf(env, id) {
  const text = await xdotool(env, 'getwindowgeometry', '--shell', id);
  const values = Object.fromEntries(text.split('\n').map((line) => line.split('=')));
  return { width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

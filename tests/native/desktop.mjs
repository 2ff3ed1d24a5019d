// Helpers for driving the real shell on a private X display: an Xvfb server
// per test file, the shell process with its output collected, and xdotool.
import { spawn, execFile } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const SHELL_BINARY = process.env.KESTRELWOOD_BIN ?? 'build/shell/kestrelwood';
export const PROBE_BINARY = process.env.KESTRELWOOD_PROBE ?? 'build/tests/native/shell_probe';
export const WINDOW_TITLE = 'Kestrelwood - AI Code Review';

/** Polls `check` until it returns a truthy value or `timeoutMs` passes. */
export async function waitFor(check, { timeoutMs = 20_000, intervalMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, intervalMs));
  }
}

// The display servers this process started, by display name, so that a
// failure can say whether the display itself went away.
const displayServers = new Map();

/** How the display server of `env` stands, in words, when this process started it. */
function displayAccount(env) {
  const server = displayServers.get(env.DISPLAY);
  if (!server) return '';
  return server.exitCode === null && server.signalCode === null
    ? ''
    : `; the display server ended with code ${server.exitCode}, signal ${server.signalCode}`;
}

/** Starts Xvfb on a free display; returns { display, env, stop }. */
export async function startDisplay({ width = 1600, height = 1000 } = {}) {
  for (let n = 90 + Math.floor(Math.random() * 100); ; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const display = `:${n}`;
    const server = spawn('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    const ready = await waitFor(() => existsSync(`/tmp/.X11-unix/X${n}`) || server.exitCode !== null, {
      what: 'Xvfb',
    }).then(() => server.exitCode === null);
    if (!ready) continue;
    const env = {
      ...process.env,
      DISPLAY: display,
      WAYLAND_DISPLAY: '',
      GDK_BACKEND: 'x11',
      XDG_RUNTIME_DIR: mkdtempSync(join(tmpdir(), 'kw-runtime-')),
      // No session bus here: keep GTK and WebKit from looking for one.
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      LIBGL_ALWAYS_SOFTWARE: '1',
    };
    displayServers.set(display, server);
    return {
      display,
      env,
      stop: () => {
        server.kill('SIGTERM');
      },
    };
  }
}

/** Starts `binary` with `args` on the display; collects stdout/stderr. */
export function startShell(env, binary = SHELL_BINARY, args = []) {
  const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const out = { stdout: '', stderr: '' };
  child.stdout.on('data', (d) => (out.stdout += d));
  child.stderr.on('data', (d) => (out.stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    out,
    exited,
    /** Ends the process if it is still running (only ever this test's own child). */
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    },
  };
}

/**
 * The reports a probe script made so far, by name: console lines
 * "PROBE {name, value}" that the web view wrote to the shell's output.
 */
export function probeReports(shell) {
  const found = new Map();
  for (const line of (shell.out.stdout + '\n' + shell.out.stderr).split('\n')) {
    const at = line.indexOf('PROBE ');
    if (at < 0) continue;
    try {
      const { name, value } = JSON.parse(line.slice(at + 6));
      found.set(name, value);
    } catch {
      // a line still being written
    }
  }
  return found;
}

/** Waits for the probe report `name` and gives its value. */
export function waitForProbe(shell, name, timeoutMs = 60_000) {
  return waitFor(() => probeReports(shell).has(name) && { value: probeReports(shell).get(name) }, {
    timeoutMs,
    what: `probe "${name}"`,
  }).then((found) => found.value);
}

export async function xdotool(env, ...args) {
  const { stdout } = await run('xdotool', args, { env });
  return stdout.trim();
}

/** Window ids whose name is exactly `name` (none: empty list). */
export async function findWindows(env, name) {
  try {
    const ids = await xdotool(env, 'search', '--onlyvisible', '--name', `^${escapeRegExp(name)}$`);
    return ids.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * Waits for a visible window named `name`, other than those in `except`.
 * Given the `shell` that should show it, gives up as soon as that process
 * ends, and a failure says how it ended and what it last wrote.
 */
export async function waitForWindow(env, name, { timeoutMs = 60_000, except = [], shell } = {}) {
  const ended = () => shell && (shell.child.exitCode !== null || shell.child.signalCode !== null);
  const account = () =>
    shell
      ? ` (shell ${ended() ? `ended with code ${shell.child.exitCode}, signal ${shell.child.signalCode}` : 'still running'};` +
        ` its last output: ${JSON.stringify((shell.out.stdout + shell.out.stderr).slice(-2000))}${displayAccount(env)})`
      : displayAccount(env);
  let ids;
  try {
    ids = await waitFor(async () => {
      const found = (await findWindows(env, name)).filter((id) => !except.includes(id));
      if (found.length) return found;
      if (ended()) throw new Error(`the shell ended before window "${name}" showed`);
      return null;
    }, { timeoutMs, what: `window "${name}"` });
  } catch (error) {
    throw new Error(error.message + account());
  }
  return ids[ids.length - 1];
}

export async function waitForNoWindow(env, name, timeoutMs = 20_000) {
  await waitFor(async () => (await findWindows(env, name)).length === 0, { timeoutMs, what: `"${name}" to close` });
}

/**
 * Focuses a window (there is no window manager) and presses keys as real
 * input. Keys that close the window close it on the press, so nothing may
 * be addressed to the window itself afterwards.
 */
export async function sendKeys(env, windowId, ...keys) {
  await xdotool(env, 'windowfocus', '--sync', windowId);
  await xdotool(env, 'key', '--clearmodifiers', ...keys);
}

export async function typeText(env, windowId, text) {
  await xdotool(env, 'windowfocus', '--sync', windowId);
  await xdotool(env, 'type', '--clearmodifiers', '--delay', '20', text);
}

export async function windowGeometry(env, windowId) {
  const text = await xdotool(env, 'getwindowgeometry', '--shell', windowId);
  const values = Object.fromEntries(text.split('\n').map((l) => l.split('=')));
  return { x: Number(values.X), y: Number(values.Y), width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

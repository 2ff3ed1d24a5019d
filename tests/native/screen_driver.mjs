// Reads and drives the loaded page in the real window: the observer script
// (probes/observe_screen.js) reports the screen as "PROBE" lines, and every
// action is a real scroll or click sent with xdotool.
import { sendKeys, typeText, waitFor, waitForNoWindow, waitForWindow, windowGeometry, xdotool } from './desktop.mjs';

export const OBSERVER = new URL('./probes/observe_screen.js', import.meta.url).pathname;

/** The latest screen the observer reported. */
export function latestScreen(shell) {
  const lines = (shell.out.stdout + '\n' + shell.out.stderr).split('\n');
  for (let i = lines.length - 1; i >= 0; i--) {
    const at = lines[i].indexOf('PROBE ');
    if (at < 0) continue;
    try {
      const { name, value } = JSON.parse(lines[i].slice(at + 6));
      if (name === 'screen') return value;
    } catch {
      // a line still being written
    }
  }
  return null;
}

/** Texts the page handed to alert(), as the observer saw them. */
export function alertTexts(shell) {
  const texts = [];
  for (const line of (shell.out.stdout + '\n' + shell.out.stderr).split('\n')) {
    const at = line.indexOf('PROBE {"name":"alert"');
    if (at >= 0) texts.push(JSON.parse(line.slice(at + 6)).value);
  }
  return texts;
}

export const screenWhere = (shell, what, predicate) =>
  waitFor(() => {
    const screen = latestScreen(shell);
    return screen && predicate(screen) ? screen : null;
  }, { timeoutMs: 30_000, what });

/** How many screens the observer has reported so far. */
const screenCount = (shell) => (shell.out.stdout + '\n' + shell.out.stderr).split('PROBE {"name":"screen"').length - 1;

/**
 * The screen once it has stopped moving: no new report for `quietMs`.
 * Wheel scrolling is animated, and focusing the window again after a dialog
 * scrolls the focused control back into view, so a box read from the first
 * report after an action can be gone by the time a click lands.
 */
export async function settledScreen(shell, { quietMs = 400, timeoutMs = 10_000 } = {}) {
  let count = screenCount(shell);
  let quietSince = Date.now();
  const deadline = Date.now() + timeoutMs;
  while (Date.now() - quietSince < quietMs && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
    const now = screenCount(shell);
    if (now !== count) {
      count = now;
      quietSince = Date.now();
    }
  }
  return latestScreen(shell);
}

/** Scrolls the page with the mouse wheel while the box `pick` finds lies below the visible part. */
export async function scrollTo(env, windowId, shell, what, pick) {
  let screen = await settledScreen(shell);
  for (let turns = 0; pick(screen).y + pick(screen).height > screen.viewport[1] && turns < 40; turns++) {
    const before = JSON.stringify(pick(screen));
    const win = await windowGeometry(env, windowId);
    await xdotool(env, 'mousemove', '--sync', String(win.x + 600), String(win.y + win.height - 400));
    await xdotool(env, 'click', '5');
    await screenWhere(shell, `${what} to move`, (s) => JSON.stringify(pick(s)) !== before);
    screen = await settledScreen(shell);
  }
  return screen;
}

/** The screens the observer reported as a mouse button went down, oldest first. */
function pressedScreens(shell) {
  const screens = [];
  for (const line of (shell.out.stdout + '\n' + shell.out.stderr).split('\n')) {
    const at = line.indexOf('PROBE {"name":"screen"');
    if (at < 0 || !line.includes('"pressed":{')) continue;
    try {
      screens.push(JSON.parse(line.slice(at + 6)).value);
    } catch {
      // a line still being written
    }
  }
  return screens;
}

const holds = (box, point) =>
  box != null && point.x >= box.x && point.x < box.x + box.width && point.y >= box.y && point.y < box.y + box.height;

/**
 * Clicks the middle of the box that `pick` finds, the window focused and
 * the box scrolled into view first. The press is checked against the boxes
 * as they stood when it landed: on a loaded machine the page can still move
 * between reading a box and the press, and a press that missed is made again.
 */
export async function clickOn(env, windowId, shell, what, pick) {
  await xdotool(env, 'windowfocus', '--sync', windowId);
  for (let attempt = 1; ; attempt++) {
    const screen = await scrollTo(env, windowId, shell, what, pick);
    const before = pressedScreens(shell).length;
    await clickBox(env, windowId, screen, pick(screen));
    let pressed = null;
    try {
      pressed = await waitFor(() => pressedScreens(shell)[before], { timeoutMs: 5_000, what: `the press on ${what}` });
    } catch {
      // the press did not reach the page
    }
    let aimed = null;
    try {
      aimed = pressed && pick(pressed);
    } catch {
      // the element was not on the screen when the press landed
    }
    if (pressed && holds(aimed, pressed.pressed)) return;
    if (attempt === 3) throw new Error(`three presses missed ${what}`);
  }
}

/** Clicks the middle of a box given in page coordinates. */
export async function clickBox(env, windowId, screen, rect) {
  const win = await windowGeometry(env, windowId);
  // The page sits at the bottom of the window, under the menu bar.
  const top = win.y + win.height - screen.viewport[1];
  const x = Math.round(win.x + rect.x + rect.width / 2);
  const y = Math.round(top + rect.y + rect.height / 2);
  await xdotool(env, 'windowfocus', '--sync', windowId);
  await xdotool(env, 'mousemove', '--sync', String(x), String(y));
  await xdotool(env, 'click', '1');
}

/**
 * Resizes the window until the page reports a screen that `predicate`
 * accepts. Without a window manager GTK may lay the window out again at its
 * own size just after a dialog closes, undoing one resize, so it is asked again.
 */
export async function resizeWindow(env, windowId, shell, what, width, height, predicate) {
  for (let attempt = 1; ; attempt++) {
    await xdotool(env, 'windowsize', '--sync', windowId, String(width), String(height));
    try {
      return await waitFor(() => {
        const screen = latestScreen(shell);
        return screen && predicate(screen) ? screen : null;
      }, { timeoutMs: 5_000, what });
    } catch (failure) {
      if (attempt === 5) throw failure;
    }
  }
}

/** Presses "Select Repository" and chooses `dir` in the real folder picker, typed into its location entry. */
export async function pickRepository(env, windowId, screen, dir) {
  await clickBox(env, windowId, screen, screen.selectRepository);
  const dialog = await waitForWindow(env, 'Select Git Repository');
  await sendKeys(env, dialog, 'ctrl+l');
  await typeText(env, dialog, dir);
  await sendKeys(env, dialog, 'Return');
  await waitForNoWindow(env, 'Select Git Repository');
}

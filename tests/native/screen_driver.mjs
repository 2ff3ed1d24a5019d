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

/** Scrolls the page with the mouse wheel while the box `pick` finds lies below the visible part. */
export async function scrollTo(env, windowId, shell, what, pick) {
  let screen = latestScreen(shell);
  for (let turns = 0; pick(screen).y + pick(screen).height > screen.viewport[1] && turns < 40; turns++) {
    const before = JSON.stringify(pick(screen));
    const win = await windowGeometry(env, windowId);
    await xdotool(env, 'mousemove', '--sync', String(win.x + 600), String(win.y + win.height - 400));
    await xdotool(env, 'click', '5');
    screen = await screenWhere(shell, `${what} to move`, (s) => JSON.stringify(pick(s)) !== before);
  }
  return screen;
}

/** Clicks the middle of the box that `pick` finds, scrolled into view first. */
export async function clickOn(env, windowId, shell, what, pick) {
  const screen = await scrollTo(env, windowId, shell, what, pick);
  await clickBox(env, windowId, screen, pick(screen));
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

/** Presses "Select Repository" and chooses `dir` in the real folder picker, typed into its location entry. */
export async function pickRepository(env, windowId, screen, dir) {
  await clickBox(env, windowId, screen, screen.selectRepository);
  const dialog = await waitForWindow(env, 'Select Git Repository');
  await sendKeys(env, dialog, 'ctrl+l');
  await typeText(env, dialog, dir);
  await sendKeys(env, dialog, 'Return');
  await waitForNoWindow(env, 'Select Git Repository');
}

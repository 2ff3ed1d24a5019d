/// <reference types="node" />
// Shared harness of the browser tests: the built page in Debian's headless
// Chromium, with the shell's real start-up script and a stand-in for the
// shell's native channel.
//
//   const harness = await startHarness();         // once per file (beforeAll)
//   harness.pageOrigin                             // "http://127.0.0.1:<port>": allow it in the fake service
//   const session = await harness.openPage({       // one fresh browser context per test
//     bridge: { 'Dialog.openDialog': () => ({ ok: '/repo' }) },
//     installClock: false,                         // true: page.clock installed before the page loads
//   });
//   session.page                                   // the playwright Page, already loaded
//   session.alerts                                 // texts of every alert, in order
//   session.consoleLines                           // every console line, in order
//   session.pageErrors                             // uncaught page errors (should stay empty)
//   session.bridgeRequests                         // every bridge request (load reports left out)
//   session.answerBridge('Dialog.openDialog', h)   // change an answer mid-test
//   await session.close(); await harness.close();
//
// The page is served from a loopback HTTP server, because Chromium cannot open
// the shell's own scheme. It comes from the directory in KESTRELWOOD_PAGE_DIST
// or, when that is unset, is built once into a temporary directory.
//
// The stand-in channel: the start-up script posts each request as a window
// message whose data carries the request text under `__kestrelwoodBridgeRequest`;
// a script added before it forwards that text to Node. Node checks the bridge
// key, lets the test's handler for "<module>.<command>" decide the answer and
// calls the page's one-shot callback property "_<id>" with it, as the shell does.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

const ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const STARTUP_SCRIPT = join(ROOT, 'shell/core/bridge/startup_script.js');
const BRIDGE_KEY = 'test-bridge-key-7f3a9c';
const RELAY_TAG = '__kestrelwoodBridgeRequest';
const CHANNEL_BINDING = '__kestrelwoodTestChannel';

/** What the stand-in answers a request with: a success value, an error value, or nothing at all. */
export type BridgeAnswer = { ok: unknown } | { error: unknown } | 'none';
/** Decides the answer of one command from its `message` object. */
export type BridgeHandler = (message: Record<string, unknown>) => BridgeAnswer | Promise<BridgeAnswer>;

export interface BridgeRecord {
  cmd: string;
  module?: string;
  message?: Record<string, unknown>;
  [field: string]: unknown;
}

export interface OpenPageOptions {
  /** Handlers keyed "<module>.<command>", e.g. "Dialog.openDialog". */
  bridge?: Record<string, BridgeHandler>;
  /** Installs playwright's controllable clock before the page loads. */
  installClock?: boolean;
}

export interface PageSession {
  page: Page;
  context: BrowserContext;
  alerts: string[];
  consoleLines: string[];
  pageErrors: string[];
  bridgeRequests: BridgeRecord[];
  /** Requests that came without the test key: dropped unanswered. */
  refusedBridgeRequests: string[];
  answerBridge(command: string, handler: BridgeHandler): void;
  close(): Promise<void>;
}

export interface Harness {
  browser: Browser;
  pageOrigin: string;
  openPage(options?: OpenPageOptions): Promise<PageSession>;
  close(): Promise<void>;
}

let builtDist: string | undefined;

/** The directory holding the built page. */
function pageDist(): string {
  const fromEnv = process.env.KESTRELWOOD_PAGE_DIST;
  if (fromEnv) return resolve(fromEnv);
  if (builtDist === undefined) {
    builtDist = mkdtempSync(join(tmpdir(), 'kestrelwood-page-'));
    execFileSync(process.execPath, [join(ROOT, 'page/build.mjs'), '--outdir', builtDist], { stdio: 'inherit' });
  }
  return builtDist;
}

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
};

/** Serves `dir` on 127.0.0.1; unknown paths get the entry document, as in the shell. */
async function servePage(dir: string): Promise<{ server: Server; origin: string }> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://127.0.0.1').pathname);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir + sep) || !existsSync(file) || path.endsWith('/')) file = join(dir, 'index.html');
    res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  if (address === null || typeof address === 'string') throw new Error('page server has no port');
  return { server, origin: `http://127.0.0.1:${address.port}` };
}

/** The shell's start-up script with the test key in place of its placeholder. */
function startupScript(): string {
  const source = readFileSync(STARTUP_SCRIPT, 'utf8');
  const placeholder = '"__KESTRELWOOD_BRIDGE_KEY__"';
  if (!source.includes(placeholder)) throw new Error('start-up script lost its key placeholder');
  return source.replace(placeholder, () => JSON.stringify(BRIDGE_KEY));
}

// Runs in the page before the start-up script: hands each bridge request text to Node.
const CHANNEL_SCRIPT = `
window.addEventListener('message', function (event) {
  if (event.source !== window) return;
  var data = event.data;
  if (!data || typeof data[${JSON.stringify(RELAY_TAG)}] !== 'string') return;
  window[${JSON.stringify(CHANNEL_BINDING)}](data[${JSON.stringify(RELAY_TAG)}]);
});
`;

export async function startHarness(): Promise<Harness> {
  const dist = pageDist();
  const { server, origin } = await servePage(dist);
  // Playwright launches every browser with a fresh temporary --user-data-dir.
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const startup = startupScript();
  const sessions = new Set<PageSession>();

  async function openPage(options: OpenPageOptions = {}): Promise<PageSession> {
    const context = await browser.newContext();
    const page = await context.newPage();
    const handlers = new Map<string, BridgeHandler>(Object.entries(options.bridge ?? {}));
    const session: PageSession = {
      page,
      context,
      alerts: [],
      consoleLines: [],
      pageErrors: [],
      bridgeRequests: [],
      refusedBridgeRequests: [],
      answerBridge: (command, handler) => void handlers.set(command, handler),
      close: async () => {
        sessions.delete(session);
        await context.close();
      },
    };
    sessions.add(session);

    page.on('console', (message) => session.consoleLines.push(message.text()));
    page.on('pageerror', (error) => session.pageErrors.push(String(error)));

    const answer = async (id: number, value: unknown) => {
      await page
        .evaluate(
          ([name, result]) => {
            const callback = (window as unknown as Record<string, unknown>)[name as string];
            if (typeof callback === 'function') callback(result);
            else console.warn(`bridge answer for a callback that is gone: ${name as string}`);
          },
          [`_${id}`, value] as const,
        )
        .catch(() => undefined); // the page may have closed meanwhile
    };

    await page.exposeBinding(CHANNEL_BINDING, async (_source, text: string) => {
      let request: BridgeRecord & { callback?: unknown; error?: unknown; __bridgeKey?: unknown };
      try {
        request = JSON.parse(text);
      } catch {
        session.refusedBridgeRequests.push(text);
        return;
      }
      if (request.__bridgeKey !== BRIDGE_KEY) {
        session.refusedBridgeRequests.push(text);
        return;
      }
      if (request.cmd === '__documentLoaded') return;
      const { __bridgeKey: _key, ...record } = request;
      session.bridgeRequests.push(record);
      const message = (request.message ?? {}) as Record<string, unknown>;
      const command = `${String(request.module)}.${String(message.cmd)}`;
      if (command === 'Dialog.messageDialog') session.alerts.push(String(message.message));
      const handler =
        handlers.get(command) ??
        (command === 'Dialog.messageDialog'
          ? () => ({ ok: true })
          : () => ({ error: `no answer scripted for ${command}` }));
      const outcome = await handler(message);
      if (outcome === 'none') return;
      if ('ok' in outcome) await answer(Number(request.callback), outcome.ok);
      else await answer(Number(request.error), outcome.error);
    });
    await page.addInitScript(CHANNEL_SCRIPT);
    await page.addInitScript(startup);
    if (options.installClock) await page.clock.install();
    await page.goto(`${origin}/`);
    return session;
  }

  return {
    browser,
    pageOrigin: origin,
    openPage,
    close: async () => {
      for (const session of [...sessions]) await session.close();
      await browser.close();
      await new Promise<void>((done) => {
        server.close(() => done());
        server.closeAllConnections();
      });
    },
  };
}

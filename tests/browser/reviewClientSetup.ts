/// <reference types="node" />
// Common ground of the review-client browser tests: one harness and one fake
// review service per file (the service allows exactly the harness's page
// origin), fresh answers and a fresh log per test, and locators for the
// screen's parts.
import type { Locator, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { startFakeReviewService, type FakeReviewService } from '../fixtures/fake-review-service.mjs';
import { startHarness, type Harness, type OpenPageOptions, type PageSession } from './harness';

// CTest runs the browser tests under a lock on port 3030; outside it another
// process may hold the port for a whole test file, so starting the service
// waits (up to nine minutes) for the port to come free.
const PORT_WAIT_MS = 540_000;

export interface ReviewClientContext {
  readonly harness: Harness;
  readonly service: FakeReviewService;
  /** Opens the page; closed again after the test. */
  open(options?: OpenPageOptions): Promise<PageSession>;
  /**
   * Takes the service down: every connection is dropped unanswered, which the
   * page cannot tell from a closed port. The port stays held, so no other
   * process's service can step in. Back up after the test or `startService`.
   */
  stopService(): Promise<void>;
  /** Brings the service back, optionally allowing other origins than the page's. */
  startService(origins?: string[]): Promise<void>;
}

/** `jobs`: the fake is a service with review jobs and history; `dismiss`: one that dismisses findings. */
export function setupReviewClient(options: { jobs?: boolean; dismiss?: boolean } = {}): ReviewClientContext {
  let harness: Harness | undefined;
  let service: FakeReviewService | undefined;
  const sessions: PageSession[] = [];

  beforeAll(async () => {
    harness = await startHarness();
    service = await startFakeReviewService({
      origins: [harness.pageOrigin],
      waitForPortMs: PORT_WAIT_MS,
      jobs: options.jobs ?? false,
      dismiss: options.dismiss ?? false,
    });
  }, PORT_WAIT_MS + 60_000);
  beforeEach(() => service?.reset());
  afterEach(async () => {
    for (const session of sessions.splice(0)) await session.close();
  });
  afterAll(async () => {
    await service?.close();
    await harness?.close();
  });

  return {
    get harness() {
      return harness!;
    },
    get service() {
      return service!;
    },
    async open(options) {
      const session = await harness!.openPage(options);
      sessions.push(session);
      return session;
    },
    async stopService() {
      service!.setDown(true);
    },
    async startService(origins) {
      service!.allowOrigins(origins ?? [harness!.pageOrigin]);
      service!.setDown(false);
    },
  };
}

/** Three providers, two of them available, the service defaulting to "claude". */
export const THREE_PROVIDERS = {
  providers: [
    { provider_type: 'claude', name: 'Claude', available: true },
    { provider_type: 'gemini', name: 'Gemini', available: true },
    { provider_type: 'codex', name: 'Codex', available: false },
  ],
  default_provider: 'claude',
};

export const REPO = '/home/dev/projects/infra';

export const BRANCHES = [
  { name: 'main', is_current: false },
  { name: 'feature/login', is_current: true },
  { name: 'release', is_current: false },
];

/** Answers validation and branch listing for a valid, clean repository. */
export function scriptRepository(service: FakeReviewService, branches: unknown = BRANCHES, path = REPO): void {
  service.respond('/validate-repo', { body: { path, current_branch: 'feature/login', is_dirty: false } });
  service.respond('/branches', { body: branches });
}

/** The screen's parts, found as a user would see them. */
export function screen(page: Page) {
  const selectAfter = (label: string): Locator =>
    page.locator(`label:text-is(${JSON.stringify(label)}) + select`);
  return {
    errorLine: page.locator('.error-message'),
    badge: page.locator('.status > span'),
    selectRepository: page.getByRole('button', { name: 'Select Repository' }),
    repoInfo: page.locator('.repo-info'),
    reviewGroup: page.locator('.controls > .control-group').nth(1),
    baseSelect: selectAfter('Base Branch:'),
    targetSelect: selectAfter('Target Branch (Current):'),
    templateSelect: selectAfter('Review Template:'),
    providerSelect: selectAfter('AI Provider:'),
    providerStatus: page.locator('.provider-status'),
    runButton: page.locator('button.btn-success'),
    results: page.locator('.review-results'),
  };
}

/** The value a selector holds in the page and the text of the option it shows. */
export async function shownOption(select: Locator): Promise<{ value: string; text: string }> {
  return select.evaluate((element: HTMLSelectElement) => ({
    value: element.value,
    text: element.selectedOptions[0]?.textContent ?? '',
  }));
}

/** Texts, values and disabled flags of a selector's options. */
export async function optionsOf(select: Locator): Promise<{ value: string; text: string; disabled: boolean }[]> {
  return select.evaluate((element: HTMLSelectElement) =>
    [...element.options].map((option) => ({
      value: option.value,
      text: option.textContent ?? '',
      disabled: option.disabled,
    })),
  );
}

/** Opens the page with the picker answering `path`, picks it and waits for the branch controls. */
export async function openWithRepository(context: ReviewClientContext, path = REPO): Promise<PageSession> {
  const session = await context.open({ bridge: { 'Dialog.openDialog': () => ({ ok: path }) } });
  const view = screen(session.page);
  await view.selectRepository.click();
  await view.runButton.waitFor();
  return session;
}

/**
 * Presses the run button and checks what a failed review leaves: `text` on
 * the error line, no results, the button back, one "Review error:" console line.
 */
export async function expectFailedRun(session: PageSession, text: string): Promise<void> {
  const view = screen(session.page);
  await view.runButton.click();
  await expect.poll(() => view.errorLine.textContent()).toBe(text);
  expect(await view.results.count()).toBe(0);
  expect(await view.runButton.isEnabled()).toBe(true);
  expect(session.consoleLines.filter((line) => line.startsWith('Review error:'))).toHaveLength(1);
}

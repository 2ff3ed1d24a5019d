import { describe, expect, it } from 'vitest';
import type { FakeAnswer } from '../fixtures/fake-review-service.mjs';
import { openWithRepository, REPO, scriptRepository, screen, setupReviewClient, THREE_PROVIDERS } from './reviewClientSetup';

const context = setupReviewClient();

const REVIEW = {
  summary: 'One finding',
  suggestions: [
    { severity: 'medium', category: 'error-handling', file: 'src/parse.rs', line: 42, message: 'Handle the `None` case.' },
  ],
};

/** Runs a review with one applicable suggestion and waits for its apply button. */
async function showSuggestion() {
  context.service.respond('/providers', { body: THREE_PROVIDERS });
  scriptRepository(context.service);
  context.service.respond('/review', { body: REVIEW });
  const session = await openWithRepository(context);
  const view = screen(session.page);
  await view.runButton.click();
  const apply = session.page.getByRole('button', { name: '🔧 Apply' });
  await apply.waitFor();
  return { session, view, apply };
}

describe('applying a suggestion', () => {
  it('posts the suggestion with original_line null and alerts the service message', async () => {
    const { session, view, apply } = await showSuggestion();
    context.service.respond('/apply-suggestion', { body: { success: true, message: 'Applied to src/parse.rs' } });
    await apply.click();

    await expect.poll(() => session.alerts).toEqual(['✅ Applied to src/parse.rs']);
    const request = context.service.requests('/apply-suggestion').find((entry) => entry.method === 'POST')!;
    expect(request.body).toBe(
      JSON.stringify({
        repo_path: REPO,
        file_path: 'src/parse.rs',
        line_number: 42,
        suggestion: 'Handle the `None` case.',
        original_line: null,
      }),
    );
    expect(request.headers['content-type']).toBe('application/json');
    // The screen stays as it was: results shown, no error line, no new review.
    expect(await view.results.count()).toBe(1);
    expect(await view.errorLine.count()).toBe(0);
    expect(context.service.requests('/review').filter((entry) => entry.method === 'POST')).toHaveLength(1);
  });

  const outcomes: [string, FakeAnswer, string][] = [
    ['a refusal', { body: { success: false, message: 'Line 42 has changed' } }, '❌ Failed to apply suggestion: Line 42 has changed'],
    ['a 404 without message', { status: 404, body: { error: 'no such file' } }, '❌ Error applying suggestion: Request failed with status code 404'],
    ['a 500 with message', { status: 500, body: { message: 'Permission denied' } }, '❌ Error applying suggestion: Permission denied'],
    ['a dropped connection', { destroy: true }, '❌ Error applying suggestion: Network Error'],
  ];

  it.each(outcomes)('alerts %s', async (_case, answer, text) => {
    const { session, apply } = await showSuggestion();
    context.service.respond('/apply-suggestion', answer);
    await apply.click();
    await expect.poll(() => session.alerts).toEqual([text]);
  });

  it('alerts a network error while the service is down, and the button stays usable', async () => {
    const { session, apply } = await showSuggestion();
    await context.stopService();
    await apply.click();
    await expect.poll(() => session.alerts).toEqual(['❌ Error applying suggestion: Network Error']);
    expect(await apply.isEnabled()).toBe(true);
  });
});

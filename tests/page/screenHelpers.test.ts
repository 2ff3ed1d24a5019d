// Pure helpers of the review screen: derived values, the review request, the
// running label's provider word, the error line of a failed review and the
// alerts of applying a suggestion.
import { describe, expect, it } from 'vitest';
import { applyFailureAlert, applyResultAlert, buildApplyRequest } from '../../page/src/screen/applySuggestionAlerts';
import { providerIcon } from '../../page/src/screen/providerIcon';
import { reviewFailureText } from '../../page/src/screen/reviewFailureText';
import { buildReviewRequest, runningProviderWord } from '../../page/src/screen/reviewRequest';
import { availableProviders, initialReviewScreenState, isProviderAvailable } from '../../page/src/screen/ReviewScreenState';
import { shownOptionValue } from '../../page/src/screen/shownOptionValue';
import { HttpError } from '../../page/src/service/httpClient';
import type { ProviderList, Suggestion } from '../../page/src/service/reviewTypes';

const PROVIDERS: ProviderList = {
  providers: [
    { provider_type: 'claude', name: 'Claude', available: false },
    { provider_type: 'gemini', name: 'Gemini', available: true },
    { provider_type: 'codex', name: 'Codex', available: true },
  ],
  default_provider: 'codex',
};

describe('screen state', () => {
  it('starts with the eleven initial values, in order', () => {
    const state = initialReviewScreenState();
    expect(Object.entries(state)).toEqual([
      ['repoPath', ''],
      ['repoInfo', null],
      ['branches', []],
      ['baseBranch', 'main'],
      ['targetBranch', ''],
      ['projectType', 'auto'],
      ['running', false],
      ['reviewResult', null],
      ['errorText', ''],
      ['providerList', null],
      ['selectedProvider', 'auto'],
    ]);
  });

  it('derives the available providers in list order', () => {
    expect(availableProviders(PROVIDERS).map((p) => p.name)).toEqual(['Gemini', 'Codex']);
    expect(isProviderAvailable(PROVIDERS)).toBe(true);
    expect(availableProviders(null)).toEqual([]);
    expect(isProviderAvailable(null)).toBe(false);
    expect(isProviderAvailable({ providers: [PROVIDERS.providers[0]!] })).toBe(false);
  });

  it.each([
    ['claude', '🧠'],
    ['gemini', '💎'],
    ['codex', '🤖'],
    ['Claude', '🔧'],
    ['', '🔧'],
  ])('providerIcon(%j) is %s', (type, glyph) => {
    expect(providerIcon(type)).toBe(glyph);
  });

  it('shows the option carrying the value, else the first enabled option', () => {
    const options = [{ value: 'auto' }, { value: 'claude', disabled: true }, { value: 'gemini' }];
    expect(shownOptionValue('gemini', options)).toBe('gemini');
    expect(shownOptionValue('claude', options)).toBe('claude');
    expect(shownOptionValue('missing', options)).toBe('auto');
    expect(shownOptionValue('missing', [{ value: 'a', disabled: true }, { value: 'b' }])).toBe('b');
    expect(shownOptionValue('', [])).toBeUndefined();
  });
});

describe('review request', () => {
  const base = { repoPath: '/r', baseBranch: 'main', targetBranch: '', projectType: 'auto', selectedProvider: 'auto' };

  it.each([
    ['nothing chosen', {}, '{"path":"/r","base_branch":"main"}'],
    [
      'everything chosen',
      { targetBranch: 'feat', projectType: 'ansible', selectedProvider: 'gemini' },
      '{"path":"/r","base_branch":"main","target_branch":"feat","project_type":"ansible","ai_provider":"gemini"}',
    ],
    ['only a provider', { selectedProvider: 'claude' }, '{"path":"/r","base_branch":"main","ai_provider":"claude"}'],
  ])('with %s sends %s', (_case, choices, json) => {
    expect(JSON.stringify(buildReviewRequest({ ...base, ...choices }))).toBe(json);
  });

  it.each([
    ['gemini', PROVIDERS, 'gemini'],
    ['auto', PROVIDERS, 'codex'],
    ['auto', { providers: [], default_provider: '' }, 'Auto'],
    ['auto', { providers: [], default_provider: null }, 'Auto'],
    ['auto', null, 'Auto'],
  ])('running with %j names %s', (selected, list, word) => {
    expect(runningProviderWord(selected, list as ProviderList | null)).toBe(word);
  });
});

describe('error line of a failed review', () => {
  const status = (code: number, body: unknown) =>
    new HttpError(`Request failed with status code ${code}`, { status: code, body });

  it.each([
    ['a time-out', new HttpError('timeout of 300000ms exceeded', { code: 'ECONNABORTED' }), 'Review timeout. Please try with a smaller diff or check your AI provider.'],
    ['500 with error', status(500, { error: 'quota' }), 'AI Provider Error: quota'],
    ['500 without error', status(500, {}), 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['500 with a text body', status(500, 'error: quota'), 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['500 with a non-text error', status(500, { error: { code: 1 } }), 'AI Provider Error: Internal server error. Please try again or switch AI providers.'],
    ['400 with error', status(400, { error: 'bad branch' }), 'Invalid Request: bad branch'],
    ['400 with an empty error', status(400, { error: '' }), 'Invalid Request: Please check your repository and branch selection.'],
    ['404 with error', status(404, { error: 'gone' }), 'gone'],
    ['503 without error', status(503, null), 'Review failed. Please check your connection and try again.'],
    ['no response', new HttpError('Network Error'), 'Review failed. Please check your connection and try again.'],
    ['an unexpected exception', new TypeError('x is undefined'), 'Review failed. Please check your connection and try again.'],
  ])('for %s reads as expected', (_case, failure, text) => {
    expect(reviewFailureText(failure)).toBe(text);
  });
});

describe('applying a suggestion', () => {
  const suggestion = (fields: Partial<Suggestion>): Suggestion => ({
    severity: 'high',
    category: 'bug',
    message: 'Use a constant',
    ...fields,
  });

  it('builds the request in wire order with original_line null', () => {
    const request = buildApplyRequest('/r', suggestion({ file: 'main.tf', line: 12 }));
    expect(JSON.stringify(request)).toBe(
      '{"repo_path":"/r","file_path":"main.tf","line_number":12,"suggestion":"Use a constant","original_line":null}',
    );
  });

  it.each([
    ['no repository', '', { file: 'a', line: 1 }],
    ['no file', '/r', { line: 1 }],
    ['an empty file', '/r', { file: '', line: 1 }],
    ['no line', '/r', { file: 'a' }],
    ['line 0', '/r', { file: 'a', line: 0 }],
    ['a line that is not a number', '/r', { file: 'a', line: '3' as unknown as number }],
  ])('refuses a suggestion with %s', (_case, repoPath, fields) => {
    expect(buildApplyRequest(repoPath, suggestion(fields))).toBeNull();
  });

  it('turns the outcome into the alert text', () => {
    expect(applyResultAlert({ success: true, message: 'Applied to main.tf' })).toBe('✅ Applied to main.tf');
    expect(applyResultAlert({ success: false, message: 'Line changed' })).toBe('❌ Failed to apply suggestion: Line changed');
    expect(applyFailureAlert(new HttpError('Request failed with status code 500', { status: 500, body: { message: 'Disk full' } }))).toBe(
      '❌ Error applying suggestion: Disk full',
    );
    expect(applyFailureAlert(new HttpError('Request failed with status code 404', { status: 404, body: { error: 'x' } }))).toBe(
      '❌ Error applying suggestion: Request failed with status code 404',
    );
    expect(applyFailureAlert(new HttpError('Network Error'))).toBe('❌ Error applying suggestion: Network Error');
    expect(applyFailureAlert('thrown text')).toBe('❌ Error applying suggestion: Unknown error');
    expect(applyFailureAlert(new Error(''))).toBe('❌ Error applying suggestion: Unknown error');
  });
});

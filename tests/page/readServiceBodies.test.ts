// Service bodies that do not match their records: what reaches the screen state.
import { describe, expect, it } from 'vitest';
import {
  readApplySuggestionResult,
  readBranchList,
  readProviderList,
  readRepositoryInfo,
  readReviewResult,
} from '../../page/src/service/readServiceBodies';

describe('reading service bodies', () => {
  it('keeps a valid provider list as it came', () => {
    const body = {
      providers: [
        { provider_type: 'claude', name: 'Claude', available: true },
        { provider_type: 'custom', name: 'Local', available: false },
      ],
      default_provider: 'custom',
    };
    expect(readProviderList(body)).toEqual(body);
  });

  it.each([
    ['providers not a list', { providers: { claude: true }, default_provider: 'claude' }, { providers: [], default_provider: 'claude' }],
    ['providers missing', {}, { providers: [] }],
    [
      'odd entries',
      { providers: [null, 'claude', { name: 'No type' }, { provider_type: 'gemini', available: 'yes' }], default_provider: 7 },
      { providers: [{ provider_type: 'gemini', name: 'gemini', available: false }] },
    ],
  ])('reads a provider list with %s', (_case, body, list) => {
    expect(readProviderList(body)).toEqual(list);
  });

  it.each([['text'], [42], [null], [[]]])('finds no provider list in %j', (body) => {
    expect(readProviderList(body)).toBeNull();
  });

  it('reads a repository, falling back to the validated folder for its path', () => {
    expect(readRepositoryInfo({ path: '/srv/r', current_branch: 'dev', is_dirty: true }, '/r')).toEqual({
      path: '/srv/r',
      current_branch: 'dev',
      is_dirty: true,
    });
    expect(readRepositoryInfo({ path: 5, is_dirty: 'yes' }, '/r')).toEqual({ path: '/r', current_branch: '', is_dirty: false });
    expect(readRepositoryInfo('ok', '/r')).toBeNull();
  });

  it('reads a branch list, dropping entries without a name', () => {
    expect(readBranchList([{ name: 'main', is_current: true }, { name: 'dev', is_current: false }])).toEqual([
      { name: 'main', is_current: true },
      { name: 'dev', is_current: false },
    ]);
    expect(readBranchList(['main', { name: 3 }, { name: 'dev' }, null])).toEqual([{ name: 'dev', is_current: false }]);
    expect(readBranchList({ main: { is_current: true } })).toBeNull();
    expect(readBranchList('main')).toBeNull();
  });

  it.each([
    ['a valid result', { summary: 'Fine', suggestions: [{ severity: 'low', category: 'style', message: 'm' }] }, { summary: 'Fine', suggestions: [{ severity: 'low', category: 'style', message: 'm' }] }],
    ['a numeric summary', { summary: 42, suggestions: [] }, { summary: '42', suggestions: [] }],
    ['an object summary', { summary: { text: 'x' }, suggestions: [] }, { summary: '', suggestions: [] }],
    ['suggestions not a list', { summary: 's', suggestions: 'none' }, { summary: 's', suggestions: [] }],
    ['suggestions that are not objects', { summary: 's', suggestions: [1, 'two', null, [], { message: 'kept' }] }, { summary: 's', suggestions: [{ message: 'kept' }] }],
  ])('reads a review result with %s', (_case, body, result) => {
    expect(readReviewResult(body)).toEqual(result);
  });

  it('finds no review result in a body that is not an object', () => {
    expect(readReviewResult('done')).toBeNull();
    expect(readReviewResult([{ summary: 's' }])).toBeNull();
  });

  it('reads an apply result strictly', () => {
    expect(readApplySuggestionResult({ success: true, message: 'Applied' })).toEqual({ success: true, message: 'Applied' });
    expect(readApplySuggestionResult({ success: 'true', message: 3 })).toEqual({ success: false, message: '' });
    expect(readApplySuggestionResult('Applied')).toEqual({ success: false, message: '' });
  });
});

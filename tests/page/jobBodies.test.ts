// What the page reads from a service with jobs and history: its features,
// a job's id and events, the rows of stored reviews, and how it shows times.
import { describe, expect, it } from 'vitest';
import { readJobFailure, readJobId, readJobProgress } from '../../page/src/service/readJobBodies';
import { readRecentReviews } from '../../page/src/service/readRecentReviews';
import { readServiceFeatures } from '../../page/src/service/readServiceFeatures';
import { formatElapsed } from '../../page/src/screen/formatElapsed';
import { formatReviewDate } from '../../page/src/screen/formatReviewDate';
import { progressStageText } from '../../page/src/screen/ReviewProgressView';
import { reviewBranchesText } from '../../page/src/screen/RecentReviews';

describe('service features', () => {
  it.each<[unknown, { jobs: boolean; history: boolean; dismiss: boolean }]>([
    [{ status: 'ok', features: ['jobs', 'history'] }, { jobs: true, history: true, dismiss: false }],
    [{ features: ['history', 'dismiss'] }, { jobs: false, history: true, dismiss: true }],
    [{ features: ['dismiss'] }, { jobs: false, history: false, dismiss: true }],
    [{ features: ['Dismiss', 'dismissed', ' dismiss'] }, { jobs: false, history: false, dismiss: false }],
    [{ status: 'ok' }, { jobs: false, history: false, dismiss: false }],
    [{ features: 'jobs' }, { jobs: false, history: false, dismiss: false }],
    [{ features: [{ name: 'jobs' }, 1, null] }, { jobs: false, history: false, dismiss: false }],
    [['jobs'], { jobs: false, history: false, dismiss: false }],
    ['jobs history', { jobs: false, history: false, dismiss: false }],
    [null, { jobs: false, history: false, dismiss: false }],
  ])('%j offers %j', (body, features) => {
    expect(readServiceFeatures(body)).toEqual(features);
  });
});

describe('job bodies', () => {
  it.each([
    [{ id: 'a1' }, 'a1'],
    [{ id: '' }, null],
    [{ id: 7 }, null],
    [{}, null],
    ['a1', null],
  ])('the job id of %j is %j', (body, id) => {
    expect(readJobId(body)).toBe(id);
  });

  it('reads progress fields by type, zero or empty for the rest', () => {
    expect(readJobProgress({ stage: 'Model call', detail: 'main.tf', done: 2, total: 4, elapsed_ms: 10 })).toEqual({
      stage: 'Model call',
      detail: 'main.tf',
      done: 2,
      total: 4,
    });
    expect(readJobProgress({ stage: 3, detail: null, done: -1, total: 2.5 })).toEqual({ stage: '', detail: '', done: 0, total: 0 });
    expect(readJobProgress('Running')).toBeNull();
  });

  it('reads a failure, an odd one as unnamed', () => {
    expect(readJobFailure({ status: 500, error: 'model down' })).toEqual({ status: 500, error: 'model down' });
    expect(readJobFailure({ status: '500', error: ['x'] })).toEqual({ status: 0, error: '' });
    expect(readJobFailure('failed')).toEqual({ status: 0, error: '' });
  });
});

describe('recent reviews', () => {
  it('keeps rows with an id, each field by its type, counts defaulting to 0', () => {
    const rows = readRecentReviews({
      reviews: [
        {
          id: 'r2',
          started_at: '2026-12-16T18:05:00Z',
          base_branch: 'main',
          target_branch: 'feature',
          provider: 'ollama',
          summary: 'Two findings',
          counts: { high: 1, medium: 0, low: 1 },
        },
        { id: 'r1', started_at: 5, base_branch: null, counts: { high: '2', medium: -1 } },
        { started_at: '2026-12-15T10:00:00Z' },
        { id: '' },
        'r0',
      ],
    });
    expect(rows).toEqual([
      {
        id: 'r2',
        startedAt: '2026-12-16T18:05:00Z',
        baseBranch: 'main',
        targetBranch: 'feature',
        provider: 'ollama',
        summary: 'Two findings',
        counts: { high: 1, medium: 0, low: 1 },
      },
      {
        id: 'r1',
        startedAt: '',
        baseBranch: '',
        targetBranch: '',
        provider: '',
        summary: '',
        counts: { high: 0, medium: 0, low: 0 },
      },
    ]);
  });

  it.each([[{ reviews: {} }], [[]], ['none'], [null]])('a body %j is no list', (body) => {
    expect(readRecentReviews(body)).toBeNull();
  });

  it('names base and target, or the base alone', () => {
    const row = { id: 'r', startedAt: '', baseBranch: 'main', targetBranch: 'feature', provider: '', summary: '', counts: { high: 0, medium: 0, low: 0 } };
    expect(reviewBranchesText(row)).toBe('main → feature');
    expect(reviewBranchesText({ ...row, targetBranch: '' })).toBe('main');
  });
});

describe('times and steps as shown', () => {
  it.each([
    [0, '0:00'],
    [999, '0:00'],
    [1000, '0:01'],
    [59_999, '0:59'],
    [60_000, '1:00'],
    [65_000, '1:05'],
    [750_000, '12:30'],
    [-5, '0:00'],
    [Number.NaN, '0:00'],
  ])('%d ms elapsed reads %s', (ms, text) => {
    expect(formatElapsed(ms)).toBe(text);
  });

  it('shows a start time in local time, and an unreadable one as it came', () => {
    const previous = process.env.TZ;
    process.env.TZ = 'Europe/Berlin';
    try {
      expect(formatReviewDate('2026-12-16T18:05:09Z')).toBe('2026-12-16 19:05');
      expect(formatReviewDate('2026-07-01T23:30:00Z')).toBe('2026-07-02 01:30');
    } finally {
      if (previous === undefined) delete process.env.TZ;
      else process.env.TZ = previous;
    }
    expect(formatReviewDate('yesterday')).toBe('yesterday');
    expect(formatReviewDate('')).toBe('');
  });

  it('shows a step with its count when it has one', () => {
    const step = { stage: 'Asking the model', detail: '', done: 2, total: 4, elapsedMs: 0 };
    expect(progressStageText(step)).toBe('Asking the model (2 of 4)');
    expect(progressStageText({ ...step, total: 0 })).toBe('Asking the model');
    expect(progressStageText({ ...step, stage: '', total: 0 })).toBe('Starting the review');
  });
});

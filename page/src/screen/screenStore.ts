import type { ReviewScreenState } from './ReviewScreenState';

export type StateUpdate = (state: ReviewScreenState) => ReviewScreenState;

/**
 * Holds the screen state outside the renderer so that an answer arriving
 * late is applied to the state as it is then, never to an old snapshot.
 */
export interface ScreenStore {
  get(): ReviewScreenState;
  update(change: StateUpdate): void;
  subscribe(listener: (state: ReviewScreenState) => void): () => void;
}

export function createScreenStore(initial: ReviewScreenState): ScreenStore {
  let state = initial;
  const listeners = new Set<(state: ReviewScreenState) => void>();
  return {
    get: () => state,
    update(change) {
      state = change(state);
      for (const listener of listeners) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

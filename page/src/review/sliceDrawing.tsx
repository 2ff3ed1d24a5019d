// The two halves of drawing a column in slices (see drawAllowance.ts): the
// count of slices a column draws, and the empty marker it puts after what it
// drew, which asks for one slice more when it comes near the view.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { NearWatcher } from './nearViewport';

/**
 * How many slices a column draws, and the way to draw one more. The count
 * starts again at one when the column is given another message, since the
 * cards of a new result replace the old ones place by place.
 */
export function useSliceCount(message: string): [number, () => void] {
  const [state, setState] = useState({ message, count: 1 });
  const count = state.message === message ? state.count : 1;
  const drawMore = useCallback(
    () => setState((last) => ({ message, count: (last.message === message ? last.count : 1) + 1 })),
    [message],
  );
  return [count, drawMore];
}

interface MoreBelowProps {
  watcher: NearWatcher;
  onNear: () => void;
}

/**
 * Stands after the last element a column drew. Give it a key that changes
 * with each slice: a new marker is watched anew, so a marker that is still
 * near the view after a slice was drawn asks for the next one.
 */
export function MoreBelow({ watcher, onNear }: MoreBelowProps) {
  const marker = useRef<HTMLDivElement>(null);
  const near = useRef(onNear);
  near.current = onNear;
  useEffect(
    () =>
      watcher.watch(marker.current!, (isNear) => {
        if (isNear) near.current();
      }),
    [watcher],
  );
  return <div class="more-below" aria-hidden="true" ref={marker} />;
}

// Tells a card whether it lies near the part of the results panel that is in
// view, so that a review of thousands of long suggestions draws only the cards
// the user can reach by scrolling a little, not hundreds of megabytes of text
// at once.

export interface NearWatcher {
  /** Calls `onChange` whenever the element comes near the view or leaves it; returns the way to stop. */
  watch(element: Element, onChange: (near: boolean) => void): () => void;
  disconnect(): void;
}

/**
 * Near means within one height of the scroll area above or below what it
 * shows. `root` is the scroll area (null: the window), read when the first
 * element is watched, after the panel is in the document.
 */
export function createNearWatcher(root: () => Element | null): NearWatcher {
  let observer: IntersectionObserver | undefined;
  const listeners = new Map<Element, (near: boolean) => void>();
  return {
    watch(element, onChange) {
      if (typeof IntersectionObserver === 'undefined') {
        onChange(true);
        return () => {};
      }
      observer ??= new IntersectionObserver(
        (entries) => {
          for (const entry of entries) listeners.get(entry.target)?.(entry.isIntersecting);
        },
        { root: root(), rootMargin: '100% 0px' },
      );
      listeners.set(element, onChange);
      observer.observe(element);
      return () => {
        observer?.unobserve(element);
        listeners.delete(element);
      };
    },
    disconnect() {
      observer?.disconnect();
      listeners.clear();
    },
  };
}

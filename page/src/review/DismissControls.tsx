// The controls a card gets from a service that dismisses findings: a
// "Dismiss" button beside "🔧 Apply" that opens a small reason field on the
// card, or, on a dismissed card, "Restore" in place of both. What the user
// types stays on the card until it is confirmed: typing redraws the card
// alone, never the whole screen.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

export type CardDismissal =
  | {
      kind: 'dismissable';
      fingerprint: string;
      /** Sends the dismissal; answers whether the service took it (the card then leaves the results). */
      onDismiss(fingerprint: string, reason: string): Promise<boolean>;
    }
  | {
      kind: 'dismissed';
      fingerprint: string;
      reason: string;
      onRestore(fingerprint: string): Promise<void>;
    };

/** What the source column draws for a dismissal. */
export interface CardControls {
  /** Whether "🔧 Apply" shows (when the suggestion has its file and line). */
  applies: boolean;
  /** Buttons beside the apply button, in the card header. */
  actions: ComponentChildren;
  /** Drawn under the card header: the reason field, or the reason a dismissed finding was given. */
  below: ComponentChildren;
}

/** The reason field of one finding, named by its fingerprint. */
interface Draft {
  fingerprint: string;
  reason: string;
  sending: boolean;
}

/**
 * The controls of one card. Cards are identified by their place in the
 * list, so the field belongs to the fingerprint it was opened for: when
 * another finding takes this card's place, the field does not follow.
 */
export function useDismissControls(dismissal: CardDismissal | undefined): CardControls | undefined {
  const [draft, setDraft] = useState<Draft | null>(null);
  const [restoring, setRestoring] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const fingerprint = dismissal?.fingerprint ?? null;
  const open = dismissal?.kind === 'dismissable' && draft !== null && draft.fingerprint === fingerprint ? draft : null;
  const opened = open !== null;
  useEffect(() => {
    if (opened) input.current?.focus();
  }, [opened, fingerprint]);

  if (dismissal === undefined) return undefined;

  if (dismissal.kind === 'dismissed') {
    const restore = () => {
      const target = dismissal.fingerprint;
      setRestoring(target);
      void dismissal.onRestore(target).finally(() => setRestoring((now) => (now === target ? null : now)));
    };
    return {
      applies: false,
      actions: (
        <button
          type="button"
          class="restore-btn"
          title="Review this finding again"
          disabled={restoring === dismissal.fingerprint}
          onClick={restore}
        >
          Restore
        </button>
      ),
      below: dismissal.reason !== '' && <div class="dismissed-reason">{`Dismissed: ${dismissal.reason}`}</div>,
    };
  }

  const target = dismissal.fingerprint;
  const forTarget = (change: (draft: Draft) => Draft | null) =>
    setDraft((now) => (now !== null && now.fingerprint === target ? change(now) : now));
  const confirm = () => {
    if (open === null || open.sending) return;
    const reason = open.reason;
    setDraft({ fingerprint: target, reason, sending: true });
    void dismissal
      .onDismiss(target, reason)
      .then((taken) => forTarget((now) => (taken ? null : { ...now, sending: false })));
  };
  const cancel = () => forTarget(() => null);

  return {
    applies: true,
    actions: (
      <button
        type="button"
        class="dismiss-btn"
        title="Leave this finding out of later reviews"
        aria-expanded={opened}
        onClick={() => (opened ? cancel() : setDraft({ fingerprint: target, reason: '', sending: false }))}
      >
        Dismiss
      </button>
    ),
    below: open !== null && (
      <form
        class="dismiss-form"
        onSubmit={(event) => {
          event.preventDefault();
          confirm();
        }}
      >
        <input
          ref={input}
          class="dismiss-reason"
          type="text"
          placeholder="Reason (optional)"
          aria-label="Reason for dismissing this finding"
          value={open.reason}
          disabled={open.sending}
          onInput={(event) => {
            const reason = event.currentTarget.value;
            forTarget((now) => ({ ...now, reason }));
          }}
          onKeyDown={(event) => {
            if (event.key === 'Escape') cancel();
          }}
        />
        <button type="submit" class="dismiss-confirm" disabled={open.sending}>
          Dismiss
        </button>
        <button type="button" class="dismiss-cancel" disabled={open.sending} onClick={cancel}>
          Cancel
        </button>
      </form>
    ),
  };
}

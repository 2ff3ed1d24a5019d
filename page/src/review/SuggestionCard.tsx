// One card per suggestion: the source column and the review column, both
// drawn from the analysis of the suggestion's message.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Suggestion } from '../service/reviewTypes';
import { useDismissControls, type CardDismissal } from './DismissControls';
import type { NearWatcher } from './nearViewport';
import { parseReviewMessage } from './parseReviewMessage';
import { readSuggestion } from './readSuggestion';
import { ReviewColumn } from './ReviewColumn';
import { SourceColumn } from './SourceColumn';

interface SuggestionCardProps {
  /** The entry as the service sent it; handed back unchanged on apply. */
  suggestion: unknown;
  onApply: (suggestion: Suggestion) => void;
  /** Tells the columns of a long message when the end of what they drew comes near the view. */
  watcher: NearWatcher;
  /** Whether the card shows a "new" badge when the suggestion is marked new. */
  marksNew: boolean;
  /** With a service that dismisses findings and a suggestion that has a fingerprint. */
  dismissal?: CardDismissal | undefined;
}

function CardColumns({ suggestion, onApply, watcher, marksNew, dismissal }: SuggestionCardProps) {
  const controls = useDismissControls(dismissal);
  const read = readSuggestion(suggestion);
  const fields = marksNew ? read : { ...read, isNew: false };
  const parsed = parseReviewMessage(fields.message);
  return (
    <div class="review-columns">
      <SourceColumn
        fields={fields}
        parsed={parsed}
        onApply={() => onApply(suggestion as Suggestion)}
        watcher={watcher}
        controls={controls}
      />
      <ReviewColumn message={fields.message} textSections={parsed.textSections} watcher={watcher} />
    </div>
  );
}

/** A dismissed finding's card is greyed. */
const itemClass = (props: SuggestionCardProps) =>
  props.dismissal?.kind === 'dismissed' ? 'review-item dismissed-item' : 'review-item';

export function SuggestionCard(props: SuggestionCardProps) {
  return (
    <div class={itemClass(props)}>
      <CardColumns {...props} />
    </div>
  );
}

/**
 * A card whose columns are drawn only while it is near the view. Away from
 * it the card holds empty columns: as tall as it was when last drawn, or the
 * columns' least height when it has not been drawn yet, so scrolling does not
 * jump.
 */
export function DeferredSuggestionCard(props: SuggestionCardProps) {
  const { watcher } = props;
  const item = useRef<HTMLDivElement>(null);
  const [near, setNear] = useState(false);
  const [drawnHeight, setDrawnHeight] = useState<number | null>(null);

  useEffect(
    () =>
      watcher.watch(item.current!, (isNear) => {
        const columns = item.current?.firstElementChild;
        if (!isNear && columns?.hasChildNodes()) setDrawnHeight(columns.getBoundingClientRect().height);
        setNear(isNear);
      }),
    [watcher],
  );

  return (
    <div class={itemClass(props)} ref={item}>
      {near ? (
        <CardColumns {...props} />
      ) : (
        <div class="review-columns" style={drawnHeight === null ? undefined : { height: `${drawnHeight}px` }} />
      )}
    </div>
  );
}

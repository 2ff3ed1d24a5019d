// Under the run button while a review runs as a job: what the review is
// doing now, how long it has run, and the button that stops it.
import type { ReviewProgressState } from './ReviewScreenState';
import { formatElapsed } from './formatElapsed';

/** The step as a line: the stage, with "2 of 4" when the step counts. */
export function progressStageText(progress: ReviewProgressState): string {
  const stage = progress.stage === '' ? 'Starting the review' : progress.stage;
  return progress.total > 0 ? `${stage} (${progress.done} of ${progress.total})` : stage;
}

export function ReviewProgressView(props: { progress: ReviewProgressState; onCancel: () => void }) {
  const { progress } = props;
  return (
    <div class="review-progress">
      <div class="progress-line">
        <span class="progress-stage">{progressStageText(progress)}</span>
        <span class="progress-elapsed">{formatElapsed(progress.elapsedMs)}</span>
      </div>
      {progress.detail !== '' && <div class="progress-detail">{progress.detail}</div>}
      <button type="button" class="btn btn-cancel" onClick={props.onCancel}>
        Cancel
      </button>
    </div>
  );
}

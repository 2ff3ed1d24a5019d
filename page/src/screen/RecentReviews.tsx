// The stored reviews of the chosen repository, newest first. Pressing a row
// opens that review in the results panel; rows rest while a review runs.
import type { RecentReview } from '../service/readRecentReviews';
import { formatReviewDate } from './formatReviewDate';

/** Base and target as "main → feature"; a review without a target names the base alone. */
export function reviewBranchesText(row: RecentReview): string {
  return row.targetBranch === '' ? row.baseBranch : `${row.baseBranch} → ${row.targetBranch}`;
}

export function RecentReviews(props: { rows: RecentReview[]; disabled: boolean; onOpen: (id: string) => void }) {
  return (
    <div class="recent-reviews">
      <h3 class="recent-title">Recent reviews</h3>
      {props.rows.map((row, index) => (
        <button
          key={`${index}-${row.id}`}
          type="button"
          class="recent-review"
          title={row.summary}
          disabled={props.disabled}
          onClick={() => props.onOpen(row.id)}
        >
          <span class="recent-date">{formatReviewDate(row.startedAt)}</span>
          <span class="recent-branches">{reviewBranchesText(row)}</span>
          <span class="recent-provider">{row.provider}</span>
          <span class="recent-counts">
            <span class="recent-count count-high">{`${row.counts.high} high`}</span>
            <span class="recent-count count-medium">{`${row.counts.medium} medium`}</span>
            <span class="recent-count count-low">{`${row.counts.low} low`}</span>
          </span>
        </button>
      ))}
    </div>
  );
}

// Right column of a card: each text section cut into lines, each line drawn
// as its classification says. Elements are keyed by position.
import { classifyReviewLine } from './classifyReviewLine';
import { ReviewLineView } from './ReviewLineView';

export function ReviewColumn({ textSections }: { textSections: readonly string[] }) {
  return (
    <div class="review-column">
      <div class="review-content-text">
        {textSections.map((section, sectionIndex) => (
          <div key={sectionIndex} class="review-section">
            {section.split('\n').map((text, lineIndex) => {
              const line = classifyReviewLine(text);
              return line === null ? null : <ReviewLineView key={lineIndex} line={line} />;
            })}
          </div>
        ))}
      </div>
    </div>
  );
}

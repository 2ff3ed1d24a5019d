// Right column of a card: each text section cut into lines, each line drawn
// as its classification says. Elements are keyed by position. A very long
// message is drawn in slices, as the column is scrolled into view.
import { classifyReviewLine, type ReviewLine } from './classifyReviewLine';
import { DrawAllowance } from './drawAllowance';
import type { NearWatcher } from './nearViewport';
import { ReviewLineView } from './ReviewLineView';
import { MoreBelow, useSliceCount } from './sliceDrawing';

interface ReviewColumnProps {
  /** The message the sections come from: a new one starts the slices again. */
  message: string;
  textSections: readonly string[];
  watcher: NearWatcher;
}

/** The part of a line drawn within the allowance: its text cut, or for a paragraph the markup of its drawn part. */
function drawnPart(line: ReviewLine, allowance: DrawAllowance): { line: ReviewLine; markup: string } {
  if (line.kind === 'paragraph') return { line, markup: allowance.paragraph(line.line) };
  return { line: { ...line, text: allowance.text(line.text) }, markup: '' };
}

export function ReviewColumn({ message, textSections, watcher }: ReviewColumnProps) {
  const [slices, drawMore] = useSliceCount(message);
  const allowance = new DrawAllowance(slices);
  const sections = [];
  for (let sectionIndex = 0; sectionIndex < textSections.length && allowance.element(); sectionIndex++) {
    const lines = textSections[sectionIndex]!.split('\n');
    const drawn = [];
    for (let lineIndex = 0; lineIndex < lines.length; lineIndex++) {
      const line = classifyReviewLine(lines[lineIndex]!);
      if (line === null) continue;
      if (!allowance.element()) break;
      const part = drawnPart(line, allowance);
      drawn.push(<ReviewLineView key={lineIndex} line={part.line} markup={part.markup} />);
    }
    sections.push(
      <div key={sectionIndex} class="review-section">
        {drawn}
      </div>,
    );
  }
  return (
    <div class="review-column">
      <div class="review-content-text">
        {sections}
        {allowance.incomplete && <MoreBelow key={`more-${slices}`} watcher={watcher} onNear={drawMore} />}
      </div>
    </div>
  );
}

// One line of a text section, drawn as its classification says. The
// formatted paragraph is the one place where markup is inserted: it is built
// from the line after its markup-special characters were escaped.
import type { ReviewLine } from './classifyReviewLine';

export function ReviewLineView({ line }: { line: ReviewLine }) {
  switch (line.kind) {
    case 'severity-heading':
      // The further class ties the heading to the tint of its leading marker.
      return <h4 class={`review-heading severity marker-${line.tint}`}>{line.text}</h4>;
    case 'heading':
      return <h4 class="review-heading">{line.text}</h4>;
    case 'numbered-heading':
      return <h4 class="review-heading numbered">{line.text}</h4>;
    case 'bullet':
      return <li class={line.namesFile ? 'review-bullet file-bullet' : 'review-bullet'}>{line.text}</li>;
    case 'bold':
      return <p class="review-text review-bold">{line.text}</p>;
    case 'recommendations':
      return <h4 class="review-heading recommendations">{line.text}</h4>;
    case 'paragraph':
      return <p class="review-text" dangerouslySetInnerHTML={{ __html: line.markup }} />;
  }
}

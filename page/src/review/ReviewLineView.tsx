// One line of a text section, drawn as its classification says. The
// formatted paragraph is the one place where markup is inserted: it is built
// from the line after its markup-special characters were escaped.
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ReviewLine } from './classifyReviewLine';
import { TEXT_PIECE_CHARS, textPieces } from './drawAllowance';

interface ReviewLineViewProps {
  line: ReviewLine;
  /** For a paragraph: how much of its markup is drawn (see DrawAllowance.markup). */
  markupEnd: number;
}

export function ReviewLineView({ line, markupEnd }: ReviewLineViewProps) {
  switch (line.kind) {
    case 'severity-heading':
      // The further class ties the heading to the tint of its leading marker.
      return <h4 class={`review-heading severity marker-${line.tint}`}>{textPieces(line.text)}</h4>;
    case 'heading':
      return <h4 class="review-heading">{textPieces(line.text)}</h4>;
    case 'numbered-heading':
      return <h4 class="review-heading numbered">{textPieces(line.text)}</h4>;
    case 'bullet':
      return <li class={line.namesFile ? 'review-bullet file-bullet' : 'review-bullet'}>{textPieces(line.text)}</li>;
    case 'bold':
      return <p class="review-text review-bold">{textPieces(line.text)}</p>;
    case 'recommendations':
      return <h4 class="review-heading recommendations">{line.text}</h4>;
    case 'paragraph':
      return line.markup.length > TEXT_PIECE_CHARS ? (
        <LongParagraph markup={line.markup} end={markupEnd} />
      ) : (
        <p class="review-text" dangerouslySetInnerHTML={{ __html: line.markup.slice(0, markupEnd) }} />
      );
  }
}

/**
 * A paragraph of long markup, drawn in parts: each further part is whole
 * markup (see DrawAllowance.markup) and is appended after what is drawn, so
 * drawing more never parses and lays out the drawn part again.
 */
function LongParagraph({ markup, end }: { markup: string; end: number }) {
  const paragraph = useRef<HTMLParagraphElement>(null);
  const drawn = useRef({ markup: '', end: 0 });
  useLayoutEffect(() => {
    const element = paragraph.current!;
    const last = drawn.current;
    if (last.markup !== markup || end < last.end) {
      element.innerHTML = markup.slice(0, end);
    } else if (end > last.end) {
      element.insertAdjacentHTML('beforeend', markup.slice(last.end, end));
    }
    drawn.current = { markup, end };
  }, [markup, end]);
  return <p class="review-text" ref={paragraph} />;
}

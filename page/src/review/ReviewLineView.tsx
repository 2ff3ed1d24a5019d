// One line of a text section, drawn as its classification says. The
// formatted paragraph is the one place where markup is inserted: it is built
// from the line after its markup-special characters were escaped.
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { ReviewLine } from './classifyReviewLine';
import { TEXT_PIECE_CHARS, textPieces } from './drawAllowance';

interface ReviewLineViewProps {
  line: ReviewLine;
  /** For a paragraph: the markup of its part drawn so far (see DrawAllowance.paragraph). */
  markup: string;
}

export function ReviewLineView({ line, markup }: ReviewLineViewProps) {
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
      return line.line.length > TEXT_PIECE_CHARS ? (
        <LongParagraph line={line.line} markup={markup} />
      ) : (
        <p class="review-text" dangerouslySetInnerHTML={{ __html: markup }} />
      );
  }
}

/**
 * A paragraph of a long line, drawn in parts. The markup of a larger part
 * begins with that of a smaller one, and each ends where no element is open,
 * so what is added is whole markup and is appended after what is drawn:
 * drawing more never parses the drawn part again.
 */
function LongParagraph({ line, markup }: { line: string; markup: string }) {
  const paragraph = useRef<HTMLParagraphElement>(null);
  const drawn = useRef({ line: '', length: 0 });
  useLayoutEffect(() => {
    const element = paragraph.current!;
    const last = drawn.current;
    if (last.line !== line || markup.length < last.length) {
      element.innerHTML = markup;
    } else if (markup.length > last.length) {
      element.insertAdjacentHTML('beforeend', markup.slice(last.length));
    }
    drawn.current = { line, length: markup.length };
  }, [line, markup]);
  return <p class="review-text" ref={paragraph} />;
}

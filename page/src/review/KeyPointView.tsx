// One key point of the left column: a numbered item split into number, title
// and details, or a plain point. All of it plain text.
import { DrawAllowance, textPieces } from './drawAllowance';
import { splitKeyPoint, type NumberedKeyPoint } from './splitKeyPoint';

export type KeyPointParts = { numbered: NumberedKeyPoint } | { plain: string };

/** The parts of a key point, each cut to what the allowance leaves. */
export function drawnKeyPoint(keyPoint: string, allowance: DrawAllowance): KeyPointParts {
  const item = splitKeyPoint(keyPoint);
  if (item === null) return { plain: allowance.text(keyPoint) };
  return {
    numbered: {
      number: allowance.text(item.number),
      title: allowance.text(item.title),
      details: allowance.text(item.details),
    },
  };
}

export function KeyPointView({ parts }: { parts: KeyPointParts }) {
  if ('plain' in parts) {
    return (
      <div class="key-point">
        <span class="point-text">{textPieces(parts.plain)}</span>
      </div>
    );
  }
  const item = parts.numbered;
  return (
    <div class="numbered-item">
      <div class="item-header">
        <span class="item-number">{textPieces(item.number)}</span>
        <span class="item-title">{textPieces(item.title)}</span>
      </div>
      {item.details !== '' && (
        <div class="item-details">
          <pre class="code-snippet">{textPieces(item.details)}</pre>
        </div>
      )}
    </div>
  );
}

// One key point of the left column: a numbered item split into number, title
// and details, or a plain point. All of it plain text.
import { splitKeyPoint } from './splitKeyPoint';

export function KeyPointView({ keyPoint }: { keyPoint: string }) {
  const item = splitKeyPoint(keyPoint);
  if (item === null) {
    return (
      <div class="key-point">
        <span class="point-text">{keyPoint}</span>
      </div>
    );
  }
  return (
    <div class="numbered-item">
      <div class="item-header">
        <span class="item-number">{item.number}</span>
        <span class="item-title">{item.title}</span>
      </div>
      {item.details !== '' && (
        <div class="item-details">
          <pre class="code-snippet">{item.details}</pre>
        </div>
      )}
    </div>
  );
}

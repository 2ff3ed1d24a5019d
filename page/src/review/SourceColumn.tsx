// Left column of a card: badges, location and apply button, then what the
// analysis extracted (code blocks, referenced files, the first key points),
// or a placeholder when it extracted none of these. What the analysis
// extracted from a very long message is drawn in slices, as the column is
// scrolled into view.
import type { VNode } from 'preact';
import type { CardControls } from './DismissControls';
import { DrawAllowance, textPieces } from './drawAllowance';
import { drawnKeyPoint, KeyPointView } from './KeyPointView';
import type { NearWatcher } from './nearViewport';
import type { ParsedReviewMessage } from './parseReviewMessage';
import type { SuggestionFields } from './readSuggestion';
import { severityColor } from './severityColor';
import { MoreBelow, useSliceCount } from './sliceDrawing';

/** Key points past this many are not drawn. */
const SHOWN_KEY_POINTS = 8;

interface SourceColumnProps {
  fields: SuggestionFields;
  parsed: ParsedReviewMessage;
  onApply: () => void;
  watcher: NearWatcher;
  /** With a service that dismisses findings: the card's Dismiss or Restore controls. */
  controls?: CardControls | undefined;
}

/** Code blocks, referenced files and key points, in this order, as far as the allowance goes. */
function extractedParts({ codeBlocks, fileReferences, keyPoints }: ParsedReviewMessage, allowance: DrawAllowance) {
  const blocks: VNode[] = [];
  for (let index = 0; index < codeBlocks.length && allowance.element(); index++) {
    blocks.push(
      <pre key={`code-${index}`} class="code-block">
        <code>{textPieces(allowance.text(codeBlocks[index]!))}</code>
      </pre>,
    );
  }
  const references: VNode[] = [];
  const drawReferences = fileReferences.length > 0 && allowance.element();
  for (let index = 0; drawReferences && index < fileReferences.length && allowance.element(); index++) {
    references.push(
      <div key={`file-${index}`} class="file-reference">
        <code>{textPieces(allowance.text(fileReferences[index]!))}</code>
      </div>,
    );
  }
  const points: VNode[] = [];
  const drawPoints = keyPoints.length > 0 && allowance.element();
  const shown = Math.min(keyPoints.length, SHOWN_KEY_POINTS);
  for (let index = 0; drawPoints && index < shown && allowance.element(); index++) {
    points.push(<KeyPointView key={`point-${index}`} parts={drawnKeyPoint(keyPoints[index]!, allowance)} />);
  }
  return { blocks, drawReferences, references, drawPoints, points };
}

export function SourceColumn({ fields, parsed, onApply, watcher, controls }: SourceColumnProps) {
  const [slices, drawMore] = useSliceCount(fields.message);
  const allowance = new DrawAllowance(slices);
  const { codeBlocks, fileReferences, keyPoints } = parsed;
  const extractedNothing = codeBlocks.length === 0 && fileReferences.length === 0 && keyPoints.length === 0;
  const drawn = extractedParts(parsed, allowance);
  const applyButton = fields.file !== null && fields.line !== null && (controls?.applies ?? true) && (
    <button type="button" class="apply-btn" title="Apply this suggestion to the file" onClick={onApply}>
      🔧 Apply
    </button>
  );
  return (
    <div class="source-column">
      <div class="source-header">
        <div class="header-left">
          <span class="severity-badge" style={{ backgroundColor: severityColor(fields.severity) }}>
            {fields.severity.toUpperCase()}
          </span>
          <span class="category-badge">{fields.category}</span>
          {fields.isNew && <span class="new-badge">new</span>}
          {fields.file !== null && (
            <div class="file-location">{fields.line !== null ? `${fields.file}:${fields.line}` : fields.file}</div>
          )}
        </div>
        {controls === undefined ? (
          applyButton
        ) : (
          <div class="card-actions">
            {applyButton}
            {controls.actions}
          </div>
        )}
      </div>
      {controls?.below}
      <div class="source-code">
        {drawn.blocks}
        {drawn.drawReferences && (
          <div class="file-references">
            <h5 class="reference-title">📁 Referenced Files:</h5>
            {drawn.references}
          </div>
        )}
        {drawn.drawPoints && (
          <div class="key-points">
            <h5 class="reference-title">📋 Change Overview & Considerations:</h5>
            {drawn.points}
          </div>
        )}
        {extractedNothing && (
          <div class="no-code">
            <div class="placeholder-content">
              <h5>📋 Review Overview</h5>
              <p>This review covers general code quality, performance, and security considerations for your changes.</p>
              <div class="review-stats">
                <div class="stat">
                  <span class="stat-label">Severity:</span>
                  <span class="stat-value">{fields.severity}</span>
                </div>
                <div class="stat">
                  <span class="stat-label">Category:</span>
                  <span class="stat-value">{fields.category}</span>
                </div>
              </div>
            </div>
          </div>
        )}
        {allowance.incomplete && <MoreBelow key={`more-${slices}`} watcher={watcher} onNear={drawMore} />}
      </div>
    </div>
  );
}

// Left column of a card: badges, location and apply button, then what the
// analysis extracted (code blocks, referenced files, the first key points),
// or a placeholder when it extracted none of these.
import type { ParsedReviewMessage } from './parseReviewMessage';
import type { SuggestionFields } from './readSuggestion';
import { KeyPointView } from './KeyPointView';
import { severityColor } from './severityColor';

/** Key points past this many are not drawn. */
const SHOWN_KEY_POINTS = 8;

interface SourceColumnProps {
  fields: SuggestionFields;
  parsed: ParsedReviewMessage;
  onApply: () => void;
}

export function SourceColumn({ fields, parsed, onApply }: SourceColumnProps) {
  const { codeBlocks, fileReferences, keyPoints } = parsed;
  const extractedNothing = codeBlocks.length === 0 && fileReferences.length === 0 && keyPoints.length === 0;
  return (
    <div class="source-column">
      <div class="source-header">
        <div class="header-left">
          <span class="severity-badge" style={{ backgroundColor: severityColor(fields.severity) }}>
            {fields.severity.toUpperCase()}
          </span>
          <span class="category-badge">{fields.category}</span>
          {fields.file !== null && (
            <div class="file-location">{fields.line !== null ? `${fields.file}:${fields.line}` : fields.file}</div>
          )}
        </div>
        {fields.file !== null && fields.line !== null && (
          <button type="button" class="apply-btn" title="Apply this suggestion to the file" onClick={onApply}>
            🔧 Apply
          </button>
        )}
      </div>
      <div class="source-code">
        {codeBlocks.map((block, index) => (
          <pre key={`code-${index}`} class="code-block">
            <code>{block}</code>
          </pre>
        ))}
        {fileReferences.length > 0 && (
          <div class="file-references">
            <h5 class="reference-title">📁 Referenced Files:</h5>
            {fileReferences.map((reference, index) => (
              <div key={`file-${index}`} class="file-reference">
                <code>{reference}</code>
              </div>
            ))}
          </div>
        )}
        {keyPoints.length > 0 && (
          <div class="key-points">
            <h5 class="reference-title">📋 Change Overview & Considerations:</h5>
            {keyPoints.slice(0, SHOWN_KEY_POINTS).map((keyPoint, index) => (
              <KeyPointView key={`point-${index}`} keyPoint={keyPoint} />
            ))}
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
      </div>
    </div>
  );
}

// A review answer that puts every styled part of the results on screen: one
// suggestion of each severity colour, code blocks (one with a line far wider
// than a card), referenced files, plain and numbered key points with details,
// severity headings of all four markers, headings, bullets and file bullets,
// a bold line, inline code, a file reference, and the placeholder.

/** Longer than any card is wide, so its block must scroll sideways. */
export const LONG_CODE_LINE =
  'let session = issuer.issue_token(user_id, Duration::from_secs(3600), Scope::ReadWrite, audit_sink.clone(), ' +
  '"a-context-string-long-enough-to-run-far-past-the-right-edge-of-any-card");';

const HIGH_MESSAGE = [
  '## Token handling',
  '🔴 Critical: the session token is written to the log',
  '🟡 Warning: the retry loop never backs off',
  '🟢 Good: inputs are validated before use',
  '✅ Fixed: the stale cache entry is gone',
  'The token is logged by `log_token` in src/auth.rs:12 and **must** be redacted.',
  '- see logger.rs for the sink',
  '- rotate the signing keys weekly',
  '**Why it matters**',
  '```rust',
  LONG_CODE_LINE,
  'log_token(&session);',
  '```',
  '1. **Remove the log line** from the handler',
  '   It leaks credentials to anyone who can read the logs.',
  '   Redact the value instead.',
  '2. **Add a test** for the redaction',
  'Recommendations',
].join('\n');

const MEDIUM_MESSAGE = [
  '### Cache growth',
  'Line 40 allocates a new buffer on every call.',
  'See src/cache.ts and docs/perf.md for the sizes.',
  '```ts',
  'const buffer = new Uint8Array(size);',
  '```',
].join('\n');

export const HIGH_SUGGESTION = {
  severity: 'high',
  category: 'security',
  file: 'src/auth.rs',
  line: 12,
  message: HIGH_MESSAGE,
};

/** A card whose content is shorter than any minimum height. */
const SHORT_SUGGESTION = { severity: 'low', category: 'style', message: 'Prefer a constant:\n```\nconst LIMIT = 10;\n```' };

/** Index of SHORT_SUGGESTION in STYLED_REVIEW. */
export const SHORT_CARD = 2;

/** Several suggestions: high, medium, low and an unlisted severity. */
export const STYLED_REVIEW = {
  summary: 'Found 5 issues across 3 files: one critical leak, one slow path and three notes.',
  suggestions: [
    HIGH_SUGGESTION,
    { severity: 'medium', category: 'performance', file: 'src/cache.ts', message: MEDIUM_MESSAGE },
    SHORT_SUGGESTION,
    { severity: 'low', category: 'style', message: 'Looks good overall.' },
    { severity: 'info', category: 'docs', file: 'README.md', line: 3, message: '#### Deep\nNothing to change here.' },
  ],
};

/** Far more suggestions than the results panel can show at once (light ones: the blurs are slow to paint in software). */
export const LONG_REVIEW = {
  summary: 'Ten findings.',
  suggestions: Array.from({ length: 10 }, () => SHORT_SUGGESTION),
};

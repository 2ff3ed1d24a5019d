// Messages shared by the analysis and rendering tests.
const FENCE = '```';

/** Fourteen lines: a heading, a src/ path, two numbered items, a fenced block, a bold bullet, a recommendation. */
export const ERROR_HANDLING_MESSAGE = [
  '## Error handling',
  'The parser in src/parse.rs drops errors.',
  '',
  '1. **Unchecked result** on line 42',
  '   The value is ignored.',
  '',
  '   Return it to the caller.',
  '2. **Naming**: rename tmp',
  `${FENCE}text`,
  'value = compute(tmp)',
  FENCE,
  '- **Note** see docs/guide.md',
  'Recommendation',
  'Return early in src/parse.rs:42.',
].join('\n');

/** A message that is only a fenced block. */
export const ONLY_FENCED_BLOCK_MESSAGE = `${FENCE}text\nprint(1)\n${FENCE}`;

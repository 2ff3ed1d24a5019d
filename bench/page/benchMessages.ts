// Messages for the review benchmarks: a realistic review written by a model,
// and the hostile families that make backtracking patterns slow. Each builder
// returns a message of about `size` characters.

const FENCE = '```';

const REALISTIC_CHUNK = [
  '## Error handling',
  'The parser in src/parse.rs drops errors returned by `read_config` and `open_file`.',
  '',
  '1. **Unchecked result** on line 42',
  '   The value returned by `compute(tmp)` is ignored, so a failure goes unnoticed.',
  '',
  '   Return it to the caller and let `main.rs` decide.',
  '2. **Naming**: rename `tmp` to something that says what it holds',
  `${FENCE}rust`,
  'let value = compute(tmp)?;',
  'if value.is_empty() {',
  '    return Err(Error::Empty);',
  '}',
  FENCE,
  '- **Note** see docs/guide.md and config/settings.yaml',
  '- Consider src/lib.rs:120 and tests/parse_test.py:7 as well',
  '* plain bullet with index.html',
  '**Performance**',
  'The loop in Pipeline 3 allocates on every pass; 3. **Allocation** hoist the buffer.',
  '🟡 Medium risk: <Vec<u8>> & "quoted" it\'s fine',
  'Recommendation',
  'Return early in src/parse.rs:42 and **log** the error once.',
  '',
].join('\n');

function repeatTo(chunk: string, size: number): string {
  return chunk.repeat(Math.max(1, Math.ceil(size / chunk.length))).slice(0, size);
}

export interface MessageFamily {
  name: string;
  build: (size: number) => string;
}

export const MESSAGE_FAMILIES: MessageFamily[] = [
  { name: 'realistic review', build: (n) => repeatTo(REALISTIC_CHUNK, n) },
  { name: 'path characters, no extension', build: (n) => repeatTo('src/module-name.component_v2/', n) },
  { name: 'one word run, no extension', build: (n) => 'a'.repeat(n) },
  { name: 'unclosed fence, long tag', build: (n) => FENCE + 'w'.repeat(n - 3) },
  { name: 'unclosed fences (odd count)', build: (n) => repeatTo(`${FENCE}ts\nx\n`, n - 3) + FENCE },
  { name: 'backtick pairs', build: (n) => repeatTo('``a ', n) },
  { name: 'line of asterisks', build: (n) => '*'.repeat(n) },
  { name: 'asterisks, unclosed bold', build: (n) => '**a' + repeatTo('* ', n - 3) },
  { name: 'many "1. " lines', build: (n) => repeatTo('1. item\n', n) },
  { name: 'many "1. **" lines', build: (n) => repeatTo('1. **x\n', n) },
  { name: 'run of digits', build: (n) => '9'.repeat(n - 4) + '. **' },
  { name: 'run of digits, no full stop', build: (n) => '9'.repeat(n) },
  { name: 'run of "#"', build: (n) => '#'.repeat(n) },
  { name: 'lines of "#"', build: (n) => repeatTo('#\n', n) },
  { name: 'src/ without line number', build: (n) => repeatTo('src/a.b ', n) },
  { name: '"line " without digits', build: (n) => repeatTo('line x ', n) },
];

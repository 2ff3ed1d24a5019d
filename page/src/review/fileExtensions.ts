// The file extensions that make a path a file reference.
export const FILE_EXTENSIONS: readonly string[] = [
  'js', 'ts', 'py', 'rs', 'go', 'java', 'cpp', 'c', 'h', 'yml', 'yaml', 'json', 'md', 'txt', 'sh',
];

const EXTENSION_SET = new Set(FILE_EXTENSIONS);
const LONGEST_EXTENSION = Math.max(...FILE_EXTENSIONS.map((e) => e.length));

/** True when text[from, to) is exactly one of the listed extensions. */
export function isFileExtension(text: string, from: number, to: number): boolean {
  const length = to - from;
  return length > 0 && length <= LONGEST_EXTENSION && EXTENSION_SET.has(text.slice(from, to));
}

/** True when one of the listed extensions starts at `from` (it may run on). */
export function startsWithFileExtension(text: string, from: number): boolean {
  for (const extension of FILE_EXTENSIONS) {
    if (text.startsWith(extension, from)) return true;
  }
  return false;
}

// The formatted paragraph's four steps written as regular expression replaces
// applied in turn: the reference the one-pass formatter is held against.
// Without the `u` flag `\w`, `\d` and `\b` are ASCII and `.` stops at \n, \r,
// U+2028 and U+2029, as the steps are meant.
export function referenceFormat(line: string): string {
  return line
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;')
    .replace(/\*\*(.*?)\*\*/g, '<strong>$1</strong>')
    .replace(/`([^`]+)`/g, '<code class="inline-code">$1</code>')
    .replace(/\b(src\/\w+\.\w+:\d+)/g, '<code class="file-ref">$1</code>');
}

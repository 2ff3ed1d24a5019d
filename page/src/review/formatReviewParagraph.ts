// Builds the markup of a formatted review paragraph from one line, in four
// steps: escape the markup-special characters, then mark bold spans, inline
// code, and src/ file references with line numbers. Only these three kinds of
// element can come out, since every character of the line that could open
// markup has been replaced by a character reference first.
import { isLineTerminator, wordAt, skipDigits, skipWordChars } from './textClasses';

const CHARACTER_REFERENCES: Readonly<Record<string, string>> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function escapeMarkup(text: string): string {
  return text.replace(/[&<>"']/g, (c) => CHARACTER_REFERENCES[c]!);
}

/**
 * `\*\*(.*?)\*\*` → `<strong>$1</strong>`, left to right: two asterisks, the
 * shortest run without a line terminator, two asterisks.
 *
 * Linear time: the closing pair of an opening pair at `open` is the first
 * pair from `open + 2`, and the only pair that can start before it is at
 * `open + 1`, so no stretch of text is searched more than twice. The search
 * for line terminators only moves forward.
 */
export function markStrong(text: string): string {
  const n = text.length;
  let breakAt = -1; // first line terminator at or after the last position asked for
  const nextBreak = (from: number) => {
    if (breakAt >= from) return breakAt;
    breakAt = from;
    while (breakAt < n && !isLineTerminator(text.charCodeAt(breakAt))) breakAt++;
    return breakAt;
  };
  let out = '';
  let from = 0;
  let open = text.indexOf('**');
  while (open >= 0) {
    const close = text.indexOf('**', open + 2);
    if (close < 0) break; // no later pair can close either
    if (close < nextBreak(open + 2)) {
      out += text.slice(from, open);
      out += '<strong>';
      out += text.slice(open + 2, close);
      out += '</strong>';
      from = close + 2;
      open = text.indexOf('**', from);
    } else {
      open = text.indexOf('**', open + 1);
    }
  }
  return out + text.slice(from);
}

/** `` `([^`]+)` `` → `<code class="inline-code">$1</code>`, left to right. */
export function markInlineCode(text: string): string {
  let out = '';
  let from = 0;
  let open = text.indexOf('`');
  while (open >= 0) {
    const close = text.indexOf('`', open + 1);
    if (close < 0) break;
    if (close === open + 1) {
      open = close; // an empty pair: the second backtick may open the next span
      continue;
    }
    out += text.slice(from, open);
    out += '<code class="inline-code">';
    out += text.slice(open + 1, close);
    out += '</code>';
    from = close + 1;
    open = text.indexOf('`', from);
  }
  return out + text.slice(from);
}

/** End of `src\/\w+\.\w+:\d+` starting at `i`, or -1. */
function fileRefEnd(text: string, i: number): number {
  const nameEnd = skipWordChars(text, i + 4);
  if (nameEnd === i + 4 || text.charCodeAt(nameEnd) !== 0x2e) return -1;
  const extEnd = skipWordChars(text, nameEnd + 1);
  if (extEnd === nameEnd + 1 || text.charCodeAt(extEnd) !== 0x3a) return -1;
  const digitsEnd = skipDigits(text, extEnd + 1);
  return digitsEnd === extEnd + 1 ? -1 : digitsEnd;
}

/** `\b(src\/\w+\.\w+:\d+)` → `<code class="file-ref">$1</code>`, left to right. */
export function markFileRefs(text: string): string {
  let out = '';
  let from = 0;
  for (let i = text.indexOf('src/'); i >= 0; ) {
    const end = wordAt(text, i - 1) ? -1 : fileRefEnd(text, i);
    if (end < 0) {
      i = text.indexOf('src/', i + 1);
      continue;
    }
    out += text.slice(from, i);
    out += '<code class="file-ref">';
    out += text.slice(i, end);
    out += '</code>';
    from = end;
    i = text.indexOf('src/', end);
  }
  return out + text.slice(from);
}

export function formatReviewParagraph(line: string): string {
  return markFileRefs(markInlineCode(markStrong(escapeMarkup(line))));
}

// File references: a word boundary, a run of path characters (word
// characters, "/", ".", "-"), a full stop, one of the listed extensions taken
// whole, then optionally ":" and digits. The path run is as long as it can be,
// so the reference ends at the last full stop in the run that is followed by a
// whole listed extension.
import { isFileExtension } from './fileExtensions';
import { boundaryAt, isWordChar, skipDigits, skipWordChars } from './textClasses';

function isPathChar(code: number): boolean {
  return isWordChar(code) || code === 0x2f /* / */ || code === 0x2e /* . */ || code === 0x2d /* - */;
}

/** End of the extension after the full stop at `dot`, or -1 when none is listed there. */
function extensionEnd(text: string, dot: number): number {
  const end = skipWordChars(text, dot + 1);
  return isFileExtension(text, dot + 1, end) ? end : -1;
}

/**
 * Every file reference, left to right, unchanged.
 *
 * Linear time: the text is walked one run of path characters at a time. In a
 * run, the only full stop that can end a reference is the last one followed
 * by a listed extension; a reference starts at the first boundary before it.
 */
export function findFileReferences(text: string): string[] {
  const references: string[] = [];
  const n = text.length;
  let i = 0;
  while (i < n) {
    if (!isPathChar(text.charCodeAt(i))) {
      i++;
      continue;
    }
    // The run of path characters from i (i may lie inside a longer run when
    // the previous reference ended with ":digits").
    let runEnd = i;
    let lastDot = -1;
    let lastDotEnd = -1;
    while (runEnd < n && isPathChar(text.charCodeAt(runEnd))) {
      if (text.charCodeAt(runEnd) === 0x2e) {
        const end = extensionEnd(text, runEnd);
        if (end >= 0) {
          lastDot = runEnd;
          lastDotEnd = end;
        }
      }
      runEnd++;
    }
    let next = runEnd;
    for (let start = i; start < lastDot; start++) {
      if (!boundaryAt(text, start)) continue;
      let end = lastDotEnd;
      if (text.charCodeAt(end) === 0x3a /* : */) {
        const digitsEnd = skipDigits(text, end + 1);
        if (digitsEnd > end + 1) end = digitsEnd;
      }
      references.push(text.slice(start, end));
      // Past the reference nothing in this run can match (no listed
      // extension follows); a ":digits" suffix may end inside a new run.
      next = Math.max(end, runEnd);
      break;
    }
    i = next;
  }
  return references;
}

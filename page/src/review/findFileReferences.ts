// File references: a word boundary, a run of path characters (word
// characters, "/", ".", "-"), a full stop, one of the listed extensions taken
// whole, then optionally ":" and digits. The path run is as long as it can be,
// so the reference ends at the last full stop in the run that is followed by a
// whole listed extension.
import { FILE_EXTENSIONS, isFileExtension } from './fileExtensions';
import { CharacterFinder, boundaryAt, searchableClass, skipDigits, wordAt } from './textClasses';

/** Path characters: word characters, "/", "." and "-". */
const PATH_CHAR = searchableClass(/[\w\/.-]/g);
const OTHER_CHAR = searchableClass(/[^\w\/.-]/g);
const FULL_STOP = searchableClass(/\./g);

const LONGEST_EXTENSION = Math.max(...FILE_EXTENSIONS.map((extension) => extension.length));

/**
 * End of the extension after the full stop at `dot`, or -1 when none is
 * listed there. A run of word characters longer than any listed extension is
 * not read to its end.
 */
function extensionEnd(text: string, dot: number): number {
  let end = dot + 1;
  while (end - dot <= LONGEST_EXTENSION && wordAt(text, end)) end++;
  if (wordAt(text, end)) return -1;
  return isFileExtension(text, dot + 1, end) ? end : -1;
}

/**
 * Every file reference, left to right, unchanged.
 *
 * Linear time: the text is walked one run of path characters at a time. In a
 * run, the only full stop that can end a reference is the last one followed
 * by a listed extension; a reference starts at the first boundary before it.
 * The runs and the full stops in them are found by native searches that only
 * move forward.
 */
export function findFileReferences(text: string): string[] {
  const references: string[] = [];
  const n = text.length;
  const pathChars = new CharacterFinder(text, PATH_CHAR);
  const otherChars = new CharacterFinder(text, OTHER_CHAR);
  const fullStops = new CharacterFinder(text, FULL_STOP);
  for (let i = pathChars.next(0); i < n; ) {
    // The run of path characters from i (i may lie inside a longer run when
    // the previous reference ended with ":digits").
    const runEnd = otherChars.next(i);
    let lastDot = -1;
    let lastDotEnd = -1;
    for (let dot = fullStops.next(i); dot < runEnd; dot = fullStops.next(dot + 1)) {
      const end = extensionEnd(text, dot);
      if (end >= 0) {
        lastDot = dot;
        lastDotEnd = end;
      }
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
    i = pathChars.next(next);
  }
  return references;
}

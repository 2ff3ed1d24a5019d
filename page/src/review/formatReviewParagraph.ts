// Builds the markup of a formatted review paragraph from one line. The markup
// is what four steps give when applied in turn:
//
//   1. escape & < > " ' to character references;
//   2. `\*\*(.*?)\*\*` → `<strong>$1</strong>`;
//   3. `` `([^`]+)` `` → `<code class="inline-code">$1</code>`;
//   4. `\b(src\/\w+\.\w+:\d+)` → `<code class="file-ref">$1</code>`.
//
// Only these three kinds of element can come out, since every character of the
// line that could open markup has been replaced by a character reference first.
//
// The steps run as one left-to-right pass over the line instead of four passes
// over ever longer intermediate markup (on a hostile line of a megabyte each
// pass would build and throw away several megabytes). One pass gives the same
// markup because no step changes what a later step finds:
//
// - character references and tags hold no asterisk, backtick or line
//   terminator, and never stand for nothing, so bold and inline code spans pair
//   up the same asterisks and backticks whether found in the line or in the
//   markup of the steps before;
// - no character reference or tag holds "src/", and each begins with "&" or
//   "<", which cannot occur in a file reference, so file references are the
//   same runs of the line; the character before one is a word character in
//   the markup exactly when it is in the line (references end in ";" and tags
//   in ">", and they stand for & < > " ' * `, none of them word characters).
import { CharacterFinder, TextBuilder, keepPairsWhole, searchableClass, wordAt, skipDigits, skipWordChars } from './textClasses';

/** The character reference for one of & < > " ', or undefined for any other character. */
function characterReference(code: number): string | undefined {
  switch (code) {
    case 0x26:
      return '&amp;';
    case 0x3c:
      return '&lt;';
    case 0x3e:
      return '&gt;';
    case 0x22:
      return '&quot;';
    case 0x27:
      return '&#39;';
    default:
      return undefined;
  }
}

const MARKUP_SPECIAL = searchableClass(/[&<>"']/g);
const LINE_TERMINATOR = searchableClass(/[\n\r\u2028\u2029]/g);

/**
 * Writes the markup of one line: its text up to an index, escaped, and tags
 * in place of markers. `written` is the index of the line up to which the
 * markup has been written.
 */
class MarkupWriter {
  written = 0;
  private readonly out = new TextBuilder();
  private readonly specials: CharacterFinder;

  constructor(private readonly line: string) {
    this.specials = new CharacterFinder(line, MARKUP_SPECIAL);
  }

  /** Writes the line up to index `to` with & < > " ' replaced by character references. */
  text(to: number): void {
    const { line, specials } = this;
    let from = this.written;
    for (let i = specials.next(from); i < to; i = specials.next(i + 1)) {
      if (i > from) this.out.add(line.slice(from, i));
      this.out.add(characterReference(line.charCodeAt(i))!);
      from = i + 1;
    }
    if (to > from) this.out.add(line.slice(from, to));
    this.written = to;
  }

  /** Writes `tag` in place of the marker that ends just before index `after`. */
  tag(tag: string, after: number): void {
    this.out.add(tag);
    this.written = after;
  }

  result(): string {
    return this.out.build();
  }
}

/**
 * The spans of one kind, found left to right, each drawn by replacing its
 * opening and closing markers with tags. `at` is the index of the next marker
 * to replace: the opening one of the next span, then its closing one; -1 when
 * no span is left.
 */
abstract class Spans {
  at = -1;
  /** True between the opening and the closing marker of a span: `at` is then the closing one. */
  inside = false;
  /** Index of the closing marker of the span that `at` opens. */
  protected close = -1;

  constructor(
    protected readonly line: string,
    private readonly markerLength: number,
    private readonly openTag: string,
    private readonly closeTag: string,
  ) {}

  /** Sets `at` and `close` to the markers of the first span from index `from`, `at` to -1 when none. */
  protected abstract find(from: number): void;

  /** Writes the tag for the marker at `at` and moves on to the next marker. */
  write(out: MarkupWriter): void {
    const after = this.at + this.markerLength;
    if (this.inside) {
      out.tag(this.closeTag, after);
      this.inside = false;
      this.find(after);
    } else {
      out.tag(this.openTag, after);
      this.inside = true;
      this.at = this.close;
    }
  }
}

/**
 * `\*\*(.*?)\*\*`: two asterisks, the shortest run without a line terminator,
 * two asterisks.
 *
 * Linear time: the closing pair of an opening pair at `open` is the first
 * pair from `open + 2`, and the only pair that can start before it is at
 * `open + 1`, so no stretch of text is searched more than twice. The search
 * for line terminators only moves forward.
 */
class BoldSpans extends Spans {
  private readonly breaks: CharacterFinder;

  constructor(line: string) {
    super(line, 2, '<strong>', '</strong>');
    this.breaks = new CharacterFinder(line, LINE_TERMINATOR);
    this.find(0);
  }

  protected find(from: number): void {
    const { line } = this;
    let open = line.indexOf('**', from);
    while (open >= 0) {
      const close = line.indexOf('**', open + 2);
      if (close < 0) break; // no later pair can close either
      if (close < this.breaks.next(open + 2)) {
        this.at = open;
        this.close = close;
        return;
      }
      open = line.indexOf('**', open + 1);
    }
    this.at = -1;
  }
}

/**
 * `` `([^`]+)` ``: a backtick, at least one other character, a backtick.
 * Linear time: each search starts where the previous one stopped.
 */
class CodeSpans extends Spans {
  constructor(line: string) {
    super(line, 1, '<code class="inline-code">', '</code>');
    this.find(0);
  }

  protected find(from: number): void {
    const { line } = this;
    let open = line.indexOf('`', from);
    while (open >= 0) {
      const close = line.indexOf('`', open + 1);
      if (close < 0) break;
      if (close > open + 1) {
        this.at = open;
        this.close = close;
        return;
      }
      open = close; // an empty pair: the second backtick may open the next span
    }
    this.at = -1;
  }
}

/**
 * `\b(src\/\w+\.\w+:\d+)`. The tags go around the reference, so the markers
 * are empty: the opening one at its start, the closing one at its end.
 *
 * Linear time: what follows "src/" in a reference holds no "/", so an attempt
 * that fails reads no further than the "/" of the next "src/", and each search
 * for "src/" starts past the last one found.
 */
class FileReferenceSpans extends Spans {
  constructor(line: string) {
    super(line, 0, '<code class="file-ref">', '</code>');
    this.find(0);
  }

  /** End of `src\/\w+\.\w+:\d+` starting at `i`, or -1. */
  private referenceEnd(i: number): number {
    const { line } = this;
    const nameEnd = skipWordChars(line, i + 4);
    if (nameEnd === i + 4 || line.charCodeAt(nameEnd) !== 0x2e) return -1;
    const extEnd = skipWordChars(line, nameEnd + 1);
    if (extEnd === nameEnd + 1 || line.charCodeAt(extEnd) !== 0x3a) return -1;
    const digitsEnd = skipDigits(line, extEnd + 1);
    return digitsEnd === extEnd + 1 ? -1 : digitsEnd;
  }

  protected find(from: number): void {
    const { line } = this;
    for (let i = line.indexOf('src/', from); i >= 0; i = line.indexOf('src/', i + 1)) {
      const end = wordAt(line, i - 1) ? -1 : this.referenceEnd(i);
      if (end >= 0) {
        this.at = i;
        this.close = end;
        return;
      }
    }
    this.at = -1;
  }
}

export function formatReviewParagraph(line: string): string {
  return formatParagraphPart(line, Infinity, 0).markup;
}

/** The beginning of a paragraph's markup, and what drawing it costs. */
export interface ParagraphPart {
  /** The markup of the line up to some index: whole elements and character references only. */
  markup: string;
  /** True when `markup` is the markup of the whole line. */
  complete: boolean;
  /** One for each character of the line that `markup` shows, and `elementCost` for each element. */
  cost: number;
}

/**
 * The markup of the line as far as `budget` goes (see ParagraphPart.cost),
 * stopped only where no element is open. An element begun within the budget
 * is written whole. A larger budget gives a longer part that begins with the
 * shorter one, and the part for an unbounded budget is the whole markup, so a
 * long paragraph can be drawn in parts without formatting the rest of it.
 */
export function formatParagraphPart(line: string, budget: number, elementCost: number): ParagraphPart {
  const out = new MarkupWriter(line);
  // File references come first: when a reference ends where a bold or code
  // marker begins, its closing tag goes before that marker's tag (step 4 puts
  // it right after the digits). Nothing else can share an index: the other
  // markers are different characters, and a reference starts with "s".
  const kinds: Spans[] = [new FileReferenceSpans(line), new BoldSpans(line), new CodeSpans(line)];
  let cost = 0;
  for (;;) {
    let next: Spans | undefined;
    for (const kind of kinds) {
      if (kind.at >= 0 && (next === undefined || kind.at < next.at)) next = kind;
    }
    const textEnd = next === undefined ? line.length : next.at;
    const topLevel = !kinds.some((kind) => kind.inside);
    if (topLevel && textEnd - out.written > Math.max(0, budget - cost)) {
      // The budget ends in this text: stop there, never between the halves of a pair.
      const end = keepPairsWhole(line, out.written + Math.max(0, budget - cost));
      cost += end - out.written;
      out.text(end);
      return { markup: out.result(), complete: false, cost };
    }
    cost += textEnd - out.written;
    out.text(textEnd);
    if (next === undefined) break;
    if (!next.inside) {
      if (topLevel && cost >= budget) return { markup: out.result(), complete: false, cost };
      cost += elementCost;
    }
    next.write(out);
  }
  return { markup: out.result(), complete: true, cost };
}

// Reads a `text/event-stream` body as it arrives. The parser is a pure
// function of what is still pending and the next piece of text: a piece may
// end anywhere (inside a line, between the CR and LF of a line break), so
// the unfinished tail is carried over to the next call.

/** One dispatched event: its type ("message" unless named) and its data lines joined by line feeds. */
export interface StreamEvent {
  event: string;
  data: string;
}

/** What a call leaves for the next: the unfinished line and the event being gathered. */
export interface EventStreamPending {
  line: string;
  event: string;
  data: string[];
  /** The last piece ended in CR: a LF at the start of the next one belongs to that line break. */
  afterCarriageReturn: boolean;
}

export const EMPTY_EVENT_STREAM: EventStreamPending = { line: '', event: '', data: [], afterCarriageReturn: false };

/**
 * Adds `text` to the stream and returns the events it completes. Lines end
 * in LF, CR or CRLF; a line starting with ":" is a comment; a blank line
 * dispatches the gathered event (none when it has no data line); fields
 * other than "event" and "data" are ignored.
 */
export function readEventStream(
  pending: EventStreamPending,
  text: string,
): { pending: EventStreamPending; events: StreamEvent[] } {
  const events: StreamEvent[] = [];
  let { line, event, data } = pending;
  data = [...data];
  let start = 0;
  if (pending.afterCarriageReturn && text.startsWith('\n')) start = 1;
  let afterCarriageReturn = false;

  const takeLine = (complete: string) => {
    if (complete === '') {
      if (data.length > 0) events.push({ event: event === '' ? 'message' : event, data: data.join('\n') });
      event = '';
      data = [];
      return;
    }
    if (complete.startsWith(':')) return;
    const colon = complete.indexOf(':');
    const name = colon < 0 ? complete : complete.slice(0, colon);
    let value = colon < 0 ? '' : complete.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (name === 'event') event = value;
    else if (name === 'data') data.push(value);
  };

  for (let index = start; index < text.length; index++) {
    const char = text[index];
    if (char !== '\n' && char !== '\r') continue;
    takeLine(line + text.slice(start, index));
    line = '';
    if (char === '\r') {
      if (index + 1 === text.length) afterCarriageReturn = true;
      else if (text[index + 1] === '\n') index++;
    }
    start = index + 1;
  }
  line += text.slice(start);
  return { pending: { line, event, data, afterCarriageReturn }, events };
}

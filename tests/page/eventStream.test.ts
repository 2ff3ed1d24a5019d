// The event-stream parser: the same stream gives the same events however it
// is cut into pieces, with every line-break style, comments and multi-line data.
import { describe, expect, it } from 'vitest';
import { EMPTY_EVENT_STREAM, readEventStream, type StreamEvent } from '../../page/src/service/eventStream';

/** Feeds the pieces one after another and collects every event. */
function parse(pieces: string[]): StreamEvent[] {
  let pending = EMPTY_EVENT_STREAM;
  const events: StreamEvent[] = [];
  for (const piece of pieces) {
    const read = readEventStream(pending, piece);
    pending = read.pending;
    events.push(...read.events);
  }
  return events;
}

/** Every way of cutting `text` in two, plus one character at a time. */
function cuts(text: string): string[][] {
  const ways = [[text], [...text]];
  for (let at = 1; at < text.length; at++) ways.push([text.slice(0, at), text.slice(at)]);
  return ways;
}

const PROGRESS = '{"stage":"Running the rules","done":1,"total":3}';

describe('readEventStream', () => {
  it.each([
    ['LF', '\n'],
    ['CRLF', '\r\n'],
    ['CR', '\r'],
  ])('reads named events with %s line breaks, however the stream is cut', (_name, br) => {
    const text = [`event: progress`, `data: ${PROGRESS}`, '', 'event: result', 'data: {"summary":"ok"}', '', ''].join(br);
    for (const pieces of cuts(text)) {
      expect(parse(pieces)).toEqual([
        { event: 'progress', data: PROGRESS },
        { event: 'result', data: '{"summary":"ok"}' },
      ]);
    }
  });

  it.each<[string, string, StreamEvent[]]>([
    ['joins data lines with line feeds', 'data: {"a":\ndata: 1}\n\n', [{ event: 'message', data: '{"a":\n1}' }]],
    ['skips comments, also between data lines', ': keep-alive\nevent: progress\n: tick\ndata: x\n\n', [{ event: 'progress', data: 'x' }]],
    ['strips one space after the colon only', 'data:x\n\ndata:  y\n\n', [{ event: 'message', data: 'x' }, { event: 'message', data: ' y' }]],
    ['reads a field without a colon as empty', 'data\n\n', [{ event: 'message', data: '' }]],
    ['ignores id, retry and unknown fields', 'id: 7\nretry: 10\nfoo: bar\ndata: z\n\n', [{ event: 'message', data: 'z' }]],
    ['dispatches nothing for an event without data', 'event: progress\n\ndata: a\n\n', [{ event: 'message', data: 'a' }]],
    ['keeps an unfinished event back', 'event: result\ndata: {"summary"', []],
    ['keeps a unicode payload whole', 'data: «€ 😀»\n\n', [{ event: 'message', data: '«€ 😀»' }]],
  ])('%s', (_name, text, expected) => {
    expect(parse([text])).toEqual(expected);
    expect(parse([...text])).toEqual(expected);
  });

  it('treats CR then LF in the next piece as one line break, not a blank line', () => {
    expect(parse(['event: progress\r', '\ndata: a\r', '\n\r', '\n'])).toEqual([{ event: 'progress', data: 'a' }]);
  });
});

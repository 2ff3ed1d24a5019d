/** How much of an unexpected body its failure quotes. */
const QUOTED_BODY_CHARS = 200;

/**
 * A body as JSON text for the console line, cut after its first characters.
 * A body may run to hundreds of megabytes (an HTML page, a runaway answer);
 * quoting it whole would put all of it into one console line.
 */
function quoteBody(body: unknown): string {
  if (typeof body === 'string') {
    if (body.length <= QUOTED_BODY_CHARS) return JSON.stringify(body);
    return `${JSON.stringify(body.slice(0, QUOTED_BODY_CHARS))}… (${body.length} characters)`;
  }
  const json = JSON.stringify(body) ?? String(body);
  return json.length <= QUOTED_BODY_CHARS ? json : `${json.slice(0, QUOTED_BODY_CHARS)}… (${json.length} characters)`;
}

/** A success whose body cannot stand for its record. */
export class UnexpectedBody extends Error {
  constructor(what: string, body: unknown) {
    super(`Unexpected ${what} from the review service: ${quoteBody(body)}`);
    this.name = 'UnexpectedBody';
  }
}

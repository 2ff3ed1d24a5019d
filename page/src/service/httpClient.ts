// A thin HTTP client over `fetch` with the request and failure shape every
// review-service call relies on: JSON in and out, an optional time-out, and
// failures that carry the status and body of the response when there was one.

const ACCEPT = 'application/json, text/plain, */*';

/**
 * A failed request. `status` and `body` are set only when a response came
 * back; `code` is "ECONNABORTED" when the request outlasted its time-out.
 */
export class HttpError extends Error {
  readonly status?: number;
  readonly body?: unknown;
  readonly code?: string;

  constructor(message: string, details: { status?: number; body?: unknown; code?: string } = {}) {
    super(message);
    this.name = 'HttpError';
    if (details.status !== undefined) this.status = details.status;
    if ('body' in details) this.body = details.body;
    if (details.code !== undefined) this.code = details.code;
  }
}

export interface RequestOptions {
  /** Milliseconds before the request is abandoned; none when left out. */
  timeoutMs?: number;
  /** Abandons the request from outside; it then fails as one that got no response. */
  signal?: AbortSignal;
}

/** A body is JSON when it parses as JSON, otherwise it stays text. */
export function parseBody(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

async function send(method: 'GET' | 'POST' | 'DELETE', url: string, payload: unknown, options: RequestOptions): Promise<unknown> {
  const headers: Record<string, string> = { Accept: ACCEPT };
  const init: RequestInit = { method, headers, credentials: 'omit' };
  if (method === 'POST') {
    headers['Content-Type'] = 'application/json';
    // JSON.stringify leaves out undefined fields and keeps the insertion order.
    init.body = JSON.stringify(payload);
  }

  const controller = new AbortController();
  init.signal = controller.signal;
  const outside = options.signal;
  const abortFromOutside = () => controller.abort();
  if (outside?.aborted) controller.abort();
  outside?.addEventListener('abort', abortFromOutside);
  let timedOut = false;
  const timer =
    options.timeoutMs === undefined
      ? undefined
      : setTimeout(() => {
          timedOut = true;
          controller.abort();
        }, options.timeoutMs);

  try {
    let status: number;
    let text: string;
    try {
      const response = await fetch(url, init);
      status = response.status;
      text = await response.text();
    } catch {
      if (timedOut) {
        throw new HttpError(`timeout of ${options.timeoutMs}ms exceeded`, { code: 'ECONNABORTED' });
      }
      // No usable response: refused connection, dropped socket or a
      // cross-origin refusal, which `fetch` cannot tell apart.
      throw new HttpError('Network Error');
    }
    const body = parseBody(text);
    if (status < 200 || status > 299) {
      throw new HttpError(`Request failed with status code ${status}`, { status, body });
    }
    return body;
  } finally {
    if (timer !== undefined) clearTimeout(timer);
    outside?.removeEventListener('abort', abortFromOutside);
  }
}

export const httpClient = {
  get(url: string, options: RequestOptions = {}): Promise<unknown> {
    return send('GET', url, undefined, options);
  },
  post(url: string, payload: unknown, options: RequestOptions = {}): Promise<unknown> {
    return send('POST', url, payload, options);
  },
  delete(url: string, options: RequestOptions = {}): Promise<unknown> {
    return send('DELETE', url, undefined, options);
  },
};

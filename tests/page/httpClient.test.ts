/// <reference types="node" />
// The HTTP client against a real loopback server: what a success and each
// kind of failure look like to the screen.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { HttpError, httpClient } from '../../page/src/service/httpClient';

type Route = (req: IncomingMessage, res: ServerResponse, body: string) => void;

const routes: Record<string, Route> = {
  '/json': (_req, res) => res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"summary":"ok","n":[1,2]}'),
  '/text': (_req, res) => res.writeHead(201, { 'Content-Type': 'text/plain' }).end('plain words'),
  '/empty': (_req, res) => res.writeHead(204).end(),
  '/missing': (_req, res) => res.writeHead(404, { 'Content-Type': 'application/json' }).end('{"error":"no route"}'),
  '/broken': (_req, res) => res.writeHead(500, { 'Content-Type': 'text/html' }).end('<h1>Internal Server Error</h1>'),
  '/redirect-ish': (_req, res) => res.writeHead(304).end(),
  '/drop': (req) => req.socket.destroy(),
  '/hang': () => undefined,
  '/echo': (req, res, body) =>
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ method: req.method, headers: req.headers, body })),
};

let server: Server;
let base = '';

beforeAll(async () => {
  server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => (routes[req.url ?? ''] ?? routes['/missing']!)(req, res, body));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(async () => {
  server.closeAllConnections();
  await new Promise<void>((done) => server.close(() => done()));
});

/** The rejection of a request, as an HttpError. */
async function failureOf(request: Promise<unknown>): Promise<HttpError> {
  const outcome = await request.then(
    () => new Error('request succeeded'),
    (failure: unknown) => failure,
  );
  expect(outcome).toBeInstanceOf(HttpError);
  return outcome as HttpError;
}

describe('httpClient', () => {
  it('succeeds on 2xx with the body parsed as JSON when it parses, else as text', async () => {
    expect(await httpClient.get(`${base}/json`)).toEqual({ summary: 'ok', n: [1, 2] });
    expect(await httpClient.get(`${base}/text`)).toBe('plain words');
    expect(await httpClient.post(`${base}/empty`, {})).toBe('');
  });

  it('sends Accept on every request and a JSON body with its type on POST only', async () => {
    const get = (await httpClient.get(`${base}/echo`)) as { method: string; headers: Record<string, string>; body: string };
    expect(get.method).toBe('GET');
    expect(get.headers.accept).toBe('application/json, text/plain, */*');
    expect(get.headers['content-type']).toBeUndefined();
    expect(get.body).toBe('');

    const post = (await httpClient.post(`${base}/echo`, {
      repo_path: '/r',
      file_path: 'a.tf',
      skipped: undefined,
      original_line: null,
    })) as { method: string; headers: Record<string, string>; body: string };
    expect(post.method).toBe('POST');
    expect(post.headers.accept).toBe('application/json, text/plain, */*');
    expect(post.headers['content-type']).toBe('application/json');
    expect(post.body).toBe('{"repo_path":"/r","file_path":"a.tf","original_line":null}');
  });

  it.each([
    ['/missing', 404, { error: 'no route' }],
    ['/broken', 500, '<h1>Internal Server Error</h1>'],
    ['/redirect-ish', 304, ''],
  ])('fails on %s with the status, the body and the status message', async (path, status, body) => {
    const failure = await failureOf(httpClient.post(`${base}${path}`, { path: '/r' }));
    expect(failure.message).toBe(`Request failed with status code ${status}`);
    expect(failure.status).toBe(status);
    expect(failure.body).toEqual(body);
    expect(failure.code).toBeUndefined();
  });

  it('fails with "Network Error" and neither status nor body when nothing answers', async () => {
    const closed = createServer();
    await new Promise<void>((done) => closed.listen(0, '127.0.0.1', done));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((done) => closed.close(() => done()));

    for (const url of [`http://127.0.0.1:${port}/health`, `${base}/drop`]) {
      const failure = await failureOf(httpClient.get(url));
      expect(failure.message).toBe('Network Error');
      expect(failure.status).toBeUndefined();
      expect('body' in failure).toBe(false);
    }
  });

  it('fails with ECONNABORTED once the time-out has passed, and waits without one', async () => {
    const failure = await failureOf(httpClient.post(`${base}/hang`, {}, { timeoutMs: 150 }));
    expect(failure.code).toBe('ECONNABORTED');
    expect(failure.message).toBe('timeout of 150ms exceeded');
    expect(failure.status).toBeUndefined();

    // Without a time-out the request is still pending after a while.
    const pending = httpClient.get(`${base}/hang`).then(
      () => 'settled',
      () => 'settled',
    );
    const winner = await Promise.race([pending, new Promise((done) => setTimeout(() => done('pending'), 400))]);
    expect(winner).toBe('pending');
  });
});

// A stand-in model server on loopback for the real command-line tools: it
// speaks the three wire forms they use, streamed as the vendors stream them,
// and answers every prompt with one fixed text.
//   Anthropic Messages   POST /v1/messages          (claude)
//   Gemini               POST /v1beta/models/M:streamGenerateContent?alt=sse,
//                        :generateContent, :countTokens (gemini)
//   OpenAI Responses     POST /v1/responses, and /v1/chat/completions (codex)
// `refuse` answers every model call with 401 as each vendor words it.
// Every request is recorded (method, url, body text) for the tests to read.
import http from 'node:http';

function sse(response, events) {
  response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  for (const [name, data] of events) {
    if (name) response.write(`event: ${name}\n`);
    response.write(`data: ${JSON.stringify(data)}\n\n`);
  }
  response.end();
}

function json(response, status, body) {
  response.writeHead(status, { 'content-type': 'application/json' });
  response.end(JSON.stringify(body));
}

/** The answer text cut in a few pieces, so that the tools see a real stream. */
function pieces(text) {
  const size = Math.max(1, Math.ceil(text.length / 4));
  const out = [];
  for (let at = 0; at < text.length; at += size) out.push(text.slice(at, at + size));
  return out;
}

function anthropic(request, response, body, answer, refuse) {
  if (refuse) {
    return json(response, 401, { type: 'error', error: { type: 'authentication_error', message: 'invalid x-api-key' } });
  }
  const model = body.model || 'claude-test';
  const usage = { input_tokens: 100, output_tokens: 50, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 };
  const message = { id: 'msg_standin', type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null, usage };
  if (!body.stream) {
    return json(response, 200, { ...message, content: [{ type: 'text', text: answer }], stop_reason: 'end_turn' });
  }
  sse(response, [
    ['message_start', { type: 'message_start', message }],
    ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
    ...pieces(answer).map((text) => ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } }]),
    ['content_block_stop', { type: 'content_block_stop', index: 0 }],
    ['message_delta', { type: 'message_delta', delta: { stop_reason: 'end_turn', stop_sequence: null }, usage: { output_tokens: 50 } }],
    ['message_stop', { type: 'message_stop' }],
  ]);
}

function gemini(request, response, url, answer, refuse) {
  if (refuse) {
    return json(response, 401, { error: { code: 401, message: 'API key not valid. Please pass a valid API key.', status: 'UNAUTHENTICATED' } });
  }
  const usageMetadata = { promptTokenCount: 100, candidatesTokenCount: 50, totalTokenCount: 150 };
  if (url.pathname.endsWith(':countTokens')) return json(response, 200, { totalTokens: 100 });
  const chunk = (text, last) => ({
    candidates: [{ content: { parts: [{ text }], role: 'model' }, index: 0, ...(last ? { finishReason: 'STOP' } : {}) }],
    ...(last ? { usageMetadata } : {}),
    modelVersion: 'gemini-standin',
  });
  if (url.pathname.endsWith(':generateContent')) return json(response, 200, chunk(answer, true));
  const parts = pieces(answer);
  sse(response, parts.map((text, i) => [null, chunk(text, i === parts.length - 1)]));
}

function openaiResponses(request, response, body, answer, refuse) {
  if (refuse) {
    return json(response, 401, { error: { message: 'Incorrect API key provided.', type: 'invalid_request_error', param: null, code: 'invalid_api_key' } });
  }
  const id = 'resp_standin';
  const item = { id: 'msg_standin', type: 'message', role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: answer, annotations: [] }] };
  const base = { id, object: 'response', created_at: Math.floor(Date.now() / 1000), model: body.model || 'gpt-test', output: [] };
  const usage = { input_tokens: 100, input_tokens_details: { cached_tokens: 0 }, output_tokens: 50, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 150 };
  sse(response, [
    ['response.created', { type: 'response.created', response: { ...base, status: 'in_progress' } }],
    ['response.output_item.added', { type: 'response.output_item.added', output_index: 0, item: { ...item, status: 'in_progress', content: [] } }],
    ...pieces(answer).map((delta) => ['response.output_text.delta', { type: 'response.output_text.delta', item_id: item.id, output_index: 0, content_index: 0, delta }]),
    ['response.output_item.done', { type: 'response.output_item.done', output_index: 0, item }],
    ['response.completed', { type: 'response.completed', response: { ...base, status: 'completed', output: [item], usage } }],
  ]);
}

function openaiChat(request, response, body, answer, refuse) {
  if (refuse) return openaiResponses(request, response, body, answer, refuse);
  const base = { id: 'chatcmpl-standin', object: 'chat.completion.chunk', created: Math.floor(Date.now() / 1000), model: body.model || 'gpt-test' };
  if (!body.stream) {
    return json(response, 200, { ...base, object: 'chat.completion', choices: [{ index: 0, message: { role: 'assistant', content: answer }, finish_reason: 'stop' }] });
  }
  response.writeHead(200, { 'content-type': 'text/event-stream' });
  for (const content of pieces(answer)) {
    response.write(`data: ${JSON.stringify({ ...base, choices: [{ index: 0, delta: { content }, finish_reason: null }] })}\n\n`);
  }
  response.write(`data: ${JSON.stringify({ ...base, choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] })}\n\n`);
  response.end('data: [DONE]\n\n');
}

/**
 * Starts the server on 127.0.0.1 (a free port). `options.answer` is the
 * model's answer text; `options.refuse` makes every model call a 401.
 * Returns {url, requests, close()}.
 */
export async function startModelServer(options) {
  const requests = [];
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (c) => chunks.push(c));
    request.on('end', () => {
      const text = Buffer.concat(chunks).toString('utf8');
      const url = new URL(request.url, 'http://127.0.0.1');
      requests.push({ method: request.method, url: request.url, headers: request.headers, body: text });
      let body = {};
      try {
        body = text ? JSON.parse(text) : {};
      } catch {
        // not JSON: the routes below answer as for an empty body
      }
      const { answer, refuse } = options;
      if (request.method === 'POST' && url.pathname.endsWith('/messages')) return anthropic(request, response, body, answer, refuse);
      if (request.method === 'POST' && /\/models\/[^/]+:(streamGenerateContent|generateContent|countTokens)$/.test(url.pathname)) {
        return gemini(request, response, url, answer, refuse);
      }
      if (request.method === 'POST' && url.pathname.endsWith('/responses')) return openaiResponses(request, response, body, answer, refuse);
      if (request.method === 'POST' && url.pathname.endsWith('/chat/completions')) return openaiChat(request, response, body, answer, refuse);
      if (request.method === 'GET' && url.pathname.endsWith('/models')) return json(response, 200, { object: 'list', data: [], models: [] });
      json(response, 404, { error: { message: `no such route: ${request.method} ${url.pathname}` } });
    });
  });
  // A WebSocket upgrade (codex tries one first) is not served: it then uses
  // HTTPS. With a refused key it is refused as a real server would, 401.
  server.on('upgrade', (request, socket) => {
    requests.push({ method: 'UPGRADE', url: request.url, headers: request.headers, body: '' });
    const status = options.refuse ? '401 Unauthorized' : '404 Not Found';
    socket.end(`HTTP/1.1 ${status}\r\ncontent-length: 0\r\nconnection: close\r\n\r\n`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

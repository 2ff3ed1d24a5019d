// A proxy on loopback that records every connection a tool attempts
// through it (a CONNECT for HTTPS, a plain request for HTTP, or anything
// else on the socket) and refuses each one. The tools get it as HTTP_PROXY,
// HTTPS_PROXY and ALL_PROXY, with NO_PROXY naming loopback: any attempt it
// records is traffic to a host other than the stand-in model server.
import http from 'node:http';

export async function startRefusingProxy() {
  const attempts = [];
  const server = http.createServer((request, response) => {
    attempts.push({ method: request.method, target: request.url, host: request.headers.host ?? '' });
    response.writeHead(403, { 'content-type': 'text/plain', connection: 'close' });
    response.end('refused by the test proxy\n');
  });
  server.on('connect', (request, socket) => {
    attempts.push({ method: 'CONNECT', target: request.url, host: request.headers.host ?? '' });
    socket.end('HTTP/1.1 403 Forbidden\r\ncontent-length: 0\r\nconnection: close\r\n\r\n');
  });
  // SOCKS or other bytes that are not HTTP: recorded, then the socket closed.
  server.on('clientError', (error, socket) => {
    attempts.push({ method: 'NOT-HTTP', target: String(error.code ?? error.message), host: '' });
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    attempts,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

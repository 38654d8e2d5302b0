// Renders experiences for platform-dev over loopback: POST /render with
// {"tree": ..., "context": ...} answers {"html", "skipped", "variant"?}.
// Prints "listening http://127.0.0.1:PORT" once it listens (port 0 picks a
// free one) and ends when its standard input closes, so it never outlives
// the platform-dev that started it.
//   node server.mjs [--port N]
import { createServer } from 'node:http';
import { render } from './render.mjs';

const MAX_BODY = 4 * 1024 * 1024;
const portArg = process.argv.indexOf('--port');
const port = portArg > 0 ? Number(process.argv[portArg + 1]) : 0;

function reply(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

const server = createServer((req, res) => {
  if (req.method !== 'POST' || req.url !== '/render') return reply(res, 404, { message: 'not found' });
  const chunks = [];
  let size = 0;
  req.on('data', (c) => {
    size += c.length;
    if (size > MAX_BODY) {
      reply(res, 413, { message: 'body too large' });
      req.destroy();
    } else chunks.push(c);
  });
  req.on('end', () => {
    if (res.headersSent) return;
    let input;
    try {
      input = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    } catch {
      return reply(res, 400, { message: 'body is not JSON' });
    }
    try {
      reply(res, 200, render(input?.tree, input?.context));
    } catch (e) {
      process.stderr.write(`[edge-dev] render failed: ${e?.stack ?? e}\n`);
      reply(res, 500, { message: 'render failed' });
    }
  });
});

server.keepAliveTimeout = 30_000;
server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`listening http://127.0.0.1:${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();

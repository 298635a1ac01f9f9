// Serves page/ on loopback with the content security policy the host sends with the page, taken from the build.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildDir } from './service-process.js';

const PAGE_DIR = fileURLToPath(new URL('../../../page/', import.meta.url));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
};

/**
 * The program's own policy for the page, as the build's murmelo-page-policy prints it for these service addresses
 * (the global zone's local services by default).
 */
export function contentSecurityPolicy({
  workerUrl = 'http://127.0.0.1:8787', supabaseUrl = 'http://127.0.0.1:54321',
} = {}) {
  const tool = join(buildDir(), 'host', 'murmelo-page-policy');
  return execFileSync(tool, [workerUrl, supabaseUrl], { encoding: 'utf8', timeout: 10_000 }).trim();
}

/**
 * Starts the server on 127.0.0.1 with a free port; resolves to { url, close }. `services` ({ workerUrl,
 * supabaseUrl }) names the service addresses the policy lets the page reach, for tests that run real services.
 */
export async function startStaticServer(services = {}) {
  const policy = contentSecurityPolicy(services);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    // The browser asks for an icon the capsule never shows.
    if (path === '/favicon.ico') {
      res.writeHead(204).end();
      return;
    }
    const file = normalize(join(PAGE_DIR, path === '/' ? 'index.html' : path));
    if (!file.startsWith(PAGE_DIR.endsWith(sep) ? PAGE_DIR : PAGE_DIR + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream',
        'Content-Security-Policy': policy,
        'Cache-Control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/index.html`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

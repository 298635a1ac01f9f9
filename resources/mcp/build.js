// Bundles the script and its dependencies into the dist folder, so that it works on its own wherever it is
// installed. The MCP role and the SDK go into a chunk of their own that only an MCP client's instance loads; the
// host's instance, which may run for minutes between dictations, loads only dist/index.js and what it shares.
// The bundle is an ES module and dist/package.json says so, which keeps it loadable whether or not a package.json
// of another kind sits above it. CommonJS dependencies get a real `require` for the Node built-ins they ask for.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const root = path.dirname(fileURLToPath(import.meta.url));
const dist = path.join(root, 'dist');

fs.rmSync(dist, { recursive: true, force: true });
await build({
  entryPoints: [path.join(root, 'src', 'index.js')],
  outdir: dist,
  bundle: true,
  splitting: true,
  chunkNames: '[name]-[hash]',
  platform: 'node',
  format: 'esm',
  target: 'node18',
  banner: { js: "import { createRequire as __createRequire } from 'node:module'; const require = __createRequire(import.meta.url);" },
  legalComments: 'external',
  logLevel: 'warning',
});
fs.writeFileSync(path.join(dist, 'package.json'), JSON.stringify({ type: 'module' }, null, 2) + '\n');

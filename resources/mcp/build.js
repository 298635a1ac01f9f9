// Bundles the script and its dependencies into the single file dist/index.js, so that the dist folder works on its
// own wherever it is installed. The bundle is CommonJS and dist/package.json says so, which keeps it loadable
// whether or not a package.json of an ES-module package sits above it.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const root = path.dirname(fileURLToPath(import.meta.url));
const dist = path.join(root, 'dist');

await build({
  entryPoints: [path.join(root, 'src', 'index.js')],
  outfile: path.join(dist, 'index.js'),
  bundle: true,
  platform: 'node',
  format: 'cjs',
  target: 'node18',
  legalComments: 'external',
  logLevel: 'warning',
});
fs.writeFileSync(path.join(dist, 'package.json'), JSON.stringify({ type: 'commonjs' }, null, 2) + '\n');

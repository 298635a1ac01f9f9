// Builds the page the program embeds: its ES modules bundled into one app.js and its stylesheets joined into one,
// in the order index.html links them. A web view asks for every module and stylesheet in turn, level by level of
// imports; one file of each takes most of that out of the capsule's start-up. The sources stay as they are for the
// page tests, which load them one by one.
//   node scripts/build-page.mjs <output folder> [--test-exports]
// The test build (--test-exports, for the end-to-end tests' program only) also exports `pageModules`, every page
// module's namespace by its path (for example pageModules['pipeline/dictation.js']): a test that reaches into the
// running program gets the instance the page uses, where importing a source module would start a second copy with
// its own state. The shipped bundle hands nothing out.
import { cpSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const PAGE = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'page');
// Loaded by URL, not imported: the audio worklet runs in its own scope.
const SEPARATE_MODULES = ['pipeline/pcm-capture-worklet.js'];
const STYLESHEET = 'styles/page.css';

const [output, ...options] = process.argv.slice(2);
const testExports = options.includes('--test-exports');
if (!output || options.some((option) => option !== '--test-exports')) {
  console.error('usage: node scripts/build-page.mjs <output folder> [--test-exports]');
  process.exit(2);
}

function pageModules(folder = '') {
  return readdirSync(path.join(PAGE, folder), { withFileTypes: true }).flatMap((entry) => {
    const relative = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) return pageModules(relative);
    return entry.name.endsWith('.js') && !SEPARATE_MODULES.includes(relative) ? [relative] : [];
  }).sort();
}

/** index.html with its stylesheet links replaced by the one joined stylesheet, and the linked files in order. */
function joinStylesheets(html) {
  const links = [...html.matchAll(/^[ \t]*<link rel="stylesheet" href="([^"]+)">\n/gm)];
  if (links.length === 0) throw new Error('index.html links no stylesheet');
  const first = links[0];
  let page = html.slice(0, first.index) + first[0].replace(first[1], STYLESHEET);
  let from = first.index + first[0].length;
  for (const link of links.slice(1)) {
    page += html.slice(from, link.index);
    from = link.index + link[0].length;
  }
  return { page: page + html.slice(from), sheets: links.map((link) => link[1]) };
}

const modules = pageModules();
if (!modules.includes('app.js')) throw new Error('page/app.js is missing');
const entry = [
  "import './app.js';",
  ...(testExports ? [
    ...modules.map((file, i) => `import * as m${i} from './${file}';`),
    `export const pageModules = { ${modules.map((file, i) => `'${file}': m${i}`).join(', ')} };`,
  ] : []),
].join('\n');

rmSync(output, { recursive: true, force: true });
mkdirSync(path.join(output, 'styles'), { recursive: true });
await build({
  stdin: { contents: entry, resolveDir: PAGE, sourcefile: 'page-entry.js', loader: 'js' },
  bundle: true, format: 'esm', target: 'es2022', outfile: path.join(output, 'app.js'), logLevel: 'warning',
  legalComments: 'none',
});

const { page, sheets } = joinStylesheets(readFileSync(path.join(PAGE, 'index.html'), 'utf8'));
writeFileSync(path.join(output, 'index.html'), page);
// Every sheet sits in styles/, as the joined one does, so their relative URLs (the fonts) still hold.
if (sheets.some((sheet) => path.posix.dirname(sheet) !== 'styles')) throw new Error('a stylesheet outside styles/');
writeFileSync(path.join(output, STYLESHEET),
  sheets.map((sheet) => `/* ${sheet} */\n${readFileSync(path.join(PAGE, sheet), 'utf8')}`).join('\n'));
for (const file of SEPARATE_MODULES) cpSync(path.join(PAGE, file), path.join(output, file));
cpSync(path.join(PAGE, 'fonts'), path.join(output, 'fonts'), { recursive: true });

// The page the program embeds, built by scripts/build-page.mjs from page/: the same document with one stylesheet
// and one module, and nothing of the sources lost on the way.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

const PAGE = path.resolve('page');
const SCRIPT = path.resolve('scripts/build-page.mjs');
const LINK = /^[ \t]*<link rel="stylesheet" href="([^"]+)">\n/gm;

function sourceModules(folder = '') {
  return readdirSync(path.join(PAGE, folder), { withFileTypes: true }).flatMap((entry) => {
    const relative = path.posix.join(folder, entry.name);
    if (entry.isDirectory()) return sourceModules(relative);
    return entry.name.endsWith('.js') ? [relative] : [];
  });
}

describe('the built page', () => {
  let out;
  let testOut;
  const built = (file, folder = out) => readFileSync(path.join(folder, file), 'utf8');
  const source = (file) => readFileSync(path.join(PAGE, file), 'utf8');
  const IMPORT_OR_EXPORT = /^[ \t]*(?:import|export)\b[^;\n]*\bfrom[ \t]*['"]|^[ \t]*import[ \t]*['"(]/m;

  before(() => {
    out = mkdtempSync(path.join(tmpdir(), 'murmelo-page-build-'));
    execFileSync(process.execPath, [SCRIPT, out], { stdio: 'pipe' });
    testOut = mkdtempSync(path.join(tmpdir(), 'murmelo-page-build-test-'));
    execFileSync(process.execPath, [SCRIPT, testOut, '--test-exports'], { stdio: 'pipe' });
  });
  after(() => {
    rmSync(out, { recursive: true, force: true });
    rmSync(testOut, { recursive: true, force: true });
  });

  test('the document is the source one, its stylesheet links replaced by one link in the first one\'s place', () => {
    const html = source('index.html');
    const first = html.search(LINK);
    const expected = html.slice(0, first) + '  <link rel="stylesheet" href="styles/page.css">\n'
      + html.slice(first).replace(LINK, '');
    assert.equal(built('index.html'), expected);
    assert.match(built('index.html'), /<script type="module" src="app.js"><\/script>/);
  });

  test('the stylesheet holds every linked sheet whole, in the order the document linked them', () => {
    const css = built('styles/page.css');
    const sheets = [...source('index.html').matchAll(LINK)].map((m) => m[1]);
    assert.ok(sheets.length > 1);
    let from = 0;
    for (const sheet of sheets) {
      const at = css.indexOf(source(sheet), from);
      assert.ok(at >= from, `${sheet} missing or out of order`);
      from = at + source(sheet).length;
    }
  });

  test('the shipped module imports nothing and hands nothing out', () => {
    const bundle = built('app.js');
    assert.doesNotMatch(bundle, IMPORT_OR_EXPORT);
    assert.doesNotMatch(bundle, /pageModules|^export\b/m);
  });

  test('the test build\'s module imports nothing and hands out every page module but the worklet', () => {
    const bundle = built('app.js', testOut);
    assert.doesNotMatch(bundle, IMPORT_OR_EXPORT);
    const exported = bundle.match(/pageModules = \{([^}]*)\}/);
    assert.ok(exported, 'no pageModules in the bundle');
    const keys = [...exported[1].matchAll(/"([^"]+)": /g)].map((m) => m[1]).sort();
    const expected = sourceModules().filter((file) => file !== 'pipeline/pcm-capture-worklet.js').sort();
    assert.deepEqual(keys, expected);
  });

  test('what is loaded by URL is copied beside it: the audio worklet and the fonts', () => {
    assert.equal(built('pipeline/pcm-capture-worklet.js'), source('pipeline/pcm-capture-worklet.js'));
    const fonts = readdirSync(path.join(PAGE, 'fonts')).filter((f) => f.endsWith('.woff2'));
    for (const font of fonts) assert.ok(existsSync(path.join(out, 'fonts', font)), font);
    assert.deepEqual(readdirSync(path.join(out, 'styles')), ['page.css']);
  });
});

for (const [name, args] of [['without an output folder', []], ['with an unknown option', ['out', '--exports']]]) {
  test(`${name} the build says how to call it and writes nothing`, () => {
    const run = spawnSync(process.execPath, [SCRIPT, ...args], { encoding: 'utf8' });
    assert.equal(run.status, 2);
    assert.match(run.stderr, /usage: node scripts\/build-page\.mjs <output folder> \[--test-exports\]/);
  });
}

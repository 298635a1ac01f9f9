#!/usr/bin/env node
// Copies the woff2 files the page uses from the @fontsource packages into page/fonts/,
// where the page's styles load them and the host embeds them with the rest of page/.
import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const target = join(root, 'page', 'fonts');

const FONTS = {
  manrope: ['latin', 'cyrillic'].flatMap((subset) =>
    [400, 500, 600, 700].map((weight) => `manrope-${subset}-${weight}-normal.woff2`)),
  'dm-mono': ['dm-mono-latin-400-normal.woff2', 'dm-mono-latin-500-normal.woff2'],
  'instrument-serif': ['instrument-serif-latin-400-normal.woff2', 'instrument-serif-latin-400-italic.woff2'],
};

mkdirSync(target, { recursive: true });
let copied = 0;
for (const [pkg, files] of Object.entries(FONTS)) {
  for (const file of files) {
    const from = join(root, 'node_modules', '@fontsource', pkg, 'files', file);
    if (!existsSync(from)) {
      console.error(`copy-fonts: ${from} is missing; run npm ci at the top of the repository first`);
      process.exit(1);
    }
    const to = join(target, file);
    if (!existsSync(to) || statSync(to).mtimeMs < statSync(from).mtimeMs) {
      copyFileSync(from, to);
      copied += 1;
    }
  }
}
console.log(`copy-fonts: ${copied} font file(s) copied to page/fonts/`);

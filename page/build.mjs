// Builds the page into the three files the shell embeds:
//   <out>/index.html, <out>/assets/index-d70ff6b1.js, <out>/assets/index-f93eb5d8.css
// and writes <out>/page.d, a depfile listing every input, so the build
// re-runs exactly when a source the bundle reads has changed.
//
// Usage: node build.mjs [--outdir DIR]
import * as esbuild from 'esbuild';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const outIndex = args.indexOf('--outdir');
const outDir = resolve(outIndex >= 0 ? args[outIndex + 1] : join(here, 'dist'));

export const SCRIPT_NAME = 'assets/index-d70ff6b1.js';
export const STYLE_NAME = 'assets/index-f93eb5d8.css';

mkdirSync(join(outDir, 'assets'), { recursive: true });

const common = { bundle: true, minify: true, metafile: true, logLevel: 'warning', legalComments: 'none' };
const script = await esbuild.build({
  ...common,
  entryPoints: [join(here, 'src/main.tsx')],
  outfile: join(outDir, SCRIPT_NAME),
  format: 'esm',
  target: ['es2020', 'safari15'],
  jsx: 'automatic',
  jsxImportSource: 'preact',
});
const style = await esbuild.build({
  ...common,
  entryPoints: [join(here, 'assets/style.css')],
  outfile: join(outDir, STYLE_NAME),
  target: ['safari15', 'chrome100'],
});
copyFileSync(join(here, 'index.html'), join(outDir, 'index.html'));

const inputs = new Set([join(here, 'index.html'), join(here, 'build.mjs'), join(here, '..', 'package-lock.json')]);
for (const meta of [script.metafile, style.metafile]) {
  for (const input of Object.keys(meta.inputs)) inputs.add(resolve(process.cwd(), input));
}
const escape = (p) => p.replace(/ /g, '\\ ');
writeFileSync(
  join(outDir, 'page.d'),
  `${escape(join(outDir, 'index.html'))}: ${[...inputs].sort().map(escape).join(' \\\n  ')}\n`,
);

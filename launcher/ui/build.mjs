#!/usr/bin/env node
// Builds the page into <outdir>: index.html, app.js, app.css and fonts/*.woff2.
//   node launcher/ui/build.mjs <outdir>
import { copyFile, mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const here = path.dirname(fileURLToPath(import.meta.url));

export async function build(outdir) {
  const out = path.resolve(outdir);
  await rm(path.join(out, 'fonts'), { recursive: true, force: true });
  await mkdir(out, { recursive: true });
  await esbuild.build({
    absWorkingDir: here,
    entryPoints: { app: 'src/main.js' },
    outdir: out,
    bundle: true,
    format: 'esm',
    target: ['chrome109', 'safari16'],
    minify: true,
    legalComments: 'none',
    loader: { '.woff2': 'file' },
    assetNames: 'fonts/[name]',
    logLevel: 'warning',
  });
  await copyFile(path.join(here, 'index.html'), path.join(out, 'index.html'));
  return out;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outdir = process.argv[2];
  if (!outdir) {
    console.error('usage: node build.mjs <outdir>');
    process.exit(2);
  }
  build(outdir).catch((failure) => {
    console.error(failure.message ?? failure);
    process.exit(1);
  });
}

// What the page script tests share: the staged scripts, the real CLI and a
// real lumerin-linkd on a free loopback port with a temporary database.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const scripts = process.env.LUMERIN_PAGE_SCRIPTS;
const cli = process.env.LUMERIN_CLI;
const linkd = process.env.LUMERIN_LINKD;
if (!scripts || !cli || !linkd) {
  throw new Error('LUMERIN_PAGE_SCRIPTS, LUMERIN_CLI and LUMERIN_LINKD must be set (ctest sets them)');
}

// The staged page module `name` ("codec.js").
export function pageModule(name) {
  return import(pathToFileURL(join(scripts, name)).href);
}

// A temporary directory, removed when the process ends.
export function temporaryDirectory() {
  const directory = mkdtempSync(join(tmpdir(), 'lumerin-page-test-'));
  process.on('exit', () => rmSync(directory, { recursive: true, force: true }));
  return directory;
}

const workDirectory = temporaryDirectory();
let keyFiles = 0;

// A key file (0600) holding exactly the bytes `key`.
export function keyFile(key) {
  const path = join(workDirectory, `key${keyFiles++}`);
  writeFileSync(path, key, { mode: 0o600 });
  return path;
}

// Runs lumerin-cli with `args` and `input` on stdin; the key, if any, from a
// key file, never from the command line. {status, stdout (Buffer), stderr}.
export function runCli(args, { input = Buffer.alloc(0), key = null, service = '' } = {}) {
  const keyArgs = key === null ? [] : ['--key-file', keyFile(key)];
  const env = {
    PATH: process.env.PATH,
    HOME: workDirectory,
    XDG_CONFIG_HOME: join(workDirectory, 'config'),
    XDG_DATA_HOME: join(workDirectory, 'data'),
    LUMERIN_DEFAULT_SERVICE: '127.0.0.1:1',
  };
  if (service) env.LUMERIN_SERVICE = service;
  const run = spawnSync(cli, [...args, ...keyArgs], { input, env, maxBuffer: 64 << 20 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr.toString() };
}

// Starts lumerin-linkd with `extraArgs`; resolves to {host, stop()} once it
// listens. stop() is also called when the process ends.
export function startLinkd(extraArgs = []) {
  const directory = temporaryDirectory();
  const child = spawn(
    linkd,
    ['--listen', '127.0.0.1:0', '--db', join(directory, 'links.db'), '--access-log', 'off', ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  // Sends SIGTERM; resolves once the service has exited.
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once('exit', () => resolve());
      child.kill('SIGTERM');
    });
  process.on('exit', stop);
  return new Promise((resolve, reject) => {
    let seen = '';
    let errors = '';
    child.stderr.on('data', (data) => (errors += data));
    child.stdout.on('data', (data) => {
      seen += data;
      const match = /listening on (\S+)/.exec(seen);
      if (match) resolve({ host: match[1], stop });
    });
    child.once('exit', (code) => reject(new Error(`lumerin-linkd exited (${code}): ${errors}`)));
  });
}

// A text whose GB18030 form with CR LF line breaks has exactly `bytes`
// bytes, cycling through ASCII, two- and four-byte characters, emoji and line
// breaks, padded with ASCII.
export function sampleText(bytes, encode) {
  const pieces = ['Lumerin ', '封存文本', '😀', '𠀀', '\u0080', 'é€', '\n', '😺 ', 'ĳ', '12345'];
  let text = '';
  let size = 0;
  for (let n = 0; ; n++) {
    const piece = pieces[n % pieces.length];
    const pieceSize = encode(piece.replace(/\n/g, '\r\n')).length;
    if (size + pieceSize > bytes) break;
    text += piece;
    size += pieceSize;
  }
  return text + 'a'.repeat(bytes - size);
}

// Known answers for the strong record format against Node's WebCrypto, the
// interface a browser offers.
//
// An implementation of the record layout of its own (codec/strong/
// strong_record_format.h), over crypto.webcrypto.subtle alone (PBKDF2,
// AES-GCM, SHA-256), checks the C++ codec both ways through
// strong_record_tool:
//   - with fixed salt, nonces, iterations and key, both write the same records;
//   - records this script seals with fresh random values open in the C++ codec;
//   - records the C++ codec seals with fresh random values open here;
//   - a wrong key is refused on both sides.
// Usage: node strong_interop.mjs PATH_TO_strong_record_tool
import { execFileSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import process from 'node:process';

const { subtle } = webcrypto;
const PART_MARKER = 'http://txs1?';
const INDEX_MARKER = 'http://ixs1?';
const WHOLE = 1, PART = 2, INDEX = 3;
const MAX_RECORD_BYTES = 1350, CHECK = 8, HEADER = 33, TAG = 16;
const SLICE = MAX_RECORD_BYTES - 1 - CHECK;

const hex = (bytes) => Buffer.from(bytes).toString('hex');
const unhex = (text) => new Uint8Array(Buffer.from(text, 'hex'));
const b64u = (bytes) => Buffer.from(bytes).toString('base64url');
const unb64u = (text) => new Uint8Array(Buffer.from(text, 'base64url'));
const concat = (...parts) => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
};
const equal = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

async function check(data) {
  return new Uint8Array(await subtle.digest('SHA-256', data)).slice(0, CHECK);
}
async function frame(marker, data) {
  return marker + b64u(concat(data, await check(data)));
}
async function unframe(record, marker) {
  if (!record.startsWith(marker)) throw new Error('marker');
  const data = unb64u(record.slice(marker.length));
  const body = data.slice(0, data.length - CHECK);
  if (!equal(await check(body), data.slice(data.length - CHECK))) throw new Error('check');
  return body;
}
async function derive(key, salt, iterations) {
  const base = await subtle.importKey('raw', key, 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base,
                          { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}
async function gcm(op, aes, iv, data, additionalData) {
  return new Uint8Array(await subtle[op]({ name: 'AES-GCM', iv, additionalData }, aes, data));
}
function header(type, iterations, salt, nonce) {
  const h = new Uint8Array(HEADER);
  h[0] = type;
  new DataView(h.buffer).setUint32(1, iterations);
  h.set(salt, 5);
  h.set(nonce, 21);
  return h;
}

// The records of `text`: [[code, long URL]], the text's record last.
async function seal(text, key, iterations, salt, nonce, listNonce) {
  const aes = await derive(key, salt, iterations);
  const whole = text.length <= MAX_RECORD_BYTES - HEADER - TAG - CHECK;
  const h = header(whole ? WHOLE : INDEX, iterations, salt, nonce);
  const sealed = await gcm('encrypt', aes, nonce, text, h);
  if (whole) return [['p1', await frame(PART_MARKER, concat(h, sealed))]];
  const records = [];
  for (let start = 0; start < sealed.length; start += SLICE) {
    const part = concat(Uint8Array.of(PART), sealed.slice(start, start + SLICE));
    records.push([`p${records.length + 1}`, await frame(PART_MARKER, part)]);
  }
  const codeList = new TextEncoder().encode(records.map(([code]) => code).join('-'));
  const prefix = concat(h, listNonce);
  const list = await gcm('encrypt', aes, listNonce, codeList, prefix);
  records.push(['index', await frame(INDEX_MARKER, concat(prefix, list))]);
  return records;
}

// The text of the record `start`; rejects (OperationError) for a wrong key.
async function openRecord(start, key, links) {
  const whole = start.startsWith(PART_MARKER);
  const data = await unframe(start, whole ? PART_MARKER : INDEX_MARKER);
  if (data[0] !== (whole ? WHOLE : INDEX)) throw new Error('type');
  const iterations = new DataView(data.buffer, data.byteOffset).getUint32(1);
  const aes = await derive(key, data.slice(5, 21), iterations);
  const h = data.slice(0, HEADER);
  if (whole) return gcm('decrypt', aes, data.slice(21, 33), data.slice(HEADER), h);
  const list = await gcm('decrypt', aes, data.slice(33, 45), data.slice(45), data.slice(0, 45));
  const parts = [];
  for (const code of new TextDecoder().decode(list).split('-')) {
    parts.push((await unframe(links.get(code), PART_MARKER)).slice(1));
  }
  return gcm('decrypt', aes, data.slice(21, 33), concat(...parts), h);
}

function tool(program, command, fields, links = []) {
  const lines = [command, ...Object.entries(fields).map(([n, v]) => `${n} ${v}`),
                 ...links.map(([code, record]) => `link ${code} ${record}`)];
  const out = execFileSync(program, { input: lines.join('\n') + '\n', maxBuffer: 1 << 26 });
  return out.toString().split('\n').filter((l) => l).map((l) => {
    const at = l.indexOf(' ');
    return [l.slice(0, at), l.slice(at + 1)];
  });
}

async function main(program) {
  const key = unhex('6bc3dcd4bf206b6579');  // "k" + a GB18030 word + " key"
  const wrong = unhex('6bc3dcd4bf206b657a');
  const iterations = 1000;
  const range = (from, n) => Uint8Array.from({ length: n }, (_, i) => from + i);
  const [salt, nonce, listNonce] = [range(0, 16), range(100, 12), range(200, 12)];
  const random = (n) => webcrypto.getRandomValues(new Uint8Array(n));
  let failures = 0;
  const fail = (message) => { console.log(message); failures += 1; };
  for (const size of [0, 1, 1293, 1294, 1325, 1326, 3000, 60000]) {
    const text = Uint8Array.from({ length: size }, (_, i) => 1 + ((i * 131 + 7) % 255));
    const fixed = { iterations, key: hex(key), text: hex(text), salt: hex(salt),
                    nonce: hex(nonce), listnonce: hex(listNonce) };

    const ours = await seal(text, key, iterations, salt, nonce, listNonce);
    const theirs = tool(program, 'seal', fixed);
    if (JSON.stringify(theirs) !== JSON.stringify([...ours, ['start', ours.at(-1)[0]]])) {
      fail(`size ${size}: the C++ records differ from the known answer`);
    }

    const fresh = await seal(text, key, iterations, random(16), random(12), random(12));
    const start = fresh.at(-1)[1];
    const opened = tool(program, 'open', { key: hex(key), start }, fresh.slice(0, -1));
    if (JSON.stringify(opened) !== JSON.stringify([['text', hex(text).toUpperCase()]])) {
      fail(`size ${size}: the C++ codec opened our record as ${JSON.stringify(opened).slice(0, 80)}`);
    }
    const refused = tool(program, 'open', { key: hex(wrong), start }, fresh.slice(0, -1));
    if (!refused[0][1].startsWith('wrong key')) fail(`size ${size}: a wrong key was not refused`);

    const records = tool(program, 'seal', { iterations, key: hex(key), text: hex(text) });
    const links = new Map(records.slice(0, -1));
    const theirStart = links.get(records.at(-1)[1]);
    if (!equal(await openRecord(theirStart, key, links), text)) {
      fail(`size ${size}: the C++ record opened to another text`);
    }
    try {
      await openRecord(theirStart, wrong, links);
      fail(`size ${size}: the C++ record opened with a wrong key`);
    } catch (error) {
      if (error.name !== 'OperationError') throw error;
    }
  }
  console.log(`strong format and WebCrypto: ${failures ? 'FAILED' : 'agree'}`);
  return failures ? 1 : 0;
}

process.exitCode = await main(process.argv[2]);

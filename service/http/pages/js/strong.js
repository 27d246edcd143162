// The strong record format through the browser's WebCrypto alone: a text's
// bytes sealed with AES-256-GCM under a key derived by PBKDF2-SHA256 from the
// key's bytes, each record a marker and the base64url form of its bytes with
// an 8-byte SHA-256 check. The records are those the programs read and write:
//   whole text: PART_MARKER  + b64u(type 1 | header rest | sealed text | check)
//   part:       PART_MARKER  + b64u(type 2 | slice of the sealed text | check)
//   index:      INDEX_MARKER + b64u(header | list nonce | sealed code list |
//                               check), the code list the parts' codes joined by "-"
// where a header is type, iterations (4 bytes, big-endian), salt (16) and the
// text's nonce (12), and is authenticated with the text (the index's code
// list with header and list nonce).

const subtle = globalThis.crypto.subtle;

export const STRONG_PART_MARKER = 'http://txs1?';
export const STRONG_INDEX_MARKER = 'http://ixs1?';
export const STRONG_MAX_TEXT_BYTES = 201134;
export const DEFAULT_ITERATIONS = 600000;
// A random 128-bit key cannot be guessed, so a text sealed under one needs
// no stretching: one derivation step keeps a keyless transfer quick.
export const RANDOM_KEY_ITERATIONS = 1;

const MAX_RECORD_CHARS = 1800;
const MAX_RECORD_BYTES = 1350;
const CHECK = 8;
const TAG = 16;
const SALT_AT = 5;
const NONCE_AT = 21;
const HEADER = 33;
const INDEX_PREFIX = 45;
const SLICE = MAX_RECORD_BYTES - 1 - CHECK;
const MAX_WHOLE_TEXT = MAX_RECORD_BYTES - HEADER - TAG - CHECK;
const MAX_CODE_LIST = MAX_RECORD_BYTES - INDEX_PREFIX - TAG - CHECK;
const MAX_PARTS = 150;
const MAX_ITERATIONS = 10000000;
const [WHOLE, PART, INDEX] = [1, 2, 3];
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const VALUE_OF = new Map([...ALPHABET].map((c, i) => [c, i]));

const concat = (...pieces) => {
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  pieces.reduce((at, p) => (out.set(p, at), at + p.length), 0);
  return out;
};
const randomBytes = (n) => globalThis.crypto.getRandomValues(new Uint8Array(n));

// `bytes` in base64url without padding.
export function toBase64Url(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    const chars = Math.min(4, Math.ceil(((bytes.length - i) * 4) / 3));
    for (let c = 0; c < chars; c++) out += ALPHABET[(n >> (18 - 6 * c)) & 63];
  }
  return out;
}

// The bytes of `text` when it is exactly what toBase64Url writes for them
// (no padding, no stray character, unused bits zero); else null.
export function fromBase64Url(text) {
  if (text.length % 4 === 1) return null;
  const out = new Uint8Array(Math.floor((text.length * 3) / 4));
  let value = 0;
  let bits = 0;
  let at = 0;
  for (const c of text) {
    const v = VALUE_OF.get(c);
    if (v === undefined) return null;
    value = ((value << 6) | v) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[at++] = (value >> bits) & 0xff;
    }
  }
  return (value & ((1 << bits) - 1)) === 0 ? out : null;
}

// A fresh random key of 128 bits, as 22 base64url characters.
export function makeRandomKey() {
  return toBase64Url(randomBytes(16));
}

// True when `longUrl` is a record of this format.
export function isStrongRecord(longUrl) {
  return longUrl.startsWith(STRONG_PART_MARKER) || longUrl.startsWith(STRONG_INDEX_MARKER);
}

async function checkOf(bytes) {
  return new Uint8Array(await subtle.digest('SHA-256', bytes)).subarray(0, CHECK);
}

async function frame(marker, bytes) {
  return marker + toBase64Url(concat(bytes, await checkOf(bytes)));
}

// The bytes `record` frames after `marker` without their check; null when
// it is not an intact record behind that marker.
async function unframe(record, marker) {
  if (!record.startsWith(marker) || record.length - marker.length > MAX_RECORD_CHARS) return null;
  const bytes = fromBase64Url(record.slice(marker.length));
  if (bytes === null || bytes.length < 1 + CHECK) return null;
  const body = bytes.subarray(0, bytes.length - CHECK);
  const check = await checkOf(body);
  return check.every((b, i) => b === bytes[body.length + i]) ? body : null;
}

async function deriveKey(key, salt, iterations) {
  const base = await subtle.importKey('raw', key, 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, base,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
}

async function sealGcm(aes, iv, plain, additionalData) {
  return new Uint8Array(await subtle.encrypt({ name: 'AES-GCM', iv, additionalData }, aes, plain));
}

// The plain bytes, or null when the tag does not authenticate.
async function openGcm(aes, iv, sealed, additionalData) {
  try {
    return new Uint8Array(await subtle.decrypt({ name: 'AES-GCM', iv, additionalData }, aes, sealed));
  } catch {
    return null;
  }
}

const failed = (failure, detail = '') => ({ text: null, failure, detail });
const damaged = (detail) => failed('damaged', detail);
const opened = (plain) => (plain.includes(0) ? damaged('the text holds a zero byte') : { text: plain, failure: '', detail: '' });

// The derived key of a header, or a failure outcome.
async function keyOfHeader(bytes, key) {
  const iterations = new DataView(bytes.buffer, bytes.byteOffset).getUint32(1);
  if (iterations < 1 || iterations > MAX_ITERATIONS) return damaged(`it states ${iterations} iterations`);
  return { aes: await deriveKey(key, bytes.subarray(SALT_AT, NONCE_AT), iterations) };
}

// The codes of an opened code list; null when it is not 1 to 150 codes.
function codesOf(list) {
  if (list.some((b) => b < 0x21 || b > 0x7e)) return null;
  const codes = String.fromCharCode(...list).split('-');
  return codes.length > MAX_PARTS || codes.includes('') ? null : codes;
}

async function joinParts(records) {
  const slices = [];
  for (const [i, record] of records.entries()) {
    const part = await unframe(record, STRONG_PART_MARKER);
    const name = `part ${i + 1} of ${records.length}`;
    if (part === null || part[0] !== PART) return damaged(`${name} is not an intact part record`);
    const last = i + 1 === records.length;
    if (part.length === 1 || (!last && part.length - 1 !== SLICE)) return damaged(`${name} has the wrong length`);
    slices.push(part.subarray(1));
  }
  return { sealed: concat(...slices) };
}

async function openIndex(bytes, key, fetchParts) {
  if (bytes.length <= INDEX_PREFIX + TAG) return damaged('it is too short');
  const derived = await keyOfHeader(bytes, key);
  if (!derived.aes) return derived;
  const prefix = bytes.subarray(0, INDEX_PREFIX);
  const list = await openGcm(derived.aes, bytes.subarray(HEADER, INDEX_PREFIX), bytes.subarray(INDEX_PREFIX), prefix);
  if (list === null) return failed('wrongKey');
  // The key is right from here on: whatever fails now is damage.
  const codes = codesOf(list);
  if (codes === null) return damaged('its code list is not 1 to 150 codes');
  const fetched = await fetchParts(codes);
  if (fetched.failure) return fetched;
  const joined = await joinParts(fetched.values);
  if (!joined.sealed) return joined;
  const plain = await openGcm(derived.aes, bytes.subarray(NONCE_AT, HEADER), joined.sealed, bytes.subarray(0, HEADER));
  return plain === null ? damaged('the parts do not make up this text') : opened(plain);
}

// The text bytes sealed in `record` (a whole-text or index record) under
// `key` (Uint8Array). fetchParts(codes) resolves to {values: the part records
// in the same order} or to a failure outcome, passed on as it is. Resolves to
// {text, failure: '', detail: ''} or {text: null, failure, detail} with
// failure 'needsKey' (empty key: no such text opens without one), 'wrongKey',
// 'damaged' or 'notAText' (the code of one part of a longer text); never any
// byte that did not authenticate.
export async function openStrong(record, key, fetchParts) {
  const index = await unframe(record, STRONG_INDEX_MARKER);
  const single = index ? null : await unframe(record, STRONG_PART_MARKER);
  if (single === null && index === null) return damaged('it is cut short or altered');
  if (single?.[0] === PART) return failed('notAText');
  if ((index ?? single)[0] !== (index ? INDEX : WHOLE)) return damaged('it is of an unknown type');
  if (key.length === 0) return failed('needsKey');
  if (index) return openIndex(index, key, fetchParts);
  if (single.length < HEADER + TAG) return damaged('it is too short');
  const derived = await keyOfHeader(single, key);
  if (!derived.aes) return derived;
  const header = single.subarray(0, HEADER);
  const plain = await openGcm(derived.aes, single.subarray(NONCE_AT, HEADER), single.subarray(HEADER), header);
  return plain === null ? failed('wrongKey') : opened(plain);
}

// `text` (bytes, at most STRONG_MAX_TEXT_BYTES, no zero byte) sealed under
// the non-empty `key` with a fresh salt and nonce: {records, indexFor}. The
// records are stored in order; when indexFor is not null, the text's record
// is indexFor(the records' codes in order), null when the code list is too
// long for one record, else the record's code is the text's code.
export async function sealStrong(text, key, iterations = DEFAULT_ITERATIONS) {
  const [salt, nonce] = [randomBytes(16), randomBytes(12)];
  const aes = await deriveKey(key, salt, iterations);
  const whole = text.length <= MAX_WHOLE_TEXT;
  const header = concat([whole ? WHOLE : INDEX, 0, 0, 0, 0], salt, nonce);
  new DataView(header.buffer).setUint32(1, iterations);
  const sealed = await sealGcm(aes, nonce, text, header);
  if (whole) return { records: [await frame(STRONG_PART_MARKER, concat(header, sealed))], indexFor: null };
  const records = [];
  for (let at = 0; at < sealed.length; at += SLICE) {
    records.push(await frame(STRONG_PART_MARKER, concat([PART], sealed.subarray(at, at + SLICE))));
  }
  const indexFor = async (codes) => {
    const list = new TextEncoder().encode(codes.join('-'));
    if (list.length > MAX_CODE_LIST) return null;
    const prefix = concat(header, randomBytes(12));
    return frame(STRONG_INDEX_MARKER, concat(prefix, await sealGcm(aes, prefix.subarray(HEADER), list, prefix)));
  };
  return { records, indexFor };
}

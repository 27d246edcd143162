// GB18030, the encoding of every stored text, both ways.
//
// Decoding is the browser's own (TextDecoder). Encoding gives exactly the
// bytes the programs' converter gives, so that a text shortened here restores
// to the same characters in the window and the CLI: the two-byte table is read
// from the browser's decoder, corrected where decoders differ, and checked
// against a hash of the programs' table; the four-byte forms are arithmetic
// over ranges (gb18030_data.js, generated from the programs' converter).

import { fourByteRanges, twoByteChecksum, twoByteOverrides } from './gb18030_data.js';

const TWO_BYTE_FORMS = 126 * 190;
const FIRST_SUPPLEMENTARY_INDEX = 189000;
// U+FFFD, which takes the place of what cannot be encoded.
const REPLACEMENT = [0x84, 0x31, 0xa4, 0x37];

// Four-byte forms the programs' converter maps to no character, as inclusive
// ranges of their index.
const UNMAPPED_FOUR_BYTE = [
  [fourByteIndex(0x82, 0x35, 0x90, 0x37), fourByteIndex(0x82, 0x35, 0x91, 0x34)],
  [fourByteIndex(0x84, 0x31, 0x82, 0x36), fourByteIndex(0x84, 0x31, 0x83, 0x35)],
  [fourByteIndex(0x84, 0x31, 0xa5, 0x30), fourByteIndex(0x8f, 0x39, 0xfe, 0x39)],
  [fourByteIndex(0xe3, 0x32, 0x9a, 0x36), fourByteIndex(0xfe, 0x39, 0xfe, 0x39)],
];

function fourByteIndex(b0, b1, b2, b3) {
  return (((b0 - 0x81) * 10 + (b1 - 0x30)) * 126 + (b2 - 0x81)) * 10 + (b3 - 0x30);
}

// The two-byte form with pointer p (0 to 23939) as [lead, trail].
function twoByteForm(p) {
  const trail = p % 190;
  return [0x81 + Math.floor(p / 190), trail + (trail < 0x3f ? 0x40 : 0x41)];
}

// The hash the generator computed over the programs' table.
export function tableHash(table) {
  let hash = 0x811c9dc5;
  for (const codePoint of table) hash = Math.imul(hash ^ codePoint, 0x01000193) >>> 0;
  return hash;
}

// The programs' two-byte table (code point by pointer) as this browser's
// decoder gives it, corrected; null when it still differs.
function twoByteTable() {
  const forms = new Uint8Array(2 * TWO_BYTE_FORMS);
  for (let p = 0; p < TWO_BYTE_FORMS; p++) forms.set(twoByteForm(p), 2 * p);
  let decoded;
  try {
    decoded = new TextDecoder('gb18030').decode(forms);
  } catch {
    return null;
  }
  const table = Uint32Array.from(decoded, (c) => c.codePointAt(0));
  if (table.length !== TWO_BYTE_FORMS) return null;
  for (let n = 0; n < twoByteOverrides.length; n += 2) {
    table[twoByteOverrides[n]] = twoByteOverrides[n + 1];
  }
  return tableHash(table) === twoByteChecksum ? table : null;
}

function buildEncoder() {
  const table = twoByteTable();
  if (table === null) return null;
  const bmp = new Uint16Array(0x10000); // pointer + 1 by code point; 0: none
  const beyondBmp = new Map();
  table.forEach((codePoint, p) => {
    if (codePoint < 0x10000) bmp[codePoint] = p + 1;
    else beyondBmp.set(codePoint, p);
  });
  const starts = [];
  const indexes = [];
  let start = 0;
  let index = 0;
  for (let n = 0; n < fourByteRanges.length; n += 2) {
    start += fourByteRanges[n];
    const step = fourByteRanges[n + 1];
    if (step !== null) index += step;
    starts.push(start);
    indexes.push(step === null ? -1 : index);
  }
  return { bmp, beyondBmp, starts, indexes };
}

// The four-byte index of a BMP code point without a two-byte form, or -1.
function rangeIndex(encoder, codePoint) {
  const { starts, indexes } = encoder;
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (starts[middle] <= codePoint) low = middle;
    else high = middle - 1;
  }
  return indexes[low] === -1 ? -1 : indexes[low] + codePoint - starts[low];
}

function pushFourByte(out, length, index) {
  out[length + 3] = 0x30 + (index % 10);
  index = Math.floor(index / 10);
  out[length + 2] = 0x81 + (index % 126);
  index = Math.floor(index / 126);
  out[length + 1] = 0x30 + (index % 10);
  out[length] = 0x81 + Math.floor(index / 10);
  return length + 4;
}

let encoderCache;

// An encoder from a string to its GB18030 bytes (Uint8Array), or null when
// this browser's decoder cannot give the programs' table. A U+0000 is
// dropped (no text holds a zero byte); a lone surrogate and a character the
// programs cannot encode become U+FFFD.
export function gb18030Encoder() {
  if (encoderCache === undefined) encoderCache = buildEncoder();
  const encoder = encoderCache;
  if (encoder === null) return null;
  return (text) => {
    const out = new Uint8Array(4 * text.length);
    let length = 0;
    for (const character of text) {
      const codePoint = character.codePointAt(0);
      if (codePoint === 0) continue;
      if (codePoint < 0x80) {
        out[length++] = codePoint;
        continue;
      }
      const isSurrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
      const pointer =
        codePoint < 0x10000 ? encoder.bmp[codePoint] - 1 : (encoder.beyondBmp.get(codePoint) ?? -1);
      if (!isSurrogate && pointer >= 0) {
        out.set(twoByteForm(pointer), length);
        length += 2;
        continue;
      }
      const index = isSurrogate
        ? -1
        : codePoint < 0x10000
          ? rangeIndex(encoder, codePoint)
          : FIRST_SUPPLEMENTARY_INDEX + codePoint - 0x10000;
      if (index === -1) {
        out.set(REPLACEMENT, length);
        length += 4;
      } else {
        length = pushFourByte(out, length, index);
      }
    }
    return out.slice(0, length);
  };
}

// The characters of the GB18030 bytes, as the browser decodes them (each
// invalid sequence as U+FFFD).
export function decodeGb18030(bytes) {
  return new TextDecoder('gb18030').decode(bytes);
}

// The length of the valid multi-byte character at `pos` (2 or 4), or 0.
function validMultiByteLength(bytes, pos) {
  const left = bytes.length - pos;
  const [b0, b1, b2, b3] = bytes.subarray(pos, pos + 4);
  if (left < 2 || b0 < 0x81 || b0 > 0xfe) return 0;
  if ((b1 >= 0x40 && b1 <= 0x7e) || (b1 >= 0x80 && b1 <= 0xfe)) return 2;
  if (left < 4 || b1 < 0x30 || b1 > 0x39 || b2 < 0x81 || b2 > 0xfe || b3 < 0x30 || b3 > 0x39) {
    return 0;
  }
  const index = fourByteIndex(b0, b1, b2, b3);
  return UNMAPPED_FOUR_BYTE.some(([first, last]) => index >= first && index <= last) ? 0 : 4;
}

// True when the bytes are a sequence of characters the programs' converter
// reads: what a text restored with the right key always is.
export function isValidGb18030(bytes) {
  let pos = 0;
  while (pos < bytes.length) {
    if (bytes[pos] < 0x80) {
      pos++;
      continue;
    }
    const length = validMultiByteLength(bytes, pos);
    if (length === 0) return false;
    pos += length;
  }
  return true;
}

// The text with every LF as CR LF, the line breaks every stored text has.
export function toStoredLineBreaks(text) {
  return text.replace(/\n/g, '\r\n');
}

// The text with every CR LF as LF, the line breaks of a text box and a file.
export function toShownLineBreaks(text) {
  return text.replace(/\r\n/g, '\n');
}

// Sealing: RC4 over a text's bytes keyed by the key's bytes, written as
// upper-case hexadecimal, two digits per byte. Pure functions over
// Uint8Array; the same bytes and key always give the same sealed text.

const DIGITS = '0123456789ABCDEF';

// `data` XORed with the RC4 key stream of `key` (both Uint8Array); a new
// array of the same length. Only the first 256 key bytes take part; the empty
// key skips the key schedule, so the stream comes from the identity
// permutation (it begins 02 05 07 0D).
export function rc4Transform(data, key) {
  const out = new Uint8Array(data);
  if (out.length === 0) return out;
  const s = new Uint8Array(256);
  for (let k = 0; k < 256; k++) s[k] = k;
  if (key.length > 0) {
    let j = 0;
    for (let k = 0; k < 256; k++) {
      j = (j + s[k] + key[k % key.length]) & 255;
      const t = s[k];
      s[k] = s[j];
      s[j] = t;
    }
  }
  let i = 0;
  let j = 0;
  for (let n = 0; n < out.length; n++) {
    i = (i + 1) & 255;
    const si = s[i];
    j = (j + si) & 255;
    const sj = s[j];
    s[i] = sj;
    s[j] = si;
    out[n] ^= s[(si + sj) & 255];
  }
  return out;
}

// The bytes as upper-case hexadecimal, high nibble first.
export function hexEncode(bytes) {
  const parts = new Array(bytes.length);
  for (let n = 0; n < bytes.length; n++) parts[n] = DIGITS[bytes[n] >> 4] + DIGITS[bytes[n] & 15];
  return parts.join('');
}

function digitValue(code) {
  if (code >= 48 && code <= 57) return code - 48;
  if (code >= 65 && code <= 70) return code - 55;
  if (code >= 97 && code <= 102) return code - 87;
  return 0;
}

// The bytes written in `hex` (a string): n div 2 bytes for n characters,
// digits of either case; any other character counts as 0 and an odd last
// character is ignored, as the programs read them.
export function hexDecode(hex) {
  const out = new Uint8Array(hex.length >> 1);
  for (let k = 0; k < out.length; k++) {
    out[k] = (digitValue(hex.charCodeAt(2 * k)) << 4) | digitValue(hex.charCodeAt(2 * k + 1));
  }
  return out;
}

// True when `hex` is whole hexadecimal digit pairs: what sealing writes.
export function isSealedForm(hex) {
  return hex.length % 2 === 0 && /^[0-9A-Fa-f]*$/.test(hex);
}

// The sealed text of the bytes `text` under the key bytes `key`.
export function seal(text, key) {
  return hexEncode(rc4Transform(text, key));
}

// The bytes sealed in `sealed` under `key`, up to the first zero byte (no
// text holds one).
export function unseal(sealed, key) {
  const bytes = rc4Transform(hexDecode(sealed), key);
  const zero = bytes.indexOf(0);
  return zero === -1 ? bytes : bytes.subarray(0, zero);
}

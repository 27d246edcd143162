// The page's sealing codec and GB18030 encoder against the programs' own, at
// test time, both ways: what lumerin-cli seals the page unseals and the
// reverse, byte for byte.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageModule, runCli } from './helpers.mjs';

const { seal, unseal, hexDecode } = await pageModule('codec.js');
const { gb18030Encoder, decodeGb18030, isValidGb18030, toShownLineBreaks, toStoredLineBreaks } =
  await pageModule('gb18030.js');

const encode = gb18030Encoder();
const bytes = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));

function cliSeal(data, key, raw = true) {
  const run = runCli(['seal', ...(raw ? ['--raw'] : [])], { input: Buffer.from(data), key: Buffer.from(key) });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.toString().trimEnd();
}

function cliUnseal(sealed, key, raw = true) {
  const run = runCli(['unseal', ...(raw ? ['--raw'] : [])], { input: Buffer.from(sealed), key: Buffer.from(key) });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout;
}

// Random bytes 1-255 (no text holds a zero byte).
function randomBytes(length, seed) {
  const out = new Uint8Array(length);
  let state = seed;
  for (let n = 0; n < length; n++) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    out[n] = 1 + ((state >>> 16) % 255);
  }
  return out;
}

const KEYS = [
  ['empty key', new Uint8Array()],
  ['default key', bytes('739164')],
  ['one space', bytes(' ')],
  ['GB18030 key', encode('密匙 key 😀')],
  ['300-byte key', randomBytes(300, 7)],
];

const TEXTS = [
  ['ASCII', bytes('Hello, Lumerin!')],
  ['CR LF', bytes('line one\r\nline two\r\n\r\n')],
  ['four-byte and emoji', encode('𠀀 😀 \u0080 ﷺ 封存 é\r\n')],
  ['random bytes', randomBytes(4000, 42)],
];

test('sealing agrees with the programs for every key and text, both ways', () => {
  for (const [keyName, key] of KEYS) {
    for (const [textName, text] of TEXTS) {
      const name = `${textName} / ${keyName}`;
      const sealedByCli = cliSeal(text, key);
      assert.equal(seal(text, key), sealedByCli, name);
      assert.deepEqual(unseal(sealedByCli, key), text, name);
      assert.deepEqual(new Uint8Array(cliUnseal(seal(text, key), key)), text, name);
    }
  }
});

test('the encoder gives the bytes the programs convert a UTF-8 text to', () => {
  const key = 'k';
  // (U+E5E5 and U+20087 are left out: decoders show their forms A3A0 and FE51
  // as U+3000 and U+E816.)
  const texts = ['中文 and English\n', '𠀀𪜀 😀🎉 \u0080\u00ff €', 'ĳ ḿ ︐ 〇\n\nend', '\uffff\u{10ffff}'];
  for (const text of texts) {
    const stored = encode(toStoredLineBreaks(text));
    assert.equal(seal(stored, bytes(key)), cliSeal(text, key, false), text);
    assert.equal(cliUnseal(seal(stored, bytes(key)), key, false).toString('utf8'), text, text);
    assert.equal(toShownLineBreaks(decodeGb18030(stored)), text, text);
  }
});

test('the encoder writes every Unicode character as the system converter does', () => {
  // One run over all of Unicode, checked by the CLI's converter: the sealed
  // text of everything with one key must agree. The CLI refuses the few
  // private-use characters the converter has no form for (it would have to
  // replace them); the page writes each as U+FFFD, as the window does.
  const replacement = encode('\ufffd').join();
  let all = '';
  let unencodable = 0;
  for (let codePoint = 1; codePoint < 0x110000; codePoint++) {
    if (codePoint >= 0xd800 && codePoint <= 0xdfff) continue;
    if (codePoint === 0x0a || codePoint === 0x0d) continue;
    const character = String.fromCodePoint(codePoint);
    if (codePoint !== 0xfffd && encode(character).join() === replacement) {
      unencodable++;
      continue;
    }
    all += character;
  }
  assert.equal(unencodable, 24);
  const encoded = encode(all);
  assert.ok(isValidGb18030(encoded));
  const sealedByCli = cliSeal(all, '', false);
  assert.equal(sealedByCli.length, 2 * encoded.length);
  assert.equal(seal(encoded, new Uint8Array()), sealedByCli);
});

test('unsealing ends at the first zero byte and reads digits of either case', () => {
  const text = bytes('ab\u0000cd');
  const key = bytes('key');
  assert.deepEqual(unseal(seal(text, key), key), bytes('ab'));
  assert.deepEqual(unseal(seal(bytes('Mixed'), key).toLowerCase(), key), bytes('Mixed'));
  assert.deepEqual(hexDecode('616'), bytes('a'));
  assert.equal(seal(bytes('abc'), new Uint8Array()), '636764');
});

test('validity of GB18030 bytes agrees with the programs', () => {
  const cases = [
    ['ASCII', bytes('abc'), true],
    ['two-byte', encode('中'), true],
    ['four-byte', encode('😀'), true],
    ['lone lead byte at the end', bytes('a\x81'), false],
    ['0x80 alone', bytes('\x80a'), false],
    ['cut four-byte form', bytes('\x81\x30\x81'), false],
    ['four-byte form past U+10FFFF', bytes('\xe3\x32\x9a\x36'), false],
    ['unmapped four-byte form', bytes('\x84\x31\x82\x36'), false],
  ];
  for (const [name, data, valid] of cases) {
    assert.equal(isValidGb18030(data), valid, name);
    // The CLI warns on unsealing what is not valid text.
    const warned = runCli(['unseal'], { input: Buffer.from(seal(data, bytes('k'))), key: Buffer.from('k') });
    assert.equal(!warned.stderr.includes('warning'), valid, name);
  }
});

// The page's strong format over WebCrypto against the C++ codec
// (codec/strong, through strong_record_tool) at test time, both ways: what
// the C++ seals the page opens and the reverse, byte for byte; wrong keys and
// altered, missing, repeated or swapped parts give their reasons on both
// sides and never a text. Then through a real lumerin-linkd.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { webcrypto } from 'node:crypto';
import { after, before, test } from 'node:test';

import { pageModule, sampleText, startLinkd } from './helpers.mjs';

const { openStrong, sealStrong, makeRandomKey, toBase64Url, fromBase64Url, STRONG_PART_MARKER, STRONG_MAX_TEXT_BYTES } =
  await pageModule('strong.js');
const { gb18030Encoder, toStoredLineBreaks } = await pageModule('gb18030.js');
const { LinkClient } = await pageModule('link_client.js');
const { restoreText, shortenStrong } = await pageModule('transfer.js');

const tool = process.env.LUMERIN_STRONG_TOOL;
if (!tool) throw new Error('LUMERIN_STRONG_TOOL must be set (ctest sets it)');

const encode = gb18030Encoder();
const ascii = (text) => new TextEncoder().encode(text);
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const ITERATIONS = 1000;
// A typed key with GB18030 characters, and a random one as a keyless text gets.
const KEYS = [encode('密匙 k😀'), ascii(makeRandomKey())];
// 1293 bytes is the longest whole-text record; 201134 the longest text.
const SIZES = [1, 1293, 1294, 2700, 60000, STRONG_MAX_TEXT_BYTES];

// The bytes of a text of `size` with four-byte characters, emoji and CR LF.
const textOf = (size) => encode(toStoredLineBreaks(sampleText(size, (t) => encode(t))));

// Runs strong_record_tool: `command` with `fields`, and "link CODE RECORD"
// lines; its answer lines as [name, value].
function runTool(command, fields, links = []) {
  const lines = [command, ...Object.entries(fields).map(([n, v]) => `${n} ${v}`),
    ...links.map(([code, record]) => `link ${code} ${record}`)];
  const run = spawnSync(tool, { input: lines.join('\n') + '\n', maxBuffer: 1 << 26 });
  assert.equal(run.status, 0, run.stderr.toString());
  return run.stdout.toString().split('\n').filter(Boolean).map((l) => [l.slice(0, l.indexOf(' ')), l.slice(l.indexOf(' ') + 1)]);
}

// The C++ sealing of `text`: {start: the text's record, links: Map code -> record}.
function cppSeal(text, key) {
  const lines = runTool('seal', { iterations: ITERATIONS, key: hex(key), text: hex(text) });
  const links = new Map(lines.filter(([name]) => name !== 'start'));
  return { start: links.get(new Map(lines).get('start')), links };
}

// The C++ opening: ['text', HEX] or ['error', MESSAGE].
function cppOpen(start, key, links) {
  return runTool('open', { key: hex(key), start }, [...links])[0];
}

// The page's sealing with the codes p1, p2, ... and "index", as the tool names them.
async function pageSeal(text, key) {
  const { records, indexFor } = await sealStrong(text, key, ITERATIONS);
  const links = new Map(records.map((record, i) => [`p${i + 1}`, record]));
  if (!indexFor) return { start: records[0], links };
  const start = await indexFor([...links.keys()]);
  return { start, links: new Map([...links, ['index', start]]) };
}

// Part records from `links`, a missing code failing as the page's lookups do.
const fetchFrom = (links) => async (codes) =>
  codes.every((c) => links.has(c)) ? { values: codes.map((c) => links.get(c)) } : { failure: 'partMissing', detail: '' };

test('what the C++ seals the page opens, and what the page seals the C++ opens', async () => {
  for (const size of SIZES) {
    for (const key of KEYS) {
      const text = textOf(size);
      const theirs = cppSeal(text, key);
      const opened = await openStrong(theirs.start, key, fetchFrom(theirs.links));
      assert.equal(opened.failure, '', `${size} bytes: ${opened.detail}`);
      assert.deepEqual(opened.text, text, `${size} bytes`);

      const ours = await pageSeal(text, key);
      assert.deepEqual(cppOpen(ours.start, key, ours.links), ['text', hex(text).toUpperCase()], `${size} bytes`);
    }
  }
});

// `record` with its bytes changed by `change(bytes)` and its check made anew,
// as a forger would: the check alone cannot tell this from an intact record.
async function reframed(record, change) {
  const marker = record.slice(0, STRONG_PART_MARKER.length);
  const bytes = fromBase64Url(record.slice(marker.length));
  const body = bytes.slice(0, -8);
  change(body);
  const check = new Uint8Array(await webcrypto.subtle.digest('SHA-256', body)).subarray(0, 8);
  return marker + toBase64Url(Uint8Array.of(...body, ...check));
}

// A character changed in the middle of a record: its check fails.
const flipped = (record) => {
  const at = Math.floor(record.length / 2);
  return record.slice(0, at) + (record[at] === 'A' ? 'B' : 'A') + record.slice(at + 1);
};

test('wrong keys and damage give their reasons on both sides, never a text', async () => {
  const key = KEYS[0];
  const long = textOf(5000); // four parts
  const short = textOf(200);
  for (const [sealer, seal] of [['C++', cppSeal], ['page', pageSeal]]) {
    const text = seal(long, key);
    const { start, links } = await text;
    const whole = await seal(short, key);
    const parts = [...links.keys()].filter((c) => c !== 'index');
    const withPart = (code, record) => new Map([...links, [code, record]]);
    const cases = [
      // [name, start, key, links, page failure, C++ message start]
      ['wrong key, index', start, encode('密匙 j'), links, 'wrongKey', 'wrong key'],
      ['wrong key, whole text', whole.start, encode('密匙 j'), whole.links, 'wrongKey', 'wrong key'],
      ['empty key', start, new Uint8Array(), links, 'needsKey', 'wrong key'],
      ['index cut short', start.slice(0, -40), key, links, 'damaged', 'damaged record'],
      ['whole text altered', flipped(whole.start), key, whole.links, 'damaged', 'damaged record'],
      ['part altered', start, key, withPart(parts[1], flipped(links.get(parts[1]))), 'damaged', 'damaged record'],
      ['part altered, check forged', start, key,
        withPart(parts[1], await reframed(links.get(parts[1]), (b) => (b[100] ^= 1))), 'damaged', 'damaged record'],
      ['parts swapped', start, key,
        new Map([...withPart(parts[0], links.get(parts[1])), [parts[1], links.get(parts[0])]]), 'damaged', 'damaged record'],
      ['part repeated', start, key, withPart(parts[2], links.get(parts[1])), 'damaged', 'damaged record'],
      ['part of another text', start, key,
        withPart(parts[0], (await seal(long, key)).links.get(parts[0])), 'damaged', 'damaged record'],
      ['last part cut', start, key, withPart(parts.at(-1), links.get(parts.at(-1)).slice(0, 40)), 'damaged', 'damaged record'],
      ['a part, not the text', links.get(parts[0]), key, links, 'notAText', 'not a text'],
      ['iterations out of range', await reframed(whole.start, (b) => b.set([0, 0, 0, 0], 1)), key, whole.links,
        'damaged', 'damaged record'],
    ];
    for (const [name, caseStart, caseKey, caseLinks, failure, message] of cases) {
      const page = await openStrong(caseStart, caseKey, fetchFrom(caseLinks));
      assert.deepEqual([page.failure, page.text], [failure, null], `${sealer}: ${name}`);
      const cpp = cppOpen(caseStart, caseKey, caseLinks);
      assert.equal(cpp[0], 'error', `${sealer}: ${name}`);
      assert.ok(cpp[1].startsWith(message), `${sealer}: ${name}: ${cpp[1]}`);
    }
  }
});

let service;
let client;
before(async () => {
  service = await startLinkd();
  client = new LinkClient({ origin: `http://${service.host}`, host: service.host });
});
after(() => service.stop());

test('through a real service: the page shortens in the strong format, restores, and the C++ opens it', async () => {
  for (const size of [10, 60000, STRONG_MAX_TEXT_BYTES]) {
    const key = ascii(makeRandomKey());
    const text = textOf(size);
    const shortened = await shortenStrong(client, text, key, undefined, ITERATIONS);
    assert.equal(shortened.failure, '', `${size} bytes`);
    const restored = await restoreText(client, shortened.text, key);
    assert.deepEqual([restored.failure, restored.text], ['', text], `${size} bytes`);

    // The stored records, as the service keeps them, open in the C++ codec.
    const start = (await client.lookup(shortened.text)).value;
    const links = new Map();
    const list = await openStrong(start, key, async (codes) => {
      for (const code of codes) links.set(code, (await client.lookup(code)).value);
      return { values: codes.map((c) => links.get(c)) };
    });
    assert.deepEqual(list.text, text);
    assert.deepEqual(cppOpen(start, key, links), ['text', hex(text).toUpperCase()], `${size} bytes`);
  }
});

test('through a real service: a missing part, a wrong key and a part code have their reasons', async () => {
  const key = KEYS[0];
  const { records, indexFor } = await sealStrong(textOf(5000), key, ITERATIONS);
  const codes = [];
  for (const record of records) codes.push((await client.create(record)).value);
  const indexCode = async (list) => (await client.create(await indexFor(list))).value;
  const cases = [
    ['whole', await indexCode(codes), key, ''],
    ['missing part', await indexCode([codes[0], 'Qq7Ww6Ee', ...codes.slice(2)]), key, 'partMissing'],
    ['wrong key', await indexCode(codes), encode('密匙 j'), 'wrongKey'],
    ['a part code', codes[1], key, 'notAText'],
  ];
  for (const [name, code, caseKey, failure] of cases) {
    const result = await restoreText(client, code, caseKey);
    assert.equal(result.failure, failure, name);
    if (failure) assert.equal(new TextDecoder().decode(result.text), '0', name);
  }
});

test('a text over the longest or with a zero byte is refused without a request', async () => {
  const refuse = { create: () => assert.fail('no request may be made') };
  const cases = [
    [new Uint8Array(STRONG_MAX_TEXT_BYTES + 1).fill(0x61), 'tooLong'],
    [Uint8Array.of(0x61, 0, 0x62), 'zeroByte'],
  ];
  for (const [text, failure] of cases) {
    assert.equal((await shortenStrong(refuse, text, ascii('k'))).failure, failure);
  }
});

test('a random key is 128 bits in 22 base64url characters, fresh each time', () => {
  const keys = new Set(Array.from({ length: 50 }, makeRandomKey));
  assert.equal(keys.size, 50);
  for (const key of keys) {
    assert.match(key, /^[A-Za-z0-9_-]{22}$/);
    assert.equal(fromBase64Url(key).length, 16);
  }
});

test('base64url: every byte string has one accepted form', () => {
  for (const [bytes, text] of [[[], ''], [[0xfb], '-w'], [[0xfb, 0xff], '-_8'], [[1, 2, 3], 'AQID']]) {
    assert.equal(toBase64Url(Uint8Array.from(bytes)), text);
    assert.deepEqual(fromBase64Url(text), Uint8Array.from(bytes));
  }
  for (const text of ['-x', '-_9', 'AQID=', 'AQ+D', 'A', 'AQI/']) assert.equal(fromBase64Url(text), null, text);
});

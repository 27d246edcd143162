// The page's shortening and restoring against a real lumerin-linkd and the
// real CLI: codes made by one restore byte-exactly in the other, and every
// reason the page gives for a failure.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { pageModule, runCli, sampleText, startLinkd } from './helpers.mjs';

const { seal } = await pageModule('codec.js');
const { gb18030Encoder, toStoredLineBreaks } = await pageModule('gb18030.js');
const { LinkClient } = await pageModule('link_client.js');
const { restoreText, shortenText, INDEX_MARKER, SINGLE_PART_MARKER } = await pageModule('transfer.js');

const encode = gb18030Encoder();
const ascii = (text) => new TextEncoder().encode(text);
const KEY = '密匙 k';

let service;
// Every HTTP status the page's client saw.
const statuses = [];
let client;

before(async () => {
  service = await startLinkd();
  const observingFetch = async (url, init) => {
    const answer = await fetch(url, init);
    statuses.push(answer.status);
    return answer;
  };
  client = new LinkClient({ origin: `http://${service.host}`, host: service.host, fetchFn: observingFetch });
});
after(() => service.stop());

function cliShorten(text, key) {
  const run = runCli(['shorten'], { input: Buffer.from(text), key: key === null ? null : Buffer.from(key), service: service.host });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.toString().trim();
}

function cliRestore(code, key) {
  const run = runCli(['restore', code], { key: key === null ? null : Buffer.from(key), service: service.host });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.toString('utf8');
}

const SIZES = [10, 899, 900, 1801, 60000, 134999];

test('the page restores what the CLI shortened, byte for byte', async () => {
  for (const size of SIZES) {
    for (const key of [KEY, null]) {
      const text = sampleText(size, encode);
      const code = cliShorten(text, key);
      const result = await restoreText(client, code, encode(key ?? ''));
      assert.equal(result.failure, '', `${size} bytes`);
      assert.equal(result.notValidText, false);
      assert.deepEqual(result.text, encode(toStoredLineBreaks(text)), `${size} bytes, key ${key}`);
    }
  }
  // 151 lookups for the longest text, six at a time, and not one refused.
  assert.ok(!statuses.includes(429), 'no request was refused as too many');
});

test('the CLI restores what the page shortened, byte for byte', async () => {
  for (const size of SIZES) {
    for (const key of [KEY, null]) {
      const text = sampleText(size, encode);
      let lastProgress = null;
      const result = await shortenText(client, encode(toStoredLineBreaks(text)), encode(key ?? ''), (done, total) => {
        lastProgress = [done, total];
      });
      assert.equal(result.failure, '', `${size} bytes`);
      assert.match(result.text, /^[0-9A-Za-z_]{5,32}$/);
      assert.equal(lastProgress[0], lastProgress[1]);
      assert.equal(cliRestore(result.text, key), text, `${size} bytes, key ${key}`);
    }
  }
});

test('an empty key on the single-part path seals with the default key', async () => {
  const text = ascii('short and keyless');
  const result = await shortenText(client, text, new Uint8Array());
  assert.deepEqual((await restoreText(client, result.text, ascii('739164'))).text, text);
  assert.deepEqual((await restoreText(client, result.text, new Uint8Array())).text, text);
});

test('a text of 135000 bytes is refused without a request', async () => {
  const before = statuses.length;
  const result = await shortenText(client, encode('a'.repeat(135000)), ascii('k'));
  assert.deepEqual([result.text, result.failure, result.detail], ['0', 'tooLong', '1']);
  assert.equal(statuses.length, before);
});

// Stores `longUrl` as it stands and gives its code.
async function stored(longUrl) {
  const answer = await client.create(longUrl);
  assert.equal(answer.failure, '', longUrl);
  return answer.value;
}

test('each failure and warning has its reason, and no cut text', async () => {
  const key = ascii('k');
  const longText = encode(sampleText(5000, encode));
  const longCode = (await shortenText(client, longText, key)).text;
  // Long enough that a wrong key cannot give valid text by chance.
  const partText = 'a part '.repeat(30);
  const sealedPart = seal(ascii(partText), key);
  const listOf = (codes) => INDEX_MARKER + seal(ascii(codes.join('-')), key);
  const partCode = await stored(SINGLE_PART_MARKER + sealedPart);
  const cases = [
    ['unknown code', 'Zz9Yy8Xx', key, '0', 'noRecord', false],
    ['code too short', 'abcd', key, '0', 'noRecord', false],
    ['not our record', await stored('http://example.com/page'), key, '0', 'notOurRecord', false],
    ['missing part', await stored(listOf([partCode, 'Qq7Ww6Ee'])), key, '0', 'partMissing', false],
    ['part that is not a part record', await stored(listOf([partCode, await stored('http://example.com/x')])), key, '0', 'partMissing', false],
    ['index record under a wrong key', longCode, ascii('wrong'), '0', 'partMissing', true],
    ['damaged part: not hexadecimal', await stored(`${SINGLE_PART_MARKER}4G4F`), key, null, '', true],
    ['damaged part: odd length', await stored(`${SINGLE_PART_MARKER}${sealedPart}A`), key, partText, '', true],
    ['part record under a wrong key', partCode, ascii('wrong'), null, '', true],
    ['whole text', longCode, key, null, '', false],
  ];
  for (const [name, code, caseKey, text, failure, notValidText] of cases) {
    const result = await restoreText(client, code, caseKey);
    assert.equal(result.failure, failure, name);
    assert.equal(result.notValidText, notValidText, name);
    if (text !== null) assert.equal(new TextDecoder().decode(result.text), text, name);
  }
});

test('a busy service is asked again after the wait it names', async () => {
  const busy = await startLinkd(['--request-rate', '1', '--request-burst', '1']);
  try {
    const seen = [];
    const busyClient = new LinkClient({
      origin: `http://${busy.host}`,
      host: busy.host,
      fetchFn: async (url, init) => {
        const answer = await fetch(url, init);
        seen.push([answer.status, answer.headers.get('Retry-After')]);
        return answer;
      },
    });
    const code = (await busyClient.create(SINGLE_PART_MARKER + seal(ascii('busy'), ascii('k')))).value;
    const result = await restoreText(busyClient, code, ascii('k'));
    assert.deepEqual(result.text, ascii('busy'));
    assert.deepEqual(seen[1], [429, '1']);
    assert.equal(seen.at(-1)[0], 200);
  } finally {
    await busy.stop();
  }
});

test('a service that stops in the middle of a restore gives "0" and its reason', async () => {
  const stopping = await startLinkd();
  let lookups = 0;
  const stoppingClient = new LinkClient({
    origin: `http://${stopping.host}`,
    host: stopping.host,
    fetchFn: async (url, init) => {
      const answer = await fetch(url, init);
      // Once the index record has been read, the service goes away.
      if (url.endsWith('/query.php') && ++lookups === 1) await stopping.stop();
      return answer;
    },
  });
  const text = encode(sampleText(20000, encode));
  const code = (await shortenText(stoppingClient, text, ascii('k'))).text;
  const result = await restoreText(stoppingClient, code, ascii('k'));
  assert.deepEqual([new TextDecoder().decode(result.text), result.failure], ['0', 'unreachable']);
});

test('an unreachable service is reported as such', async () => {
  const gone = await startLinkd();
  await gone.stop();
  const goneClient = new LinkClient({ origin: `http://${gone.host}`, host: gone.host });
  const result = await restoreText(goneClient, 'Ab3dE', ascii('k'));
  assert.equal(result.failure, 'unreachable');
});

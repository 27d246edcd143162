// Shortening and restoring, record for record as the programs do them.
//
// A text's GB18030 bytes are sealed with the key; below PART_SIZE sealed
// characters they are one part record (SINGLE_PART_MARKER + sealed, an empty
// key replaced by DEFAULT_KEY), else PART_SIZE-character part records and,
// stored last, an index record (INDEX_MARKER + the sealed code list, codes
// joined by "-", the key as given even when empty). Parts are sent and looked
// up up to PARALLEL at a time, the code list in slice order. A record of the
// strong format (strong.js) is told by its marker and restored in that format;
// shortenStrong writes it.
//
// All return {text, failure, detail, notValidText}: text is what the
// programs give ("0" for a refusal or a failure, the code, the restored
// bytes); failure names why there is no usable result ('' when there is);
// notValidText warns that restored bytes are not the text that was sealed
// (wrong key or damaged record).

import { isSealedForm, seal, unseal } from './codec.js';
import { isValidGb18030 } from './gb18030.js';
import { isStrongRecord, openStrong, sealStrong, STRONG_MAX_TEXT_BYTES } from './strong.js';

export const PART_SIZE = 1800;
export const MAX_PARTS = 150;
export const MAX_TEXT_BYTES = 134999;
export const PARALLEL = 6;
export const SINGLE_PART_MARKER = 'http://txt1?';
export const INDEX_MARKER = 'http://idx1?';
export const DEFAULT_KEY = Uint8Array.of(0x37, 0x33, 0x39, 0x31, 0x36, 0x34); // "739164"
export const FAILURE = '0';

const MIN_CODE_LENGTH = 5;
const LONGEST_PART_RECORD = SINGLE_PART_MARKER.length + PART_SIZE;
const LONGEST_INDEX_RECORD = INDEX_MARKER.length + PART_SIZE - 2;
const ascii = new TextEncoder();

function outcome(text, failure = '', detail = '', notValidText = false) {
  return { text, failure, detail, notValidText };
}

// Runs request(0) to request(count - 1), at most `parallel` at a time, in
// index order; after the first failure none is started. Resolves to
// {values} or {failure: the answer of the lowest-numbered failed request}.
export async function runRequests(count, parallel, request, onDone = () => {}) {
  const values = new Array(count);
  let next = 0;
  let failedIndex = -1;
  let failure = null;
  async function worker() {
    while (next < count && failedIndex === -1) {
      const index = next++;
      const answer = await request(index);
      if (answer.failure) {
        if (failedIndex === -1 || index < failedIndex) {
          failedIndex = index;
          failure = answer;
        }
      } else {
        values[index] = answer.value;
        onDone();
      }
    }
  }
  await Promise.all(Array.from({ length: Math.min(parallel, count) }, worker));
  return failedIndex === -1 ? { values } : { failure };
}

// ---------------------------------------------------------------- shorten

// The part records of `sealed`: PART_SIZE-character slices from its start.
export function partRecords(sealed) {
  const records = [];
  for (let start = 0; start < sealed.length; start += PART_SIZE) {
    records.push(SINGLE_PART_MARKER + sealed.slice(start, start + PART_SIZE));
  }
  return records;
}

// The code under which `client` keeps `textBytes` sealed with `key` (both
// Uint8Array). onProgress(done, total) follows the requests.
export async function shortenText(client, textBytes, key, onProgress = () => {}) {
  const sealed = seal(textBytes, key);
  if (Math.fround(Math.fround(sealed.length) / 200) - 1350 >= -1e-7) {
    return outcome(FAILURE, 'tooLong', String(textBytes.length - MAX_TEXT_BYTES));
  }
  let done = 0;
  if (sealed.length < PART_SIZE) {
    onProgress(0, 1);
    const partKey = key.length === 0 ? DEFAULT_KEY : key;
    const answer = await client.create(SINGLE_PART_MARKER + seal(textBytes, partKey));
    if (answer.failure) return outcome(FAILURE, answer.failure, answer.detail);
    onProgress(1, 1);
    return outcome(answer.value);
  }
  const parts = partRecords(sealed);
  const total = parts.length + 1;
  onProgress(0, total);
  const run = await runRequests(parts.length, PARALLEL, (n) => client.create(parts[n]), () =>
    onProgress(++done, total),
  );
  if (run.failure) {
    const failure = run.failure.failure === 'serviceError' ? 'partNotStored' : run.failure.failure;
    return outcome(FAILURE, failure, run.failure.detail);
  }
  const sealedList = seal(ascii.encode(run.values.join('-')), key);
  if (sealedList.length >= PART_SIZE) return outcome(FAILURE, 'codeListTooLong');
  const index = await client.create(INDEX_MARKER + sealedList);
  if (index.failure) return outcome('', index.failure, index.detail);
  onProgress(total, total);
  return outcome(index.value);
}

// The code under which `client` keeps `textBytes` in the strong format,
// sealed with the non-empty `key` (Uint8Array); stored as shortenText stores.
export async function shortenStrong(client, textBytes, key, onProgress = () => {}, iterations = undefined) {
  if (textBytes.length > STRONG_MAX_TEXT_BYTES) {
    return { ...outcome(FAILURE, 'tooLong', String(textBytes.length - STRONG_MAX_TEXT_BYTES)), limit: STRONG_MAX_TEXT_BYTES };
  }
  if (textBytes.includes(0)) return outcome(FAILURE, 'zeroByte');
  const { records, indexFor } = await sealStrong(textBytes, key, iterations);
  const total = records.length + (indexFor ? 1 : 0);
  let done = 0;
  onProgress(0, total);
  const run = await runRequests(records.length, PARALLEL, (n) => client.create(records[n]), () =>
    onProgress(++done, total),
  );
  if (run.failure) {
    const failure = run.failure.failure === 'serviceError' && indexFor ? 'partNotStored' : run.failure.failure;
    return outcome(FAILURE, failure, run.failure.detail);
  }
  if (!indexFor) return outcome(run.values[0]);
  const index = await indexFor(run.values);
  if (index === null) return outcome(FAILURE, 'codeListTooLong');
  const answer = await client.create(index);
  if (answer.failure) return outcome(FAILURE, answer.failure, answer.detail);
  onProgress(total, total);
  return outcome(answer.value);
}

// ---------------------------------------------------------------- restore

// The text of a strong record: its parts looked up PARALLEL at a time, the
// text given only when every part authenticates.
async function restoreStrongRecord(client, longUrl, key, onProgress) {
  const result = await openStrong(longUrl, key, async (codes) => {
    const total = codes.length + 1;
    let done = 1;
    onProgress(done, total);
    const run = await runRequests(codes.length, PARALLEL, (n) => client.lookup(codes[n]), () =>
      onProgress(++done, total),
    );
    if (!run.failure) return run;
    const failure = run.failure.failure === 'noRecord' ? 'partMissing' : run.failure.failure;
    return { failure, detail: run.failure.detail };
  });
  return result.failure ? outcome(ascii.encode(FAILURE), result.failure, result.detail) : outcome(result.text);
}

// The unsealing of `sealed`, warned when it cannot be the text that was
// sealed: not whole hexadecimal pairs, cut at a zero byte, or not GB18030.
function unsealed(sealed, key) {
  const bytes = unseal(sealed, key);
  const notValidText =
    !isSealedForm(sealed) || bytes.length * 2 !== sealed.length || !isValidGb18030(bytes);
  return outcome(bytes, '', '', notValidText);
}

// The pieces of the code list between "-", as the programs split it: an empty
// list has none, and an empty piece after the last "-" is dropped.
export function splitCodeList(list) {
  if (list === '') return [];
  const pieces = list.split('-');
  if (pieces[pieces.length - 1] === '') pieces.pop();
  return pieces;
}

// True when every piece could be a code; what a wrong key makes of a code
// list holds bytes no service puts into a code.
function holdsOnlyCodes(pieces) {
  return pieces.every((piece) => piece.length >= MIN_CODE_LENGTH && /^[\x21-\x7e]*$/.test(piece) && !/[/:]/.test(piece));
}

function restorePartRecord(longUrl, key) {
  const result = unsealed(longUrl.replaceAll(SINGLE_PART_MARKER, ''), key.length === 0 ? DEFAULT_KEY : key);
  if (result.text.length === 0) result.text = ascii.encode(FAILURE);
  return result;
}

async function restoreIndexRecord(client, longUrl, key, onProgress) {
  const listBytes = unseal(longUrl.replaceAll(INDEX_MARKER, ''), key);
  if (listBytes.filter((b) => b === 0x2d).length >= MAX_PARTS) {
    return outcome(ascii.encode(FAILURE), 'notOurRecord', 'too many parts');
  }
  const pieces = splitCodeList(String.fromCharCode(...listBytes));
  if (pieces.length === 0 || !holdsOnlyCodes(pieces)) {
    return outcome(ascii.encode(FAILURE), 'partMissing', 'the code list is unreadable', true);
  }
  const total = pieces.length + 1;
  let done = 1;
  onProgress(done, total);
  const run = await runRequests(
    pieces.length,
    PARALLEL,
    async (n) => {
      const answer = await client.lookup(pieces[n]);
      if (answer.failure) return answer;
      // A missing or foreign part would garble the text from there on; no
      // stored slice is longer than PART_SIZE.
      const slice = answer.value.replaceAll(SINGLE_PART_MARKER, '');
      if (!answer.value.includes(SINGLE_PART_MARKER) || slice.length > PART_SIZE) {
        return { failure: 'partMissing', detail: 'a part is not a part record' };
      }
      return { value: slice, failure: '' };
    },
    () => onProgress(++done, total),
  );
  if (run.failure) {
    const failure = run.failure.failure === 'noRecord' ? 'partMissing' : run.failure.failure;
    return outcome(ascii.encode(FAILURE), failure, run.failure.detail);
  }
  return unsealed(run.values.join(''), key);
}

// The text bytes `client` keeps under `code`, unsealed with `key`
// (Uint8Array); code and key exactly as they stand. onProgress(done, total)
// follows the lookups.
export async function restoreText(client, code, key, onProgress = () => {}) {
  if (code.length < MIN_CODE_LENGTH) return outcome(ascii.encode(FAILURE), 'noRecord');
  onProgress(0, 1);
  const answer = await client.lookup(code);
  if (answer.failure) return outcome(ascii.encode(FAILURE), answer.failure, answer.detail);
  onProgress(1, 1);
  const longUrl = answer.value;
  if (isStrongRecord(longUrl)) return restoreStrongRecord(client, longUrl, key, onProgress);
  if (longUrl.length > LONGEST_PART_RECORD) return outcome(ascii.encode(FAILURE), 'notOurRecord');
  if (longUrl.includes(SINGLE_PART_MARKER)) return restorePartRecord(longUrl, key);
  if (longUrl.includes(INDEX_MARKER)) {
    if (longUrl.length > LONGEST_INDEX_RECORD) return outcome(ascii.encode(FAILURE), 'notOurRecord');
    return restoreIndexRecord(client, longUrl, key, onProgress);
  }
  return outcome(ascii.encode(FAILURE), 'notOurRecord');
}

// The client of the link service: store a long URL, look a code up.
//
// The requests are the programs' own, byte for byte: form bodies
// "url=LONG&alias=&access_type=web" to /create.php and
// "tinyurl=http://HOST/CODE&access_type=web" to /query.php, nothing
// percent-encoded (a record holds only a marker and hexadecimal digits). The
// answers are read by their fixed markers. A busy service (429) is asked
// again after a growing pause or the one its Retry-After names.

// Retries after a busy answer; the first pause, doubled each time; the
// longest pause taken.
export const BUSY_RETRIES = 5;
export const FIRST_BUSY_PAUSE_MS = 500;
export const LONGEST_BUSY_PAUSE_MS = 30000;
// The most one request may take.
export const REQUEST_DEADLINE_MS = 60000;

const MIN_CODE_LENGTH = 5;

// The answer body as a byte string (one character per byte), up to its first
// zero byte.
function byteString(buffer) {
  const bytes = new Uint8Array(buffer);
  const zero = bytes.indexOf(0);
  let text = '';
  const end = zero === -1 ? bytes.length : zero;
  for (let n = 0; n < end; n += 8192) {
    text += String.fromCharCode(...bytes.subarray(n, Math.min(end, n + 8192)));
  }
  return text;
}

// The text strictly between the first `left` and the next `right`; '' when
// either is missing.
export function textBetween(text, left, right) {
  const start = text.indexOf(left);
  if (start === -1) return '';
  const end = text.indexOf(right, start + left.length);
  return end === -1 ? '' : text.slice(start + left.length, end);
}

// True for what a service may hand out as a code: at least 5 bytes, none of
// them "/", ":", "-", a blank or a control byte.
export function isCode(value) {
  return value.length >= MIN_CODE_LENGTH && !/[/:\-\x00-\x20\x7f]/.test(value);
}

function failed(failure, detail = '', retryAfterMs = 0) {
  return { value: '', failure, detail, retryAfterMs };
}

// A pause of `ms`, cut short by `signal` (then false).
function pause(ms, signal) {
  return new Promise((resolve) => {
    if (signal?.aborted) return resolve(false);
    const timer = setTimeout(() => resolve(true), ms);
    signal?.addEventListener(
      'abort',
      () => {
        clearTimeout(timer);
        resolve(false);
      },
      { once: true },
    );
  });
}

// A client for the service at `origin` ('' for the page's own), whose short
// links read "http://" + host + "/CODE".
export class LinkClient {
  constructor({ origin = '', host, fetchFn = globalThis.fetch.bind(globalThis), signal } = {}) {
    this.origin = origin;
    this.prefix = `http://${host}/`;
    this.fetchFn = fetchFn;
    this.signal = signal;
  }

  // One POST; {status, text, retryAfterMs} or a failure.
  async post(path, body) {
    if (this.signal?.aborted) return failed('cancelled');
    const deadline = new AbortController();
    const timer = setTimeout(() => deadline.abort(), REQUEST_DEADLINE_MS);
    const onStop = () => deadline.abort();
    this.signal?.addEventListener('abort', onStop, { once: true });
    try {
      const answer = await this.fetchFn(this.origin + path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body,
        credentials: 'omit',
        cache: 'no-store',
        referrerPolicy: 'no-referrer',
        signal: deadline.signal,
      });
      const text = byteString(await answer.arrayBuffer());
      const retryAfter = Number.parseInt(answer.headers.get('Retry-After') ?? '', 10);
      return { status: answer.status, text, retryAfterMs: retryAfter > 0 ? retryAfter * 1000 : 0 };
    } catch {
      if (this.signal?.aborted) return failed('cancelled');
      return failed(deadline.signal.aborted ? 'timedOut' : 'unreachable');
    } finally {
      clearTimeout(timer);
      this.signal?.removeEventListener('abort', onStop);
    }
  }

  // The failure an answer without the expected value stands for.
  static failureOf(answer, missing) {
    if (answer.failure) return answer;
    const detail = textBetween(answer.text, '"err_msg":"', '"');
    if (answer.status === 429) return failed('busy', detail, answer.retryAfterMs);
    if (detail) return failed('serviceError', detail);
    return failed('serviceError', answer.status >= 400 ? `HTTP status ${answer.status}` : `its answer holds no ${missing}`);
  }

  // `request` asked again while the service is busy.
  async retryWhileBusy(request) {
    let answer = await request();
    let wait = FIRST_BUSY_PAUSE_MS;
    for (let retry = 0; retry < BUSY_RETRIES && answer.failure === 'busy'; retry++) {
      const asked = answer.retryAfterMs > 0 ? answer.retryAfterMs : wait;
      if (!(await pause(Math.min(asked, LONGEST_BUSY_PAUSE_MS), this.signal))) {
        return failed('cancelled');
      }
      wait *= 2;
      answer = await request();
    }
    return answer;
  }

  // Stores `longUrl`; {value: code} or a failure (notACode when the link
  // answered could never be restored).
  create(longUrl) {
    return this.retryWhileBusy(async () => {
      const answer = await this.post('/create.php', `url=${longUrl}&alias=&access_type=web`);
      let link = answer.failure ? '' : textBetween(answer.text, '{"tinyurl":"', '","').replaceAll('\\', '');
      if (link === '') return LinkClient.failureOf(answer, 'short link');
      while (link.includes(this.prefix)) link = link.replaceAll(this.prefix, '');
      const code = link.replace(/^https?:\/\/[^/]+\//, '');
      return isCode(code) ? { value: code, failure: '' } : failed('notACode', link);
    });
  }

  // The long URL behind `code`; {value} or a failure (noRecord for a 404).
  lookup(code) {
    return this.retryWhileBusy(async () => {
      const answer = await this.post('/query.php', `tinyurl=${this.prefix}${code}&access_type=web`);
      const longUrl = answer.failure ? '' : textBetween(answer.text, '"longurl":"', '"}');
      if (longUrl !== '') return { value: longUrl, failure: '' };
      const result = LinkClient.failureOf(answer, 'long URL');
      if (result.failure === 'serviceError' && answer.status === 404) result.failure = 'noRecord';
      return result;
    });
  }
}

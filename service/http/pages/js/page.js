// The pages' behaviour: the restore form (home page and /CODE), the shorten
// form (home page), their results and reasons, in the browser's language.
// Only codes and sealed records leave the page, to the page's own service.

import { decodeGb18030, gb18030Encoder, toShownLineBreaks, toStoredLineBreaks } from './gb18030.js';
import { LinkClient } from './link_client.js';
import { makeRandomKey, RANDOM_KEY_ITERATIONS } from './strong.js';
import { restoreText, shortenStrong, shortenText } from './transfer.js';
import { languageFor, reasonOf, wordsFor } from './words.js';

const language = languageFor(navigator.language);
const say = wordsFor(language);
const byId = (id) => document.getElementById(id);
const CODE_FORM = /^[0-9A-Za-z_]{5,32}$/;

function translatePage() {
  document.documentElement.lang = language === 'zh' ? 'zh-CN' : 'en';
  for (const element of document.querySelectorAll('[data-w]')) {
    element.textContent = say(element.dataset.w);
  }
}

// The code in what was typed or pasted: a bare code or a link, whose code
// follows its last "/" (anything after "?" or "#" is not part of it).
function codeIn(input) {
  const link = input.trim().replace(/[?#].*$/, '');
  return link.slice(link.lastIndexOf('/') + 1);
}

// The key a link carries in its fragment ("#KEY", percent-escapes undone);
// '' when there is none. The browser never sends a fragment.
function keyInFragment(fragment) {
  const key = fragment.replace(/^#/, '');
  try {
    return decodeURIComponent(key);
  } catch {
    return key;
  }
}

// `text` in the key's encoding; null when this browser cannot write it.
function encoded(text) {
  if (/^[\x01-\x7f]*$/.test(text)) return Uint8Array.from(text, (c) => c.charCodeAt(0));
  const encode = gb18030Encoder();
  return encode === null ? null : encode(text);
}

function showStatus(element, words, isAlert = false) {
  element.textContent = words;
  element.classList.toggle('alert', isAlert);
}

// Shows the progress of `form`'s job in `element`, once a frame at most (an
// update for each of 151 answers costs more than the answers), and never
// after the job has ended.
function progressShower(form, element) {
  let latest = null;
  return (done, total) => {
    if (latest === null) {
      requestAnimationFrame(() => {
        if (form.hasAttribute('aria-busy')) showStatus(element, say('working', latest));
        latest = null;
      });
    }
    latest = { done, total };
  };
}

// Runs `job` with the form's controls disabled, so that it never starts twice;
// the caller then puts the focus where the result or the next step is.
async function whileBusy(form, job) {
  const controls = [...form.elements];
  controls.forEach((control) => (control.disabled = true));
  form.setAttribute('aria-busy', 'true');
  try {
    await job();
  } finally {
    controls.forEach((control) => (control.disabled = false));
    form.removeAttribute('aria-busy');
  }
}

function setUpRestore() {
  const form = byId('restore-form');
  const codeBox = byId('code');
  const keyBox = byId('key');
  const status = byId('restore-status');
  const resultArea = byId('restore-result');
  const resultBox = byId('result');
  let restoredCode = '';

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    whileBusy(form, async () => {
      resultArea.hidden = true;
      const code = codeIn(codeBox.value);
      const pasted = codeBox.value.trim();
      const linkKey = pasted.includes('#') ? keyInFragment(pasted.slice(pasted.indexOf('#'))) : '';
      const key = encoded(keyBox.value || linkKey);
      if (key === null) return showStatus(status, say('noEncoder'), true);
      if (!CODE_FORM.test(code)) return showStatus(status, say('noRecord'), true);
      const client = new LinkClient({ host: location.host });
      const result = await restoreText(client, code, key, progressShower(form, status));
      if (result.failure) return showStatus(status, reasonOf(say, result), true);
      resultBox.value = toShownLineBreaks(decodeGb18030(result.text));
      restoredCode = code;
      resultArea.hidden = false;
      const warning = reasonOf(say, result);
      showStatus(status, warning || say('restored', { bytes: result.text.length }), warning !== '');
      // When the text stood in the page, for measuring (tools/bench_page_restore.py).
      performance.mark('lumerin-restored');
    }).then(() => (resultArea.hidden ? keyBox : resultBox).focus());
  });

  byId('copy').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(resultBox.value);
    } catch {
      resultBox.select();
      document.execCommand('copy');
    }
    showStatus(status, say('copied'));
  });

  byId('download').addEventListener('click', () => {
    const file = new Blob([resultBox.value], { type: 'text/plain;charset=utf-8' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = `lumerin-${restoredCode}.txt`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  // A link with its key (/CODE#KEY) restores at once, the key shown in the
  // key box; the address keeps its fragment, so the link can be kept.
  const pathCode = decodeURIComponent(location.pathname.slice(1));
  if (CODE_FORM.test(pathCode)) {
    codeBox.value = pathCode;
    keyBox.value = keyInFragment(location.hash);
    if (keyBox.value) form.requestSubmit();
    else keyBox.focus();
  }
}

function setUpShorten() {
  const form = byId('shorten-form');
  if (form === null) return;
  const status = byId('shorten-status');
  const resultArea = byId('shorten-result');

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    whileBusy(form, async () => {
      resultArea.hidden = true;
      const text = byId('text').value;
      if (byId('new-key').value !== byId('new-key-again').value) {
        return showStatus(status, say('keysDiffer'), true);
      }
      if (text === '') return showStatus(status, say('emptyText'), true);
      const encode = gb18030Encoder();
      const key = encoded(byId('new-key').value);
      if (encode === null || key === null) return showStatus(status, say('noEncoder'), true);
      const client = new LinkClient({ host: location.host });
      const textBytes = encode(toStoredLineBreaks(text));
      const strong = form.elements.format.value === 'strong';
      // A strong text needs a key: without a typed one, the link carries a random one.
      const linkKey = strong && key.length === 0 ? makeRandomKey() : '';
      const result = strong
        ? await shortenStrong(client, textBytes, key.length ? key : encoded(linkKey), progressShower(form, status),
          linkKey ? RANDOM_KEY_ITERATIONS : undefined)
        : await shortenText(client, textBytes, key, progressShower(form, status));
      if (result.failure) return showStatus(status, reasonOf(say, result), true);
      byId('new-code').value = result.text;
      byId('new-link').value = `${location.origin}/${result.text}${linkKey && `#${linkKey}`}`;
      resultArea.hidden = false;
      showStatus(status, say(linkKey ? 'shortenedLinkKey' : 'shortened'));
    }).then(() => (resultArea.hidden ? byId('text') : byId('new-code')).focus());
  });
}

translatePage();
setUpRestore();
setUpShorten();

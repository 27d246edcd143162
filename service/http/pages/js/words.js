// Everything the pages say, in Chinese and English; the browser's language
// chooses (Chinese for any zh locale, else English).

const WORDS = {
  en: {
    title: 'Lumerin link service',
    restoreTitle: 'Open a text',
    intro:
      'This service keeps texts sealed with a key, under short codes you can read out or type. ' +
      'Sealing and unsealing happen in this page: the key and the text never leave your browser; ' +
      'the service only ever sees codes and sealed records.',
    restoreHeading: 'Restore a text',
    codeLabel: 'Code or link',
    keyLabel: 'Key',
    keyHint: 'Leave empty if the text was shortened without a key. A link ending in #… brings its own key.',
    restoreButton: 'Restore',
    resultLabel: 'Restored text',
    copyButton: 'Copy',
    downloadButton: 'Download .txt',
    copied: 'Copied.',
    shortenHeading: 'Shorten a text',
    textLabel: 'Text',
    keyAgainLabel: 'Key again',
    shortenButton: 'Shorten',
    codeResultLabel: 'Code to keep',
    linkResultLabel: 'Link to share',
    homeLink: 'Shorten a text of your own',
    noScript: 'These pages need JavaScript: the text is unsealed in your browser.',
    working: 'Working… {done} of {total} requests',
    restored: 'Restored {bytes} bytes.',
    shortened: 'Shortened: keep the code and the key.',
    keysDiffer: 'The two keys differ.',
    emptyText: 'There is no text to shorten.',
    noEncoder: 'This browser cannot write GB18030 text exactly; use the Lumerin window or CLI.',
    restoredZero: 'The service gave no text for this code.',
    tooLong: 'The text is {detail} bytes too long (at most {limit} bytes can be shortened)',
    unreachable: 'The link service cannot be reached',
    timedOut: 'The link service did not answer in time',
    busy: 'The link service is busy; try again later',
    serviceError: 'The link service answered an error',
    noRecord: 'The link service has no record under this code',
    notOurRecord: 'The record under this code was not made by Lumerin',
    partMissing: 'A part of the text is missing at the link service',
    partsUnreadable: 'The parts cannot be found: the key may be wrong or the record damaged',
    notValidText: 'The restored bytes are not valid text: the key may be wrong or the record damaged',
    partNotStored: 'A part of the text was not stored',
    codeListTooLong: "The text has too many parts for this service's code length",
    notACode: 'The link service answered a link that is not a code',
    cancelled: 'Cancelled',
    wrongKey: 'Wrong key: the text does not open with this key',
    damaged: 'Damaged record: the text cannot be restored',
    notAText: 'This code names one part of a longer text; restore the code the text was shortened to',
    needsKey: 'This text is sealed with a key: type the key, or open the whole link with its #key',
    zeroByte: 'The text holds a zero character, which cannot be shortened',
    formatLabel: 'Format',
    compatibleFormat: 'Compatible (the older programs read it)',
    strongFormat: 'Strong (AES-256-GCM; without a key, a random key goes into the link)',
    shortenedLinkKey: 'Shortened: the link carries a random key; whoever has the link can read the text.',
    colon: ': ',
  },
  zh: {
    title: 'Lumerin 链接服务',
    restoreTitle: '打开文本',
    intro:
      '本服务用密匙封存文本，换成一个可以念出或手输的短代码。封存与解封都在本页面里完成：' +
      '密匙和文本从不离开你的浏览器，服务只看得到代码和封存后的记录。',
    restoreHeading: '还原文本',
    codeLabel: '代码或链接',
    keyLabel: '密匙',
    keyHint: '缩短时没有填密匙的，这里留空。以 #… 结尾的链接自带密匙。',
    restoreButton: '还原',
    resultLabel: '还原出的文本',
    copyButton: '复制',
    downloadButton: '下载 .txt',
    copied: '已复制。',
    shortenHeading: '缩短文本',
    textLabel: '文本',
    keyAgainLabel: '再输一次密匙',
    shortenButton: '缩短',
    codeResultLabel: '要保存的代码',
    linkResultLabel: '可分享的链接',
    homeLink: '缩短自己的文本',
    noScript: '这些页面需要 JavaScript：文本在你的浏览器里解封。',
    working: '处理中… 已完成 {done}/{total} 个请求',
    restored: '已还原 {bytes} 字节。',
    shortened: '已缩短：请保存代码和密匙。',
    keysDiffer: '两次输入的密匙不一样。',
    emptyText: '没有要缩短的文本。',
    noEncoder: '这个浏览器无法准确写出 GB18030 文本，请用 Lumerin 窗口或命令行。',
    restoredZero: '链接服务没有给出这个代码的文本。',
    tooLong: '文本超长 {detail} 字节（最多只能缩短 {limit} 字节）',
    unreachable: '无法连接链接服务',
    timedOut: '链接服务应答超时',
    busy: '链接服务繁忙，请稍后再试',
    serviceError: '链接服务报错',
    noRecord: '链接服务没有这个代码的记录',
    notOurRecord: '这个代码的记录不是本工具存的',
    partMissing: '链接服务缺少文本的一部分',
    partsUnreadable: '找不到各部分：密匙可能不对，或记录已损坏',
    notValidText: '还原出的内容不是有效文本：密匙可能不对，或记录已损坏',
    partNotStored: '文本的一部分没能存入链接服务',
    codeListTooLong: '文本分成的部分太多，这个链接服务的代码放不下',
    notACode: '链接服务给出的不是代码',
    cancelled: '已取消',
    wrongKey: '密匙不对：这个密匙打不开文本',
    damaged: '记录已损坏：无法还原文本',
    notAText: '这个代码只是一段长文本的一部分，请还原整段文本的代码',
    needsKey: '这段文本用密匙封存：请输入密匙，或打开带 #密匙 的完整链接',
    zeroByte: '文本含有零字符，无法缩短',
    formatLabel: '格式',
    compatibleFormat: '兼容（旧版程序能读）',
    strongFormat: '加强（AES-256-GCM；不填密匙时，随机密匙放进链接）',
    shortenedLinkKey: '已缩短：链接里带有随机密匙，拿到链接的人都能读到文本。',
    colon: '：',
  },
};

// The language for `languageTag` ("zh-CN", "en-US", ...): 'zh' or 'en'.
export function languageFor(languageTag) {
  return /^zh\b/i.test(languageTag ?? '') ? 'zh' : 'en';
}

// The words of `language`, with {name} filled from `values`.
export function wordsFor(language) {
  const table = WORDS[language] ?? WORDS.en;
  return (name, values = {}) =>
    (table[name] ?? name).replace(/\{(\w+)\}/g, (_, key) => String(values[key] ?? ''));
}

// The reason of an outcome in words: the failure with the service's detail,
// or the warning about the bytes; '' when there is neither.
export function reasonOf(say, result) {
  const withDetail = (words) => (result.detail ? words + say('colon') + result.detail : words);
  switch (result.failure) {
    case '':
      return result.notValidText ? say('notValidText') : '';
    case 'tooLong':
      return say('tooLong', { detail: result.detail, limit: result.limit ?? 134999 });
    case 'damaged':
    case 'serviceError':
    case 'partNotStored':
    case 'notACode':
      return withDetail(say(result.failure));
    case 'partMissing':
      return result.notValidText ? say('partsUnreadable') : withDetail(say('partMissing'));
    default:
      return say(result.failure);
  }
}

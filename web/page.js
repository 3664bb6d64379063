// The page's application: the five steps (入力, 書式設定, HTMLコード, プレビュー, 保存) around the
// worker that runs the converter's core. Nothing here reaches the network.
'use strict';

const $ = (id) => document.getElementById(id);
const kEditLimit = 8 << 20;     // a page up to this size is shown whole and can be edited
const kHeadBytes = 1 << 20;     // of a larger one, the code view shows this much of its start
const kPreviewLimit = 16 << 20; // the preview shows a page up to this size whole
const kPreviewRows = 100;       // of a larger one, its first rows

const charsetNames = { ANSI: 'Shift_JIS', 'UTF-8': 'UTF-8', UNICODE: 'UTF-16（Unicode テキスト）' };
const formatNames = { quoted: '引用符付き CSV', 'quoted-tab': '引用符付きタブ区切り', csv: 'CSV', tab: 'タブ区切り' };

let inputs = [];    // {kind: 'file', file, name} or {kind: 'paste', text, name}
let results = [];   // {name, base, page: Blob, css, classic, sjis, edited}
let current = -1;   // the result shown
let busy = false;

// The worker, made from the script element that carries it; a new one after a cancel.
const workerUrl = URL.createObjectURL(new Blob([$('worker-source').textContent], { type: 'text/javascript' }));
let worker = null;
let workerReady = null;
let nextId = 1;
const waiting = new Map();  // job id -> {resolve, onProgress}

function startWorker() {
  worker = new Worker(workerUrl);
  workerReady = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'ready') return resolve();
      if (m.type === 'broken' && m.id === undefined) return reject(new Error(m.error));
      const job = waiting.get(m.id);
      if (!job) return;
      if (m.type === 'progress') return job.onProgress && job.onProgress(m);
      waiting.delete(m.id);
      job.resolve(m);
    };
    worker.onerror = (e) => reject(e);
  });
  workerReady.catch(() => say('変換の準備ができませんでした。このブラウザーでは WebAssembly が使えない可能性があります。', true));
}

async function ask(job, onProgress, transfer = []) {
  await workerReady;
  job.id = nextId++;
  return new Promise((resolve) => {
    waiting.set(job.id, { resolve, onProgress });
    worker.postMessage(job, transfer);
  });
}

function say(text, error = false) {
  const p = document.createElement('p');
  p.textContent = text;
  if (error) p.className = 'message-error';
  $('messages').append(p);
}

function baseName(name) {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

function megabytes(bytes) {
  if (bytes < 1000) return bytes + ' バイト';
  return bytes < 1e6 ? (bytes / 1e3).toFixed(1) + ' KB' : (bytes / 1e6).toFixed(1) + ' MB';
}

// --- 入力 ---------------------------------------------------------------------------------

async function addFiles(files) {
  if (busy) return;
  const list = Array.from(files);
  if (list.length === 0) return;
  inputs = inputs.filter((i) => i.kind === 'file');
  $('paste').value = '';
  for (const file of list) inputs.push({ kind: 'file', file, name: file.name, charset: '', format: '' });
  showInputs();
  // Each file's charset and format as --charset detect and the HTML5 page's --format auto
  // decide them.
  for (const input of inputs) {
    if (input.kind !== 'file' || input.charset) continue;
    const m = await ask({ type: 'detect', file: input.file });
    const [charset, format] = m.charset ? m.charset.split('\t') : ['', ''];
    input.charset = charset ? charsetNames[charset] || charset : '';
    input.format = format ? formatNames[format] || format : '';
    input.detectMessage = charset ? '' : m.message;
    showInputs();
  }
}

function usePaste(text) {
  if (busy) return;
  inputs = text ? [{ kind: 'paste', text, name: '貼り付け' }] : [];
  // A spreadsheet's cells come as tab-separated text.
  if (text && $('o-format').value === 'csv') $('o-format').value = 'tab';
  showInputs();
}

function showInputs() {
  const list = $('inputs');
  list.replaceChildren();
  for (const input of inputs) {
    const li = document.createElement('li');
    if (input.kind === 'paste') {
      li.textContent = `貼り付けたセル（${input.text.length} 文字、Shift_JIS として読み込み）`;
    } else {
      let detail = megabytes(input.file.size);
      if (input.charset) detail += `、文字コード: ${input.charset}、形式: ${input.format}`;
      else if (input.detectMessage) detail += `、${input.detectMessage}`;
      li.textContent = `${input.name}（${detail}）`;
    }
    list.append(li);
  }
  $('inputs-box').hidden = inputs.length === 0;
  const files = inputs.filter((i) => i.kind === 'file');
  $('detected').textContent = files.length === 0 ? '' :
    '自動判定の結果: ' + files.map((i) => `${i.name}: ${i.charset ? i.charset + '・' + i.format : '…'}`).join('、');
  $('convert').disabled = busy || inputs.length === 0;
}

$('file').addEventListener('change', (e) => addFiles(e.target.files));
// A paste is taken as the clipboard gives it (its line ends as they are), then shown.
$('paste').addEventListener('paste', (e) => {
  const text = e.clipboardData ? e.clipboardData.getData('text/plain') : '';
  if (!text) return;
  e.preventDefault();
  $('paste').value = text;
  usePaste(text);
});
$('paste').addEventListener('input', (e) => usePaste(e.target.value));
$('clear').addEventListener('click', () => {
  inputs = [];
  $('file').value = '';
  $('paste').value = '';
  showInputs();
});
const drop = $('drop');
for (const type of ['dragenter', 'dragover']) {
  drop.addEventListener(type, (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
}
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  if (e.dataTransfer && e.dataTransfer.files.length) addFiles(e.dataTransfer.files);
});
// A file dropped anywhere else must not make the browser open it in place of the page.
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => e.preventDefault());

// --- 書式設定 -------------------------------------------------------------------------------

const colorFields = ['page-bg', 'light-border', 'dark-border', 'table-bg'];
const sizeFields = ['border', 'padding', 'spacing'];

function showColors() {
  for (const f of colorFields) $('t-' + f).textContent = $('o-' + f).value.toUpperCase();
}
for (const f of colorFields) $('o-' + f).addEventListener('input', showColors);
showColors();

function pageKind() { return $('page-classic').checked ? 'classic' : 'html5'; }
// The format follows the page's default (auto for the HTML5 page, CSV for the classic one)
// until the user picks one.
let formatPicked = false;
$('o-format').addEventListener('change', () => { formatPicked = true; });
function showPageOptions() {
  if (!formatPicked) $('o-format').value = pageKind() === 'html5' ? 'auto' : 'csv';
  $('html5-options').hidden = pageKind() !== 'html5';
  $('classic-options').hidden = pageKind() !== 'classic';
}
$('page-html5').addEventListener('change', showPageOptions);
$('page-classic').addEventListener('change', showPageOptions);
showPageOptions();

function sizesValid() {
  // The format dialog's fields: decimal digits of 0 to 30, kept as written.
  const ok = sizeFields.every((f) => /^[0-9]{1,9}$/.test($('o-' + f).value) && Number($('o-' + f).value) <= 30);
  $('size-error').hidden = ok;
  return ok;
}
for (const f of sizeFields) $('o-' + f).addEventListener('input', sizesValid);

// A language tag as the converter takes it: subtags of 1 to 8 letters or digits joined by '-',
// the first of letters only.
function langValid() {
  const ok = pageKind() !== 'html5' || /^[A-Za-z]{1,8}(-[A-Za-z0-9]{1,8})*$/.test($('o-lang').value);
  $('lang-error').hidden = ok;
  return ok;
}
$('o-lang').addEventListener('input', langValid);

// The converter's options for the form, as [option, value] pairs.
function options(forPaste) {
  // As on the converter's command line, a value the page's default gives is left out: the
  // HTML5 page finds the format and the charset of each input itself.
  const kind = pageKind();
  const o = [['--page', kind]];
  if ($('o-format').value !== (kind === 'html5' ? 'auto' : 'csv')) o.push(['--format', $('o-format').value]);
  // Pasted cells are read as the clipboard's text (korvane-convert - without --charset).
  if (!forPaste && !(kind === 'html5' && $('o-charset').value === 'detect')) o.push(['--charset', $('o-charset').value]);
  for (const f of colorFields) o.push(['--' + f, $('o-' + f).value.toUpperCase()]);
  for (const f of sizeFields) o.push(['--' + f, $('o-' + f).value]);
  o.push(['--align', $('o-align').value]);
  if ($('o-collapse').checked) o.push(['--collapse', '']);
  if (kind === 'html5') {
    // The converter's defaults: a head row, the layout recovered, a dark variant.
    if (!$('o-header').checked) o.push(['--no-header', '']);
    if (!$('o-layout').checked) o.push(['--layout', 'none']);
    if ($('o-header-rows').value !== 'auto') o.push(['--header-rows', $('o-header-rows').value]);
    if ($('o-row-header').checked) o.push(['--row-header', '']);
    if (!$('o-dark').checked) o.push(['--no-dark', '']);
    if ($('o-caption').value) o.push(['--caption', $('o-caption').value]);
    if ($('o-title').value) o.push(['--title', $('o-title').value]);
    if ($('o-lang').value !== 'ja') o.push(['--lang', $('o-lang').value]);
    if ($('o-raw').checked) o.push(['--raw', '']);
    if ($('o-fragment').checked) o.push(['--fragment', '']);
  } else {
    o.push(['--page-charset', $('o-page-charset').value]);
    if ($('o-escape').checked) o.push(['--escape', '']);
  }
  return o;
}

// --- 変換 ----------------------------------------------------------------------------------

function setBusy(on) {
  busy = on;
  $('convert').disabled = on || inputs.length === 0;
  $('cancel').hidden = !on;
  $('progress-box').hidden = !on;
  $('file').disabled = on;
  $('paste').readOnly = on;
}

function showProgress(index, count, m) {
  const share = m.size > 0 ? Math.min(1, m.at / m.size) : 0;
  $('progress').value = Math.round(share * 1000);
  const which = count > 1 ? `${index + 1} / ${count} 件目、` : '';
  $('progress-text').textContent =
    `${which}${megabytes(m.at)} / ${megabytes(m.size)}（${m.pass + 1} 回目の読み込み）`;
}

let cancelled = false;
$('cancel').addEventListener('click', () => {
  // The worker is stopped where it is; its memory goes with it.
  cancelled = true;
  worker.terminate();
  for (const job of waiting.values()) job.resolve({ type: 'cancelled' });
  waiting.clear();
  startWorker();
});

$('format').addEventListener('submit', async (e) => {
  e.preventDefault();
  if (busy || inputs.length === 0 || !sizesValid() || !langValid()) return;
  $('messages').replaceChildren();
  setBusy(true);
  cancelled = false;
  const done = [];
  const kind = pageKind();
  try {
    for (let i = 0; i < inputs.length && !cancelled; i++) {
      const input = inputs[i];
      $('progress-label').textContent = `変換中: ${input.name}`;
      $('progress').value = 0;
      $('progress-text').textContent = '';
      const job = { type: 'convert', options: options(input.kind === 'paste'), stylesheet: $('o-fragment').checked && kind === 'html5' };
      if (input.kind === 'file') job.file = input.file;
      else job.paste = input.text;
      const m = await ask(job, (p) => showProgress(i, inputs.length, p));
      if (m.type === 'cancelled') break;
      if (m.type === 'broken') {
        say(`${input.name}: 変換中に予期しないエラーが起きました。`, true);
        continue;
      }
      if (m.failure !== 0) {
        // A message that begins with the input's name (a split's, on the classic page) as it is.
        say(m.message.startsWith(input.name + '\n') ? m.message : `${input.name}: ${m.message}`, true);
        continue;
      }
      const pageCharset = kind === 'classic' ? $('o-page-charset').value : 'utf8';
      const base = input.kind === 'paste' ? '貼り付け' : baseName(input.name);
      done.push({ name: input.name, base, page: m.page, css: m.css, classic: kind === 'classic',
                  sjis: pageCharset === 'sjis', edited: null });
    }
  } finally {
    setBusy(false);
  }
  if (cancelled) say('変換を中止しました。');
  if (done.length > 0) {
    results = done;
    await showResults();
    if (!cancelled) say(done.length === 1 ? '変換しました。' : `${done.length} 件を変換しました。`);
  }
});

// --- HTMLコード・プレビュー ---------------------------------------------------------------

async function pageText(result, bytes) {
  if (!result.sjis) return new TextDecoder('utf-8').decode(bytes);
  const m = await ask({ type: 'decode', bytes: bytes.buffer }, null, [bytes.buffer]);
  return m.text;
}

async function showResults() {
  const pick = $('result');
  pick.replaceChildren();
  results.forEach((r, i) => {
    const option = document.createElement('option');
    option.value = String(i);
    option.textContent = `${r.base}.html（${megabytes(r.page.size)}）`;
    pick.append(option);
  });
  $('result-pick').hidden = results.length < 2;
  for (const id of ['save', 'save-all', 'save-zip']) $(id).disabled = results.length === 0;
  await show(0);
}

async function show(index) {
  current = index;
  const r = results[index];
  const whole = r.page.size <= kEditLimit;
  let text;
  if (r.edited !== null) {
    text = r.edited;
  } else {
    let bytes = new Uint8Array(await r.page.slice(0, whole ? r.page.size : kHeadBytes).arrayBuffer());
    if (!whole) {
      // Up to the end of the last whole line.
      const end = bytes.lastIndexOf(10);
      if (end > 0) bytes = bytes.slice(0, end + 1);
    }
    text = await pageText(r, bytes);
    // The code view gives its text back with LF alone: a page written with CR LF gets them again.
    r.lineEnd = text.includes('\r\n') ? '\r\n' : '\n';
  }
  const code = $('code');
  code.value = text;
  code.readOnly = !whole;
  const rows = (text.match(/<tr[\s>]/g) || []).length;
  const notice = $('code-notice');
  notice.hidden = whole;
  notice.textContent = whole ? '' : `このページは大きすぎるため（${megabytes(r.page.size)}）、HTMLコードには最初の${rows}行だけを表示しています（編集はできません）。保存するファイルには全ての行が含まれます。`;
  $('save-css').hidden = !r.css;
  $('save-css').disabled = !r.css;
  preview(r, text, whole);
}

function preview(r, text, whole) {
  const frame = $('preview');
  const notice = $('preview-notice');
  if (whole && r.page.size <= kPreviewLimit) {
    notice.hidden = true;
    frame.srcdoc = text;
    return;
  }
  // The first rows, the table and the page closed again; the notice stands outside the frame,
  // where nothing in the page can reach it.
  let cut = 0;
  let rows = 0;
  const ends = /<\/tr>/g;
  while (rows < kPreviewRows && ends.exec(text)) {
    cut = ends.lastIndex;
    rows += 1;
  }
  notice.hidden = false;
  notice.textContent = `このページは大きすぎるため（${megabytes(r.page.size)}）、プレビューには最初の${rows}行だけを表示しています。HTMLコードの表示と保存には全ての行が含まれます。`;
  frame.srcdoc = text.slice(0, cut) + '\n</table>\n</body>\n</html>\n';
}

$('result').addEventListener('change', (e) => show(Number(e.target.value)));
let editTimer = 0;
$('code').addEventListener('input', () => {
  const r = results[current];
  if (!r) return;
  r.edited = $('code').value;
  clearTimeout(editTimer);
  editTimer = setTimeout(() => preview(r, r.edited, true), 400);
});

// --- 保存 ----------------------------------------------------------------------------------

async function pageBlob(r) {
  if (r.edited === null) return r.page;
  const text = r.lineEnd === '\r\n' ? r.edited.replace(/\r?\n/g, '\r\n') : r.edited;
  if (!r.sjis) return new Blob([text], { type: 'text/html' });
  const m = await ask({ type: 'encode', text });
  return new Blob([m.bytes], { type: 'text/html' });
}

function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// Names within one batch, made distinct: "表.html", "表 (2).html".
function distinctNames() {
  const seen = new Map();
  return results.map((r) => {
    const n = (seen.get(r.base) || 0) + 1;
    seen.set(r.base, n);
    return n === 1 ? r.base : `${r.base} (${n})`;
  });
}

$('save').addEventListener('click', async () => {
  const r = results[current];
  if (r) download(await pageBlob(r), distinctNames()[current] + '.html');
});
$('save-css').addEventListener('click', () => {
  const r = results[current];
  if (r && r.css) download(new Blob([r.css], { type: 'text/css' }), distinctNames()[current] + '.css');
});
$('save-all').addEventListener('click', async () => {
  const names = distinctNames();
  for (let i = 0; i < results.length; i++) {
    download(await pageBlob(results[i]), names[i] + '.html');
    if (results[i].css) download(new Blob([results[i].css], { type: 'text/css' }), names[i] + '.css');
  }
});
$('save-zip').addEventListener('click', async () => {
  const names = distinctNames();
  const entries = [];
  for (let i = 0; i < results.length; i++) {
    entries.push({ name: names[i] + '.html', blob: await pageBlob(results[i]) });
    if (results[i].css) entries.push({ name: names[i] + '.css', blob: new Blob([results[i].css]) });
  }
  try {
    download(await kvMakeZip(entries), 'korvane.zip');
  } catch (e) {
    say('ZIP にまとめられる大きさ（4 GB）を超えています。1 ファイルずつ保存してください。', true);
  }
});

startWorker();
showInputs();

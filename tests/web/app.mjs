// Drives the browser's page (korvane-web.html, opened from disk) in the system's Chromium as a
// user would, with the network off: for a table of inputs it chooses the file, sets the options
// in the form, converts, saves, and compares the saved page with korvane-convert's page for the
// same options byte for byte (and a refusal's message with the converter's); pastes a
// spreadsheet's cells and drops a file; audits the page with axe at desktop and phone widths;
// and walks every control with the keyboard. Exits 1 on any difference.
// Usage: node app.mjs PAGE.html KORVANE_CONVERT INPUT_DIR WORK_DIR [SHOTS_DIR]
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [pagePath, convert, inputDir, workDir, shots] = process.argv.slice(2);
if (!workDir) {
  console.error('usage: node app.mjs PAGE.html KORVANE_CONVERT INPUT_DIR WORK_DIR [SHOTS_DIR]');
  process.exit(2);
}
const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const pageUrl = pathToFileURL(pagePath).href;
let failures = 0;
const fail = (what) => { failures += 1; console.log(`FAIL ${what}`); };
const pass = (what) => console.log(`ok   ${what}`);

// Every case: an input of INPUT_DIR, the converter's options, and whether a page or a refusal is
// what the converter gives.
const cases = [
  // Excel's three exports read with no options, as the converter reads them now: the charset
  // and the format found, a head row.
  { name: 'Shift_JIS CSV export, no options', file: 'sheet_sjis.csv', args: [] },
  { name: 'Shift_JIS, classic page', file: 'sheet_sjis.csv', args: ['--page', 'classic'] },
  { name: 'UTF-8 CSV with mark, no options', file: 'sheet_utf8_bom.csv', args: [] },
  { name: 'UTF-8 with mark, look values and caption', file: 'sheet_utf8_bom.csv',
    args: ['--format', 'quoted', '--page-bg', '#000000', '--table-bg', '#FFFFCC', '--light-border', '#FFFFFF',
           '--dark-border', '#102030', '--border', '30', '--padding', '0', '--spacing', '07', '--align', 'left',
           '--collapse', '--caption', '社員 <一覧> & "表"', '--title', 'タイトル', '--lang', 'en-US', '--no-dark'] },
  { name: 'UTF-8 with mark, classic page in UTF-8 escaped', file: 'sheet_utf8_bom.csv',
    args: ['--page', 'classic', '--format', 'quoted', '--page-charset', 'utf8', '--escape', '--align', 'right'] },
  { name: 'UTF-16 Unicode text, no options', file: 'utf16le_bom_japanese.csv', args: [] },
  { name: 'UTF-16 Unicode text, no head row, as tab', file: 'utf16le_bom_japanese.csv', args: ['--no-header', '--format', 'tab'] },
  { name: 'UTF-16 Unicode text, classic page', file: 'utf16le_japanese.csv', args: ['--page', 'classic', '--format', 'tab'] },
  // The three exports of one office table: the layout recovered (title, units, a head of two
  // rows with merged cells, notes), and the same page from each.
  { name: 'office table, Shift_JIS export, layout', file: 'municipal.sjis.csv', args: ['--title', '市町村別人口'], same: 'municipal',
    shown: 'Shift_JIS・引用符付き CSV' },
  { name: 'office table, UTF-8 export, layout', file: 'municipal.utf8.csv', args: ['--title', '市町村別人口'], same: 'municipal',
    shown: 'UTF-8・引用符付き CSV' },
  { name: 'office table, Unicode text, layout', file: 'municipal.utf16.txt', args: ['--title', '市町村別人口'], same: 'municipal',
    shown: 'UTF-16（Unicode テキスト）・引用符付きタブ区切り' },
  { name: 'office table, no layout, row header, two head rows', file: 'municipal.utf8.csv',
    args: ['--layout', 'none', '--row-header', '--header-rows', '2'] },
  { name: 'survey table, layout, fragment without dark colours', file: 'survey.sjis.csv',
    args: ['--fragment', '--no-dark', '--header-rows', '3'], stylesheet: true },
  { name: 'quoted cells with commas and line breaks', file: 'quoted.csv', args: [] },
  { name: 'quoted cells, classic page', file: 'quoted.csv', args: ['--page', 'classic', '--format', 'quoted'] },
  { name: 'cells as markup, a fragment and its style sheet', file: 'markup.csv',
    args: ['--raw', '--fragment', '--border', '3', '--format', 'csv', '--no-header'], stylesheet: true },
  { name: 'a 20 MB file', file: 'large.csv', args: [] },
  { name: 'a file the converter refuses (too many columns)', file: 'wide.csv', args: ['--page', 'classic'], refused: true },
  { name: 'a workbook (.xlsx)', file: 'book.xlsx', args: [], refused: true },
  { name: 'an empty file', file: 'empty.csv', args: [] },
];

// The converter's options as the form sets them; what a case leaves out keeps the converter's
// default, so the form is set to it.
function formFor(args) {
  const o = { page: 'html5', format: '', charset: 'detect', 'page-bg': '#F6F6F6', 'light-border': '#DDDDDD',
              'dark-border': '#808080', 'table-bg': '#FFFFFF', border: '1', padding: '1', spacing: '1',
              align: 'center', collapse: false, header: true, layout: 'auto', 'header-rows': 'auto',
              'row-header': false, dark: true, raw: false, fragment: false, escape: false,
              caption: '', title: '', lang: 'ja', 'page-charset': 'sjis' };
  for (let i = 0; i < args.length; i++) {
    const key = args[i].slice(2);
    if (key.startsWith('no-')) o[key.slice(3)] = false;
    else if (typeof o[key] === 'boolean') o[key] = true;
    else o[key] = args[++i];
  }
  // The format's default is the page's: found per input on the HTML5 page, CSV on the classic.
  if (!o.format) o.format = o.page === 'classic' ? 'csv' : 'auto';
  return o;
}

// The converter's own command line for a case: its options and the file's name, run in the
// input's folder so that names read alike. The HTML5 page detects the charset by default, as
// the form does; the classic page is told to.
function nativeArgs(args) {
  const a = [...args];
  if (!a.includes('--page')) a.unshift('--page', 'html5');
  if (a.includes('classic') && !a.includes('--charset')) a.push('--charset', 'detect');
  return a;
}

async function setForm(tab, o) {
  await tab.click(o.page === 'classic' ? '#page-classic' : '#page-html5');
  await tab.select('#o-format', o.format);
  await tab.select('#o-charset', o.charset);
  await tab.select('#o-align', o.align);
  if (o.page === 'classic') await tab.select('#o-page-charset', o['page-charset']);
  else await tab.select('#o-header-rows', o['header-rows']);
  for (const f of ['page-bg', 'light-border', 'dark-border', 'table-bg']) {
    // A colour picker's dialog is the system's: its value is set as the dialog would set it.
    await tab.$eval('#o-' + f, (el, v) => { el.value = v.toLowerCase(); el.dispatchEvent(new Event('input', { bubbles: true })); }, o[f]);
  }
  for (const f of ['border', 'padding', 'spacing']) {
    await tab.click('#o-' + f, { clickCount: 3 });
    await tab.keyboard.press('Backspace');
    await tab.type('#o-' + f, o[f]);
  }
  const boxes = { collapse: o.collapse, header: o.header, layout: o.layout === 'auto', 'row-header': o['row-header'],
                  dark: o.dark, raw: o.raw, fragment: o.fragment, escape: o.escape };
  for (const [f, on] of Object.entries(boxes)) {
    const box = await tab.$('#o-' + f);
    if (!(await box.isVisible())) continue;
    if ((await box.evaluate((el) => el.checked)) !== on) await box.click();
  }
  for (const f of ['caption', 'title', 'lang']) {
    const field = await tab.$('#o-' + f);
    if (!(await field.isVisible())) continue;
    await field.click();
    await tab.keyboard.down('Control');
    await tab.keyboard.press('a');
    await tab.keyboard.up('Control');
    await tab.keyboard.press('Backspace');
    if (o[f]) await field.type(o[f]);
  }
}

// Waits for the conversion to end: a page shown, or a message.
async function converted(tab) {
  await tab.waitForFunction(() => document.getElementById('progress-box').hidden &&
    document.getElementById('messages').textContent.length > 0, { timeout: 120000 });
  return tab.$eval('#messages', (el) => Array.from(el.children, (p) => p.textContent).join('\n'));
}

// Clicks a save button and gives the bytes of the file it saved as `name`.
async function saved(tab, button, name, downloads) {
  const path = join(downloads, name);
  rmSync(path, { force: true });
  await tab.click(button);
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (existsSync(path) && !readdirSync(downloads).some((f) => f.endsWith('.crdownload'))) return readFileSync(path);
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`no download ${name}`);
}

const root = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // The sandbox needs user namespaces, which root (in a container above all) cannot have.
  args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu'],
});
const requests = [];
const downloads = join(workDir, 'downloads');
mkdirSync(downloads, { recursive: true });

async function openPage(width = 1366, height = 900) {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height });
  await tab.setRequestInterception(true);
  tab.on('request', (request) => {
    const url = request.url();
    if (/^(file|data|blob):/.test(url)) return request.continue();
    requests.push(url);
    request.abort();
  });
  tab.on('pageerror', (e) => fail(`script error on the page: ${e.message}`));
  tab.on('console', (m) => { if (m.type() === 'error') console.log(`console: ${m.text()}`); });
  const session = await tab.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await tab.goto(pageUrl, { waitUntil: 'load' });
  return tab;
}

function shot(tab, name, options = {}) {
  return shots ? tab.screenshot({ path: join(shots, name + '.png'), ...options }) : null;
}

try {
  const tab = await openPage();
  const pagesOf = {};
  for (const c of cases) {
    const input = join(inputDir, c.file);
    await tab.goto(pageUrl, { waitUntil: 'load' });
    const chooser = await tab.$('#file');
    await chooser.uploadFile(input);
    // The charset is detected and shown before the conversion.
    await tab.waitForFunction(() => /文字コード|できません|です。/.test(document.getElementById('inputs').textContent), { timeout: 60000 });
    if (c.shown) {
      // The charset and the format found, as the converter finds them with no options.
      const shown = await tab.$eval('#detected', (el) => el.textContent);
      if (!shown.includes(`${c.file}: ${c.shown}`)) fail(`${c.name}: the page shows "${shown}"`);
      else pass(`${c.name}: shown as ${c.shown}`);
    }
    await setForm(tab, formFor(c.args));
    await tab.click('#convert');
    const message = await converted(tab);
    const native = spawnSync(convert, [...nativeArgs(c.args), '-o', join(workDir, 'native.html'), c.file],
                             { cwd: inputDir, encoding: 'buffer' });
    if (c.refused) {
      const said = native.stderr.toString('utf8').replace(/^korvane-convert: /, '').replace(/\n$/, '');
      if (native.status === 0) fail(`${c.name}: the converter did not refuse it`);
      else if (message !== said) fail(`${c.name}: the page says\n${message}\nthe converter\n${said}`);
      else pass(`${c.name}: the converter's message`);
      if (c.file === 'wide.csv') await shot(tab, 'refusal', { fullPage: true });
      continue;
    }
    if (native.status !== 0) {
      fail(`${c.name}: the converter failed: ${native.stderr}`);
      continue;
    }
    const base = c.file.replace(/\.[^.]*$/, '');
    const page = await saved(tab, '#save', base + '.html', downloads);
    const expected = readFileSync(join(workDir, 'native.html'));
    if (!page.equals(expected)) fail(`${c.name}: the saved page differs from the converter's (${page.length} and ${expected.length} bytes)`);
    else pass(`${c.name}: the same ${page.length} bytes as the converter's page`);
    if (c.stylesheet) {
      const css = await saved(tab, '#save-css', base + '.css', downloads);
      execFileSync(convert, [...nativeArgs(c.args), '--stylesheet', join(workDir, 'native.css'), '-o', join(workDir, 'native.html'), c.file], { cwd: inputDir });
      if (!css.equals(readFileSync(join(workDir, 'native.css')))) fail(`${c.name}: the style sheet differs`);
      else pass(`${c.name}: the same style sheet`);
    }
    // The preview shows the page's table; a page too large to show whole shows its first rows
    // in the preview and its first lines in the code view, each saying so.
    const preview = tab.frames().find((f) => f.url() === 'about:srcdoc');
    const rows = preview ? await preview.$$eval('tr', (trs) => trs.length) : 0;
    const notices = await tab.evaluate(() => ({ code: !document.getElementById('code-notice').hidden,
      preview: !document.getElementById('preview-notice').hidden, readOnly: document.getElementById('code').readOnly }));
    const large = page.length > 8 << 20;
    if (rows === 0 && page.includes('<tr')) fail(`${c.name}: the preview shows no row`);
    if (large !== notices.code || large !== notices.readOnly || (page.length > 16 << 20) !== notices.preview)
      fail(`${c.name}: the notices of a ${page.length}-byte page: ${JSON.stringify(notices)}`);
    if (large && rows !== 100) fail(`${c.name}: the preview of a large page shows ${rows} rows`);
    if (c.same) {
      // The three exports of one table make one page.
      if (!pagesOf[c.same]) pagesOf[c.same] = page;
      else if (!page.equals(pagesOf[c.same])) fail(`${c.name}: not the page of the other exports of its table`);
      else pass(`${c.name}: the same page as the other exports of its table`);
    }
    if (c.file === 'municipal.sjis.csv') {
      // The table's layout in the preview: its caption, a head of two rows with merged cells, notes.
      const shape = preview ? await preview.evaluate(() => ({
        caption: !!document.querySelector('caption'), head: document.querySelectorAll('thead tr').length,
        spans: document.querySelectorAll('thead [colspan], thead [rowspan]').length, foot: !!document.querySelector('tfoot') })) : {};
      if (!shape.caption || shape.head !== 2 || shape.spans === 0 || !shape.foot) fail(`${c.name}: the preview's table: ${JSON.stringify(shape)}`);
      else pass(`${c.name}: the preview shows the caption, a head of 2 rows with merged cells and the notes`);
      await shot(tab, 'desktop', { fullPage: true });
      await (await tab.$('#step-format')).screenshot({ path: shots ? join(shots, 'format-settings.png') : join(workDir, 'f.png') });
      await (await tab.$('#step-preview')).screenshot({ path: shots ? join(shots, 'preview-office.png') : join(workDir, 'p.png') });
    }
  }

  // A spreadsheet's cells pasted: read as the clipboard's text is, as korvane-convert - reads it.
  {
    const clip = '品名\t数量\t備考\r\n"りんご\t青森"\t１２\t"改行\r\nあり"\r\n①髙橋\t-1,200\t〜\r\n';
    await tab.goto(pageUrl, { waitUntil: 'load' });
    await tab.focus('#paste');
    await tab.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.getElementById('paste').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, clip);
    for (const [format, args] of [['auto', []], ['tab', ['--format', 'tab']],
                                  ['quoted-tab', ['--format', 'quoted-tab', '--caption', '貼り付け', '--layout', 'none']]]) {
      await setForm(tab, formFor(args));
      await tab.click('#convert');
      await converted(tab);
      const page = await saved(tab, '#save', '貼り付け.html', downloads);
      const sjis = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: clip });
      const expected = execFileSync(convert, ['--page', 'html5', ...args, '-'], { input: sjis });
      if (!page.equals(expected)) fail(`pasted cells (${format}): the page differs from korvane-convert -'s`);
      else pass(`pasted cells (${format}): the same ${page.length} bytes as korvane-convert -'s page`);
    }
  }

  // A file dropped on the page, and a batch of two: one page each, and a ZIP of both.
  {
    await tab.goto(pageUrl, { waitUntil: 'load' });
    const files = ['sheet_utf8.csv', 'sjis_japanese.csv'].map((f) => [f, Array.from(readFileSync(join(inputDir, f)))]);
    await tab.evaluate((list) => {
      const data = new DataTransfer();
      for (const [name, bytes] of list) data.items.add(new File([new Uint8Array(bytes)], name, { type: 'text/csv' }));
      const zone = document.getElementById('drop');
      zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, files);
    await tab.waitForFunction(() => document.querySelectorAll('#inputs li').length === 2 &&
      !document.getElementById('detected').textContent.includes('…'), { timeout: 60000 });
    await setForm(tab, formFor([]));
    await tab.click('#convert');
    await converted(tab);
    const zip = await saved(tab, '#save-zip', 'korvane.zip', downloads);
    const unzipped = join(workDir, 'unzipped');
    rmSync(unzipped, { recursive: true, force: true });
    mkdirSync(unzipped);
    const test = spawnSync('unzip', ['-t', '-q', join(downloads, 'korvane.zip')], { encoding: 'utf8' });
    if (test.status !== 0) fail(`the ZIP does not test clean: ${test.stdout}${test.stderr}`);
    execFileSync('unzip', ['-q', '-d', unzipped, join(downloads, 'korvane.zip')]);
    for (const [name] of files) {
      const base = name.replace(/\.[^.]*$/, '');
      const expected = execFileSync(convert, ['--page', 'html5', name], { cwd: inputDir });
      const got = readFileSync(join(unzipped, base + '.html'));
      if (!got.equals(expected)) fail(`dropped ${name}: its page in the ZIP differs`);
      else pass(`dropped ${name}: its page in the ZIP is the converter's (${zip.length} bytes of ZIP)`);
    }
  }

  // The code view edited: Save writes the edited page, in the page's own charset.
  {
    await tab.goto(pageUrl, { waitUntil: 'load' });
    await (await tab.$('#file')).uploadFile(join(inputDir, 'sheet_sjis.csv'));
    await tab.waitForFunction(() => document.getElementById('inputs').textContent.includes('文字コード'));
    await setForm(tab, formFor(['--page', 'classic']));
    await tab.click('#convert');
    await converted(tab);
    await tab.waitForFunction(() => document.getElementById('code').value.includes('<TABLE') || document.getElementById('code').value.includes('<table'));
    await tab.focus('#code');
    await tab.keyboard.down('Control');
    await tab.keyboard.press('End');
    await tab.keyboard.up('Control');
    await tab.keyboard.sendCharacter('<!-- 編集済み ①髙 -->');
    const page = await saved(tab, '#save', 'sheet_sjis.html', downloads);
    const expected = Buffer.concat([execFileSync(convert, ['--page', 'classic', '--charset', 'detect', 'sheet_sjis.csv'], { cwd: inputDir }),
                                    execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP932'], { input: '<!-- 編集済み ①髙 -->' })]);
    if (!page.equals(expected)) fail('the edited classic page is not the page with the edit, in Shift_JIS');
    else pass('the edited classic page is saved with the edit, in Shift_JIS');
  }

  // A conversion cancelled: nothing is made, and the next conversion runs as before.
  {
    await tab.goto(pageUrl, { waitUntil: 'load' });
    await (await tab.$('#file')).uploadFile(join(inputDir, 'large.csv'));
    await tab.waitForFunction(() => document.getElementById('inputs').textContent.includes('文字コード'));
    await setForm(tab, formFor(['--format', 'quoted']));
    await tab.click('#convert');
    await tab.waitForSelector('#cancel', { visible: true });
    await tab.click('#cancel');
    const message = await converted(tab);
    const made = await tab.$eval('#save', (el) => !el.disabled);
    if (message !== '変換を中止しました。' || made) fail(`cancelled: the page says "${message}", a page made: ${made}`);
    else pass('a cancelled conversion makes no page');
    await tab.click('#convert');
    await tab.waitForFunction(() => document.getElementById('messages').textContent === '変換しました。', { timeout: 120000 });
    pass('the conversion after a cancel runs');
  }

  // The preview runs none of the page's scripts and reaches nothing of the application.
  {
    await tab.goto(pageUrl, { waitUntil: 'load' });
    await (await tab.$('#file')).uploadFile(join(inputDir, 'hostile.csv'));
    await tab.waitForFunction(() => document.getElementById('inputs').textContent.includes('文字コード'));
    await setForm(tab, formFor(['--raw']));
    await tab.click('#convert');
    await converted(tab);
    await new Promise((r) => setTimeout(r, 500));
    const state = await tab.evaluate(() => ({ title: document.title, marked: !!window.kvPwned,
      frameScripts: (() => { try { return document.getElementById('preview').contentDocument !== null; } catch { return false; } })() }));
    if (state.title.includes('pwned') || state.marked) fail('a script of the previewed page ran');
    else if (state.frameScripts) fail('the application can reach into the preview (it is not sandboxed)');
    else pass('the preview ran no script and is a frame of its own');
  }

  // axe on the page itself, empty and with a page converted, at desktop and phone widths.
  for (const width of [1366, 390]) {
    await tab.setViewport({ width, height: 900 });
    for (const state of ['empty', 'converted']) {
      await tab.goto(pageUrl, { waitUntil: 'load' });
      if (state === 'converted') {
        await (await tab.$('#file')).uploadFile(join(inputDir, 'municipal.sjis.csv'));
        await tab.waitForFunction(() => document.getElementById('inputs').textContent.includes('文字コード'));
        await tab.click('#convert');
        await converted(tab);
      }
      // (Evaluated by the browser's tools, as the page's policy lets no other script in.)
      await tab.evaluate(axeSource);
      const result = await tab.evaluate(() => window.axe
        ? window.axe.run(document, { resultTypes: ['violations'] })
        : null);
      if (!result) { fail(`axe could not run at ${width} px`); continue; }
      for (const v of result.violations) {
        fail(`axe at ${width} px (${state}): ${v.id}: ${v.help}`);
        for (const node of v.nodes) console.log(`    ${node.target.join(' ')}: ${node.failureSummary}`);
      }
      if (result.violations.length === 0) pass(`axe at ${width} px (${state}): no violation, ${result.passes.length} rules passed`);
      if (state === 'converted' && width === 390) {
        // The preview at phone width: its table drawn before the picture is taken.
        await tab.waitForFunction(() => {
          const frame = document.getElementById('preview');
          return frame.contentDocument === null && frame.srcdoc.includes('<table');
        });
        const frame = await tab.waitForFrame((f) => f.url() === 'about:srcdoc', { timeout: 10000 });
        await frame.waitForSelector('table tr', { timeout: 10000 });
        await shot(tab, 'phone', { fullPage: true });
        // (A picture of the whole page leaves a frame's content out: the preview on its own.)
        if (shots) await (await tab.$('#step-preview')).screenshot({ path: join(shots, 'phone-preview.png') });
      }
    }
  }

  // The keyboard alone: Tab reaches every control, and a conversion runs and saves from the keys.
  {
    await tab.setViewport({ width: 1366, height: 900 });
    await tab.goto(pageUrl, { waitUntil: 'load' });
    await (await tab.$('#file')).uploadFile(join(inputDir, 'sheet_utf8.csv'));
    await tab.waitForFunction(() => document.getElementById('inputs').textContent.includes('文字コード'));
    await tab.evaluate(() => document.activeElement && document.activeElement.blur());
    const reached = new Set();
    let convertedByKeys = false;
    for (let i = 0; i < 80; i++) {
      await tab.keyboard.press('Tab');
      const id = await tab.evaluate(() => document.activeElement && document.activeElement.id);
      if (id) reached.add(id);
      if (id === 'convert' && !convertedByKeys) {
        await tab.keyboard.press('Enter');
        await converted(tab);
        convertedByKeys = true;
      }
    }
    const controls = await tab.$$eval('input, select, textarea, button, iframe, a[href]', (els) =>
      els.filter((el) => !el.disabled && el.offsetParent !== null).map((el) => el.id || el.getAttribute('href')));
    const missed = controls.filter((id) => !reached.has(id) && !id.startsWith('#') && !id.startsWith('page-'));
    // A group of radio buttons is one stop: the arrows move within it.
    if (!reached.has('page-html5') && !reached.has('page-classic')) missed.push('page kind');
    if (missed.length) fail(`not reached with Tab: ${missed.join(', ')}`);
    else pass(`Tab reaches all ${controls.length} controls`);
    if (!convertedByKeys) fail('Enter on 変換する did not convert');
    else pass('Enter on 変換する converts');
  }
} catch (e) {
  fail(`the run stopped: ${e.stack || e}`);
} finally {
  await browser.close();
}
if (requests.length) fail(`the page asked the network for: ${requests.join(' ')}`);
else pass('no request left the computer');
console.log(failures ? `web-app: ${failures} failures` : 'web-app: all passed');
process.exit(failures ? 1 : 0);

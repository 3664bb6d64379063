// Times one conversion in the browser's page (korvane-web.html from disk, the system's
// Chromium) from the click on 変換する to the page made, and samples the tab's memory while it
// runs: the resident memory of the page's renderer process (its worker included) and the
// main thread's JavaScript heap (performance.memory). Prints one JSON line.
// Usage: node bench/web.mjs PAGE.html INPUT [OPTION=VALUE...] [--shot PNG]
import { readFileSync, readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../tests/web/package.json'));
const puppeteer = (await import(require.resolve('puppeteer-core'))).default;

const args = process.argv.slice(2);
const [pagePath, input] = args;
const shotAt = args.indexOf('--shot');
const shot = shotAt > 0 ? args[shotAt + 1] : '';
const form = args.slice(2).filter((a, i) => a.includes('=') && args[i + 1] !== a);

function rssOf(pid) {
  try {
    const m = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) * 1024 : 0;
  } catch { return 0; }
}
function childrenOf(pid) {
  const out = [];
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(d));
    } catch { /* gone */ }
  }
  return out;
}
function descendants(pid) {
  const all = [];
  for (const c of childrenOf(pid)) all.push(c, ...descendants(c));
  return all;
}
function renderers(browserPid) {
  return descendants(browserPid).filter((p) => {
    try { return readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer'); } catch { return false; }
  });
}

const root = process.getuid && process.getuid() === 0;
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: [...(root ? ['--no-sandbox'] : []), '--disable-gpu', '--enable-precise-memory-info', ...(process.env.GCFLAG ? ['--js-flags=--expose-gc'] : [])],
});
try {
  const tab = await browser.newPage();

  await tab.setViewport({ width: 1366, height: 900 });
  await tab.goto(pathToFileURL(pagePath).href, { waitUntil: 'load' });
  await (await tab.$('#file')).uploadFile(input);
  await tab.waitForFunction(() => /文字コード|できません/.test(document.getElementById('inputs').textContent), { timeout: 600000 });
  for (const pair of form) {
    const [key, value] = pair.split('=');
    await tab.evaluate((k, v) => {
      const el = document.getElementById(k);
      if (el.type === 'checkbox' || el.type === 'radio') el.checked = v === '1';
      else el.value = v;
      el.dispatchEvent(new Event('change', { bubbles: true }));
      el.dispatchEvent(new Event('input', { bubbles: true }));
    }, key, value);
  }
  const pids = renderers(browser.process().pid);
  const baseline = pids.reduce((n, p) => n + rssOf(p), 0);
  let peak = baseline;
  const browserPid = browser.process().pid;
  const browserBaseline = rssOf(browserPid);
  let browserPeak = browserBaseline;
  let heapPeak = 0;
  const perProcess = {};
  for (const p of pids) perProcess['start ' + p] = rssOf(p);
  let shotTaken = !shot;
  const sampler = setInterval(() => {
    const each = renderers(browserPid).map((p) => [p, rssOf(p)]);
    for (const [p, r] of each) perProcess[p] = Math.max(perProcess[p] || 0, r);
    peak = Math.max(peak, each.reduce((n, [, r]) => n + r, 0));
    browserPeak = Math.max(browserPeak, rssOf(browserPid));
  }, 50);
  const started = Date.now();
  await tab.click('#convert');
  for (;;) {
    const state = await tab.evaluate(() => ({
      done: document.getElementById('progress-box').hidden && document.getElementById('messages').textContent.length > 0,
      heap: performance.memory ? performance.memory.usedJSHeapSize : 0,
      progress: document.getElementById('progress').value,
    }));
    heapPeak = Math.max(heapPeak, state.heap);
    if (!shotTaken && state.progress > 300) {
      await (await tab.$('#step-format')).screenshot({ path: shot });
      shotTaken = true;
    }
    if (state.done) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const seconds = (Date.now() - started) / 1000;
  clearInterval(sampler);
  const message = await tab.$eval('#messages', (el) => el.textContent);
  const size = await tab.evaluate(() => document.getElementById('result').selectedOptions[0]?.textContent || '');
  console.log(JSON.stringify({ input, seconds, renderersBaselineBytes: baseline, renderersPeakBytes: peak, browserBaselineBytes: browserBaseline, browserPeakBytes: browserPeak, jsHeapPeakBytes: heapPeak, perProcess, message, page: size }));
} finally {
  await browser.close();
}

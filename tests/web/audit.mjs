// Runs axe-core in the system's Chromium over each page named on the command line, at a
// desktop's width (1366 px) and a phone's (390 px), and at the phone's width in dark mode, and
// prints every accessibility violation; exits 1 when there is any.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
const pages = process.argv.slice(2);
if (pages.length === 0) {
  console.error('usage: node audit.mjs PAGE.html...');
  process.exit(2);
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  // The sandbox needs user namespaces, which a container or root often lacks; the pages are our own.
  args: ['--no-sandbox', '--disable-gpu'],
});
let violations = 0;
try {
  const views = [
    { name: '1366px', width: 1366, height: 768, dark: false },
    { name: '390px', width: 390, height: 844, dark: false },
    { name: '390px dark', width: 390, height: 844, dark: true },
  ];
  for (const path of pages) {
    for (const view of views) {
      const tab = await browser.newPage();
      await tab.setViewport({ width: view.width, height: view.height });
      await tab.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: view.dark ? 'dark' : 'light' }]);
      await tab.goto(pathToFileURL(path).href, { waitUntil: 'load', timeout: 60000 });
      await tab.addScriptTag({ content: axeSource });
      // Every rule, best practices included, but one: a page that is one table named by its
      // caption has no heading of its own to give.
      const result = await tab.evaluate(() =>
        window.axe.run(document, { resultTypes: ['violations'], rules: { 'page-has-heading-one': { enabled: false } } }));
      for (const v of result.violations) {
        violations += 1;
        console.log(`${path} at ${view.name}: ${v.id} (${v.impact}): ${v.help}`);
        for (const node of v.nodes) console.log(`    ${node.target.join(' ')}: ${node.failureSummary}`);
      }
      console.log(`${path} at ${view.name}: ${result.violations.length} violations, ${result.passes.length} rules passed`);
      await tab.close();
    }
  }
} finally {
  await browser.close();
}
process.exit(violations === 0 ? 0 : 1);

// Reads a page's accessibility tree in the system's Chromium (the tree a screen reader is given)
// and checks that its column headers have the names given: each argument after the page is
// NAME, and the page's column headers, in order, must include them all as their names. Prints
// the column headers' names and the scrolling box's; exits 1 when one is missing.
import puppeteer from 'puppeteer-core';
import { pathToFileURL } from 'node:url';

const [path, ...wanted] = process.argv.slice(2);
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
let missing = 0;
try {
  const tab = await browser.newPage();
  await tab.goto(pathToFileURL(path).href, { waitUntil: 'load' });
  const cdp = await tab.createCDPSession();
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const named = (role) => nodes.filter((n) => n.role?.value === role).map((n) => n.name?.value ?? '');
  const headers = named('columnheader');
  console.log(`${path}: region ${JSON.stringify(named('region'))}`);
  console.log(`${path}: column headers ${JSON.stringify(headers)}`);
  for (const name of wanted) {
    if (!headers.includes(name)) {
      console.log(`${path}: no column header named ${JSON.stringify(name)}`);
      missing += 1;
    }
  }
} finally {
  await browser.close();
}
process.exit(missing === 0 ? 0 : 1);

// Checks in the system's Chromium, at a phone's width (390 px), that a long and wide table
// scrolls inside its box and that its head and its row heads stay in view there: the box is
// scrolled down and sideways, and the head's top must stay at the box's top, a row head's left
// edge at the box's left, and the head's corner over them at its top left. Exits 1 when any of
// them moved with the rows.
import puppeteer from 'puppeteer-core';
import { pathToFileURL } from 'node:url';

const path = process.argv[2];
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
let failed = 0;
try {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 390, height: 844 });
  await tab.goto(pathToFileURL(path).href, { waitUntil: 'load' });
  const seen = await tab.evaluate(() => {
    const box = document.querySelector('.kv-scroll');
    const before = { scrollsDown: box.scrollHeight > box.clientHeight, scrollsSideways: box.scrollWidth > box.clientWidth };
    box.scrollTop = 400;
    box.scrollLeft = 300;
    const b = box.getBoundingClientRect();
    const head = document.querySelector('.kv-table > thead').getBoundingClientRect();
    const rowHead = document.querySelector('.kv-table > tbody > tr:nth-child(20) > th').getBoundingClientRect();
    const corner = document.querySelector('.kv-table > thead > tr > .kv-corner').getBoundingClientRect();
    return { ...before, scrolledTop: box.scrollTop, scrolledLeft: box.scrollLeft,
             headOffset: head.top - b.top, rowHeadOffset: rowHead.left - b.left,
             cornerOffset: Math.max(Math.abs(corner.left - b.left), Math.abs(corner.top - b.top)) };
  });
  console.log(`${path}: ${JSON.stringify(seen)}`);
  if (!seen.scrollsDown || !seen.scrollsSideways || seen.scrolledTop === 0 || seen.scrolledLeft === 0) {
    console.log(`${path}: the box does not scroll both ways`);
    failed = 1;
  }
  if (Math.abs(seen.headOffset) > 1 || Math.abs(seen.rowHeadOffset) > 1 || seen.cornerOffset > 1) {
    console.log(`${path}: the head or the row heads scrolled away`);
    failed = 1;
  }
} finally {
  await browser.close();
}
process.exit(failed);

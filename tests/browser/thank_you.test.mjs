// What a shopper keeps and what a shopper sees when something goes wrong, in
// headless Chromium against the demo shop: a purchase ends on a thank-you
// page that shows the order's number, lines and totals, and the same number
// is in the shop's mail and in the shopper's own copy (kovhost's outbox); a
// required field left empty shows the shop's error page with a way back to
// the details; a missing page is the shop's 404 page. axe-core finds
// nothing serious or critical on these pages at 1280 and 390 px, and none
// of them is wider than the window. Screenshots go to <build>/artifacts.
//
// Usage: KOV_BUILD_DIR=<cmake build folder> node --test thank_you.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const axePath = require.resolve('axe-core/axe.min.js');
const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '..', '..');
const buildDir = path.resolve(process.env.KOV_BUILD_DIR ?? path.join(sourceDir, 'build'));
const artifactsDir = path.join(buildDir, 'artifacts');
const cardNumber = '4111111111111111';
const shopperEmail = 'ada@example.org';
const widths = [1280, 390];

function findChromium() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // try the next name
    }
  }
  throw new Error('chromium was not found on PATH (set CHROMIUM_PATH)');
}

function startServer(dataDir) {
  const binary = path.join(buildDir, 'kovhost');
  assert.ok(existsSync(binary), `${binary} has not been built`);
  const server = spawn(binary, [
    '--site', path.join(sourceDir, 'site'), '--data', dataDir, '--address', '127.0.0.1',
    '--port', '0', '--module', path.join(buildDir, 'libkovbasket.so'),
    '--site-domain', 'shop.example',
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`kovhost did not start:\n${output}`)), 20000);
    server.stdout.setEncoding('utf8').on('data', (chunk) => {
      output += chunk;
      const found = /kovhost listening on (http:\/\/\S+?)\/?\s/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1] + '/');
      }
    });
    server.stderr.setEncoding('utf8').on('data', (chunk) => { output += chunk; });
    server.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`kovhost exited (${code ?? signal}) before listening:\n${output}`));
    });
  });
  return { server, address };
}

function stopServer(server) {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => server.kill('SIGKILL'), 10000);
    server.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    server.kill('SIGTERM');
  });
}

// Serious and critical axe-core findings, and anything the server's
// Content-Security-Policy blocked on the page (axe runs through the
// debugging channel, which the policy does not govern).
async function accessibilityProblems(page) {
  await page.evaluate(readFileSync(axePath, 'utf8'));
  const results = await page.evaluate(() => window.axe.run(document));
  const blocked = await page.evaluate(() => window.kovBlockedByPolicy ?? []);
  return results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
    .concat(blocked.map((b) => `blocked by the Content-Security-Policy: ${b}`));
}

// The page as it stands at each width: axe-core, no sideways scrolling, a
// screenshot named after `name`.
async function checkAtEveryWidth(page, name) {
  for (const width of widths) {
    await page.setViewportSize({ width, height: 900 });
    assert.deepEqual(await accessibilityProblems(page), [], `${name} at ${width} px`);
    const { scroll, inner } = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth, inner: window.innerWidth,
    }));
    assert.ok(scroll <= inner, `${name} at ${width} px is ${scroll} px wide`);
    await page.screenshot({ path: path.join(artifactsDir, `${name}-${width}.png`), fullPage: true });
  }
  await page.setViewportSize({ width: widths[0], height: 900 });
}

// The mails of the outbox, waiting for the delivery worker to bring `count`.
async function outboxMails(outbox, count) {
  for (let wait = 0; wait < 200; ++wait) {
    const names = existsSync(outbox) ? readdirSync(outbox).filter((n) => n.endsWith('.eml')) : [];
    if (names.length >= count) return names.map((n) => readFileSync(path.join(outbox, n), 'utf8'));
    await sleep(50);
  }
  return [];
}

let dataDir;
let running;
let baseURL;
let browser;
let page;

const url = (relative) => new URL(relative, baseURL).href;

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  dataDir = mkdtempSync(path.join(tmpdir(), 'kovhost-thanks-'));
  running = startServer(dataDir);
  baseURL = await running.address;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: widths[0], height: 900 } });
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      (window.kovBlockedByPolicy ??= []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  page = await context.newPage();
});

after(async () => {
  await browser?.close();
  if (running) await stopServer(running.server);
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function fillDetails({ billingName }) {
  await page.locator('input[name="PAYMENTMETHOD"][value="Credit Card"]').check();
  await page.locator('select[name="CardType"]').selectOption('VISA');
  await page.locator('input[name="CCNUMBER"]').fill(cardNumber);
  await page.locator('input[name="EXPMO"]').fill('12');
  await page.locator('input[name="EXPYE"]').fill('2031');
  await page.locator('input[name="CCNAME"]').fill('Ada Lovelace');
  await page.locator('input[name="bNAME"]').fill(billingName);
  await page.locator('textarea[name="bADDRESS1"]').fill('1 Harbour Row');
  await page.locator('input[name="bCITY"]').fill('Portland');
  await page.locator('select[name="bSTATE"]').selectOption('Maine');
  await page.locator('input[name="bZIPCODE"]').fill('04101');
  await page.locator('select[name="bCOUNTRY"]').selectOption('United States of America');
  await page.locator('input[name="bPHONE"]').fill('555 0100');
  await page.locator('input[name="bEMAIL"]').fill(shopperEmail);
}

test('a purchase ends on a thank-you page whose number is in both mails', async () => {
  await page.goto(url('index.html'));
  const card = page.locator('#p-tee-organic');
  await card.locator('select[name="size"]').selectOption('M');
  await card.locator('input[name^="kovBuyMe="]').fill('2');
  await Promise.all([page.waitForURL(/basket\.html/), card.locator('button[type="submit"]').click()]);
  await Promise.all([page.waitForURL(/checkout-info\.html/), page.locator('#checkout').click()]);

  // A required field left empty: the shop's own error page, with the way back.
  await fillDetails({ billingName: '' });
  const [refused] = await Promise.all([
    page.waitForResponse((response) => /checkout-confirm\.html/.test(response.url())),
    page.locator('#review-order').click(),
  ]);
  assert.equal(refused.status(), 400);
  await page.waitForLoadState('load');
  assert.equal((await page.locator('h1').textContent()).trim(), 'This page could not be shown');
  assert.equal(await page.locator('header.site-header').count(), 1);
  assert.equal(await page.locator('footer.site-footer').count(), 1);
  assert.match(await page.locator('.error-message').first().textContent(),
    /The billing name was not given a value\./);
  const back = page.locator('#error-back');
  assert.match(await back.getAttribute('href'), /^\/checkout-info\.html/);
  await checkAtEveryWidth(page, 'error-details');
  await Promise.all([page.waitForURL(/checkout-info\.html/), back.click()]);

  await fillDetails({ billingName: 'Ada Lovelace' });
  await Promise.all([page.waitForURL(/checkout-confirm\.html/), page.locator('#review-order').click()]);
  const reviewTotal = (await page.locator('#confirm-total').textContent()).trim();
  await Promise.all([page.waitForURL(/checkout-send\.html/), page.locator('#place-order').click()]);

  // The thank-you page: the number, the line and the totals of the order.
  assert.match(await page.locator('h1').first().textContent(), /Thank you/);
  const number = (await page.locator('#order-number').textContent()).trim();
  assert.match(number, /^[0-9]{3}-[0-9]{3,}$/);
  const summary = page.locator('section.order-summary');
  assert.equal(await summary.isVisible(), true);
  const rows = summary.locator('table.order-lines tbody tr');
  assert.equal(await rows.count(), 1);
  assert.equal((await rows.first().locator('td.kov-qty').textContent()).trim(), '2');
  assert.match(await rows.first().locator('td.kov-item').textContent(), /Organic Cotton Tee\s+M\b/);
  assert.equal((await page.locator('#order-total').textContent()).trim(), reviewTotal);
  assert.match(await page.locator('.confirmation-note').textContent(), new RegExp(shopperEmail));
  assert.doesNotMatch(await page.content(), /kovHostError/);
  await checkAtEveryWidth(page, 'thank-you');

  // The shop's mail and the shopper's copy carry the number the page showed.
  const mails = await outboxMails(path.join(dataDir, 'outbox'), 2);
  assert.equal(mails.length, 2, 'two mails in the outbox');
  const shop = mails.find((mail) => /^To: orders@harbour-and-pine\.example\r$/m.test(mail));
  const copy = mails.find((mail) => new RegExp(`^To: ${shopperEmail}\\r$`, 'm').test(mail));
  assert.ok(shop, 'the shop has its mail');
  assert.ok(copy, 'the shopper has a copy');
  for (const mail of [shop, copy]) {
    assert.match(mail, new RegExp(`Order Number:  ${number}\\r\\n`));
    assert.ok(mail.includes(`          Total:  ${reviewTotal}\r\n`), `the total ${reviewTotal}`);
    assert.doesNotMatch(mail, new RegExp(cardNumber));
  }
  assert.match(shop, new RegExp(`^Message-ID: <order-${number}@shop\\.example>\\r$`, 'm'));
  assert.match(copy, new RegExp(`^Message-ID: <order-${number}\\.2@shop\\.example>\\r$`, 'm'));
  assert.match(copy, new RegExp(`^Subject: Your Harbour and Pine order ${number}\\r$`, 'm'));
});

test('a missing page is the shop\'s own, with the way back to where the visitor was', async () => {
  await page.goto(url('basket.html'));
  const response = await page.goto(url('no-such-page.html'), { referer: url('basket.html') });
  assert.equal(response.status(), 404);
  assert.equal(await page.locator('header.site-header').count(), 1);
  assert.equal(await page.locator('#error-back').getAttribute('href'), '/basket.html');
  await checkAtEveryWidth(page, 'error-404');
  await Promise.all([page.waitForURL(/basket\.html/), page.locator('#error-back').click()]);
});

// A purchase through the demo shop's checkout pages in headless Chromium:
// one product into the basket, the details page (with a blank required field
// first, which the confirmation page refuses with its message), the review
// page and the send page; then the order file and the mail in the data
// folder. Screenshots of the three checkout pages go to the build folder's
// artifacts/.
//
// The demo configuration "Main" (site/setup/first-start.sql) gathers the
// details automatically, checks stock, files each order under Orders/ and
// sends no PGP; kovhost keeps the mail in its outbox.
//
// Usage: KOV_BUILD_DIR=<cmake build folder> node --test checkout.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '..', '..');
const buildDir = path.resolve(process.env.KOV_BUILD_DIR ?? path.join(sourceDir, 'build'));
const artifactsDir = path.join(buildDir, 'artifacts');
const cardNumber = '4111111111111111';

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
    '--site', path.join(sourceDir, 'site'),
    '--data', dataDir,
    '--address', '127.0.0.1',
    '--port', '0',
    '--module', path.join(buildDir, 'libkovbasket.so'),
  ], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`kovhost did not start within 20 s:\n${output}`)), 20000);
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
  return { server, address, log: () => output };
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

let dataDir;
let running;
let baseURL;
let browser;
let page;

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  dataDir = mkdtempSync(path.join(tmpdir(), 'kovhost-checkout-'));
  running = startServer(dataDir);
  baseURL = await running.address;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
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
  await page.locator('input[name="sNAME"]').fill('Charles Babbage');
}

test('a visitor checks out: details, review, order sent and filed', async () => {
  await page.goto(new URL('index.html', baseURL).href);
  const card = page.locator('#p-tee-organic');
  await card.locator('select[name="size"]').selectOption('M');
  await card.locator('input[name^="kovBuyMe="]').fill('1');
  await Promise.all([page.waitForURL(/basket\.html/), card.locator('button[type="submit"]').click()]);
  const token = new URL(page.url()).searchParams.get('kovToken');
  assert.ok(token, 'the basket page carries the token');

  await Promise.all([page.waitForURL(/checkout-info\.html/), page.locator('#checkout').click()]);
  assert.equal(await page.getByText('Payment Information').count(), 1);
  assert.equal(await page.locator('b', { hasText: 'Name:' }).count(), 1, 'the billing name is bold');

  // A required field left blank: the review page says which one.
  await fillDetails({ billingName: '' });
  await page.screenshot({ path: path.join(artifactsDir, 'checkout-info.png'), fullPage: true });
  const refused = await Promise.all([
    page.waitForResponse((response) => /checkout-confirm\.html/.test(response.url())),
    page.locator('#review-order').click(),
  ]);
  assert.equal(refused[0].status(), 400);
  await page.waitForLoadState('load');
  assert.match(await page.content(), /The billing name was not given a value\./);

  await page.goBack();
  await page.waitForURL(/checkout-info\.html/);
  await fillDetails({ billingName: 'Ada Lovelace' });
  await Promise.all([page.waitForURL(/checkout-confirm\.html/), page.locator('#review-order').click()]);
  assert.equal((await page.locator('#confirm-total').textContent()).trim().startsWith('$'), true);
  const review = await page.content();
  assert.match(review, /\*{12}1111/, 'the review shows the last four digits only');
  assert.doesNotMatch(review.replace(/value="[^"]*"/g, ''), new RegExp(cardNumber));
  assert.match(review, /Charles Babbage/);
  await page.screenshot({ path: path.join(artifactsDir, 'checkout-confirm.png'), fullPage: true });

  await Promise.all([page.waitForURL(/checkout-send\.html/), page.locator('#place-order').click()]);
  assert.match(await page.locator('h1').first().textContent(), /Thank you/);
  assert.doesNotMatch(await page.content(), /kovHostError/);
  await page.screenshot({ path: path.join(artifactsDir, 'checkout-send.png'), fullPage: true });

  // The order was filed and mailed, with the card number masked (no PGP).
  const orders = path.join(dataDir, 'files', 'Orders');
  const filed = readdirSync(orders).filter((name) => name.endsWith('.txt'));
  assert.equal(filed.length, 1, `one order file in ${orders}`);
  const order = readFileSync(path.join(orders, filed[0]), 'utf8');
  assert.match(order, /Product ID:\s+tee-organic/);
  assert.match(order, /Number:\s+\*{12}1111/);
  assert.doesNotMatch(order, new RegExp(cardNumber));
  const outbox = path.join(dataDir, 'outbox');
  const mails = readdirSync(outbox).filter((name) => name.endsWith('.eml'));
  assert.equal(mails.length, 1);
  assert.match(readFileSync(path.join(outbox, mails[0]), 'utf8'), /To: orders@harbour-and-pine\.example/);

  // The basket is empty now.
  await page.goto(new URL(`basket.html?kovToken=${token}`, baseURL).href);
  assert.equal(await page.locator('tbody.lines tr.line').count(), 0);
});

// The demo basket as a new shopper tries it, in headless Chromium: offers
// that show what they saved, a basket that survives reload, Back and a new
// tab, a notice for a quantity that was not taken, checkout only with lines,
// a phone layout with labelled amounts and full-size touch targets, the
// styled 404 page and the favicon; axe-core over every page kind, and
// screenshots at 1280 and 390 px in <build>/artifacts.
//
// Usage: KOV_BUILD_DIR=<cmake build folder> node --test basket_trust.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);
const axePath = require.resolve('axe-core/axe.min.js');
const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '..', '..');
const buildDir = path.resolve(process.env.KOV_BUILD_DIR ?? path.join(sourceDir, 'build'));
const artifactsDir = path.join(buildDir, 'artifacts');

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

let dataDir;
let running;
let baseURL;
let browser;
let desktop;

const url = (relative) => new URL(relative, baseURL).href;

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  dataDir = mkdtempSync(path.join(tmpdir(), 'kovhost-trust-'));
  running = startServer(dataDir);
  baseURL = await running.address;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  desktop = await noteBlockedByPolicy(await browser.newContext({ viewport: { width: 1280, height: 900 } }));
});

after(async () => {
  await browser?.close();
  if (running) await stopServer(running.server);
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

// Serious and critical axe-core findings on the page as it stands, and
// anything the server's Content-Security-Policy blocked on it. axe-core is
// evaluated through the browser's debugging channel, which the policy (no
// inline scripts) does not govern, as a script tag would be.
async function accessibilityProblems(page) {
  await page.evaluate(readFileSync(axePath, 'utf8'));
  const results = await page.evaluate(() => window.axe.run(document));
  const blocked = await page.evaluate(() => window.kovBlockedByPolicy ?? []);
  return results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`)
    .concat(blocked.map((b) => `blocked by the Content-Security-Policy: ${b}`));
}

// Every page of the context notes what the Content-Security-Policy blocks.
async function noteBlockedByPolicy(context) {
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (event) => {
      (window.kovBlockedByPolicy ??= []).push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return context;
}

async function add(page, productId, quantity) {
  const card = page.locator(`#p-${productId}`);
  await card.locator('input[name^="kovBuyMe="]').fill(String(quantity));
  await Promise.all([page.waitForURL(/basket\.html/), card.getByRole('button', { name: 'Add to basket' }).click()]);
}

async function lines(page) {
  return page.locator('tbody.lines tr.line').evaluateAll((rows) => rows.map((row) => ({
    product: row.dataset.product,
    quantity: row.querySelector('td.qty input').value,
    was: row.querySelector('.line-price .was').textContent.trim(),
    price: row.querySelector('.line-price .now').textContent.trim(),
  })));
}

test('offers show what they save, and the basket survives reload, Back and a new tab', async () => {
  const page = await desktop.newPage();
  await page.goto(url('index.html'));
  assert.deepEqual(await accessibilityProblems(page), [], 'catalog');
  // Quantity fields ask phones for the number pad.
  const quantity = page.locator('#p-tee-organic input[name^="kovBuyMe="]');
  assert.equal(await quantity.getAttribute('inputmode'), 'numeric');
  assert.equal(await quantity.getAttribute('min'), '1');
  // An empty basket offers no checkout.
  await page.goto(url('basket.html'));
  assert.equal(await page.locator('#checkout').count(), 0);
  await page.goBack();

  await add(page, 'tee-organic', 3);
  const basketAddress = page.url();
  assert.match(basketAddress, /basket\.html\?kovToken=[0-9A-Z]+$/, 'the POST was answered with a redirect');
  // Three tees at 24.00, the third free: the undiscounted amount beside.
  assert.deepEqual(await lines(page), [
    { product: 'tee-organic', quantity: '3', was: '72.00', price: 'US$48.00' },
  ]);
  assert.equal(await page.locator('#checkout').isVisible(), true);
  assert.deepEqual(await accessibilityProblems(page), [], 'basket with a line');
  await page.screenshot({ path: path.join(artifactsDir, 'basket-trust-1280.png'), fullPage: true });

  // Reload repeats the GET, never the POST.
  await page.reload();
  assert.equal((await lines(page)).length, 1);
  // Back to the catalog and forward again: still one line.
  await page.goBack();
  assert.match(page.url(), /index\.html/);
  await page.goForward();
  assert.equal((await lines(page)).length, 1);

  // A new tab and a typed address without the token: the cookie finds it.
  const tab = await desktop.newPage();
  await tab.goto(url('basket.html'));
  assert.deepEqual((await lines(tab)).map((l) => [l.product, l.quantity]), [['tee-organic', '3']]);
  await tab.close();

  // The product page sells the same product at the same price.
  await page.goto(url('product-mug-stoneware.html'));
  assert.equal((await page.locator('.price').textContent()).trim(), 'US$14.50');
  assert.deepEqual(await accessibilityProblems(page), [], 'product page');
  await add(page, 'mug-stoneware', 1);
  assert.deepEqual((await lines(page)).map((l) => [l.product, l.was, l.price]), [
    ['tee-organic', '72.00', 'US$48.00'],
    ['mug-stoneware', '', 'US$14.50'],
  ]);
  assert.equal(await page.locator('.line-price .was').nth(1).isVisible(), false,
    'no undiscounted amount where no offer applied');
  await page.close();
});

test('a quantity that was not taken says so', async () => {
  const shopper = await noteBlockedByPolicy(await browser.newContext({ viewport: { width: 1280, height: 900 } }));
  const page = await shopper.newPage();
  await page.goto(url('index.html'));
  await add(page, 'tee-organic', 3);
  assert.equal(await page.locator('#quantity-notice').isVisible(), false);
  await page.goBack();
  await add(page, 'candles-beeswax', 'abc');
  const notice = page.locator('#quantity-notice');
  assert.equal(await notice.isVisible(), true);
  assert.match(await notice.textContent(), /whole number from 1 to 1000000/);
  assert.equal((await lines(page)).some((l) => l.product === 'candles-beeswax'), false);

  // A changed quantity that is too large leaves the line and says so too.
  await page.locator('tr[data-product="tee-organic"] td.qty input').fill('5000000');
  await Promise.all([page.waitForURL(/basket\.html/), page.locator('#update-basket').click()]);
  assert.equal(await page.locator('#quantity-notice').isVisible(), true);
  assert.equal((await lines(page)).find((l) => l.product === 'tee-organic').quantity, '3');
  // The basket shown afresh has no notice.
  await page.goto(url('basket.html'));
  assert.equal(await page.locator('#quantity-notice').isVisible(), false);
  await shopper.close();
});

test('on a phone every amount is labelled and every target is 44 px', async () => {
  const phone = await noteBlockedByPolicy(
    await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }));
  const page = await phone.newPage();
  await page.goto(url('index.html'));
  await page.screenshot({ path: path.join(artifactsDir, 'catalog-trust-390.png'), fullPage: true });
  await add(page, 'tote-canvas', 2);
  const labels = await page.locator('tr.line td[data-label]').evaluateAll((cells) =>
    cells.map((cell) => getComputedStyle(cell, '::before').content));
  assert.deepEqual(labels, ['"Price"', '"Quantity"', '"Subtotal"', '"Shipping"', '"Total"']);
  const small = await page.evaluate(() =>
    [...document.querySelectorAll('main button, main a.button, main input, main select, .site-nav a')]
      .filter((el) => el.offsetParent !== null && !el.classList.contains('visually-hidden'))
      .map((el) => [el.outerHTML.slice(0, 60), el.getBoundingClientRect()])
      .filter(([, box]) => box.height < 44 || box.width < 44)
      .map(([html, box]) => `${html} ${box.width}x${box.height}`));
  assert.deepEqual(small, []);
  assert.deepEqual(await accessibilityProblems(page), [], 'basket on a phone');
  await page.screenshot({ path: path.join(artifactsDir, 'basket-trust-390.png'), fullPage: true });
  await phone.close();
});

test('a missing page is the shop\'s own 404, and the favicon is there', async () => {
  const page = await desktop.newPage();
  const answer = await page.goto(url('no-such-page.html'));
  assert.equal(answer.status(), 404);
  assert.equal(await page.getByRole('link', { name: 'Back to the shop' }).isVisible(), true);
  assert.deepEqual(await accessibilityProblems(page), [], '404 page');
  await page.setViewportSize({ width: 390, height: 844 });
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
  assert.equal(overflow, false, 'the 404 page fits a phone');
  const icon = await page.request.get(url('favicon.ico'));
  assert.equal(icon.status(), 200);
  assert.equal(icon.headers()['content-type'], 'image/x-icon');
  await page.close();
});

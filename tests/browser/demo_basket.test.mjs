// A visitor's walk through the demo shop in headless Chromium: two products
// into the basket from the catalog, one quantity changed, one line removed,
// and the totals read off the page after every step. The expected amounts
// follow from the catalog's prices and the rules in site/setup/first-start.sql:
//
//   tee   24.00 x 1, buy two get one free (not yet)   = 24.00, shipping 1.50 a unit
//   mugs  14.50 x 2, 15% off four or more (not yet)   = 29.00, parcel by weight 4.95
//   mugs  14.50 x 4, 15% off the line (8.70)          = 49.30, 1.6 kg still 4.95
//
// Usage: tests/browser/run.sh <cmake build folder> demo_basket.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const sourceDir = path.resolve(here, '..', '..');
const buildDir = path.resolve(process.env.KOV_BUILD_DIR ?? path.join(sourceDir, 'build'));
const artifactsDir = path.join(buildDir, 'artifacts');

// The browser is the user's: a setting, or chromium on PATH.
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

// Starts kovhost on an ephemeral loopback port and gives its address once it
// prints that it listens.
function startServer(dataDir) {
  const binary = path.join(buildDir, 'kovhost');
  assert.ok(existsSync(binary), `${binary} has not been built`);
  const server = spawn(
    binary,
    [
      '--site', path.join(sourceDir, 'site'),
      '--data', dataDir,
      '--address', '127.0.0.1',
      '--port', '0',
      '--module', path.join(buildDir, 'libkovbasket.so'),
    ],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let output = '';
  const address = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`kovhost did not start within 20 s:\n${output}`)), 20000);
    const look = (chunk) => {
      output += chunk;
      const found = /kovhost listening on (http:\/\/\S+?)\/?\s/.exec(output);
      if (found) {
        clearTimeout(timer);
        resolve(found[1] + '/');
      }
    };
    server.stdout.setEncoding('utf8').on('data', look);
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
const failedResponses = [];

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  dataDir = mkdtempSync(path.join(tmpdir(), 'kovhost-browser-'));
  running = startServer(dataDir);
  baseURL = await running.address;
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    // This machine's network is closed: keep Chromium from calling home.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  page.on('response', (response) => {
    if (response.status() >= 400) failedResponses.push(`${response.status()} ${response.url()}`);
  });
});

after(async () => {
  await browser?.close();
  if (running) await stopServer(running.server);
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

async function addToBasket(productId, choices, quantity) {
  const card = page.locator(`#p-${productId}`);
  for (const [name, value] of Object.entries(choices)) {
    await card.locator(`select[name="${name}"]`).selectOption(value);
  }
  await card.locator('input[name^="kovBuyMe="]').fill(String(quantity));
  await Promise.all([page.waitForURL(/basket\.html/), card.locator('button[type="submit"]').click()]);
}

async function basketLines() {
  return page.locator('tbody.lines tr.line').evaluateAll((rows) =>
    rows.map((row) => ({
      product: row.dataset.product,
      details: [...row.querySelectorAll('.details .q')].map((q) => q.textContent.trim()),
      quantity: row.querySelector('td.qty input').value,
      price: row.querySelector('.line-price .now').textContent.trim(),
      shipping: row.querySelector('.line-shipping').textContent.trim(),
      total: row.querySelector('.line-total').textContent.trim(),
    })));
}

async function totals() {
  const read = async (id) => (await page.locator(`#${id}`).textContent()).trim();
  return {
    subtotal: await read('basket-subtotal'),
    shipping: await read('basket-shipping'),
    total: await read('basket-total'),
  };
}

function tokenOf(url) {
  return new URL(url).searchParams.get('kovToken');
}

test('a visitor fills, changes and trims the basket', async () => {
  await page.goto(new URL('index.html', baseURL).href);
  assert.equal(await page.locator('article.product').count() >= 6, true, 'six or more products');

  // The host hands a first-time visitor a token and puts it in every link.
  const basketLink = await page.locator('.site-nav a[href*="basket.html"]').getAttribute('href');
  assert.match(basketLink, /kovToken=[0-9A-Z]+/);

  await addToBasket('tee-organic', { size: 'M', colour: 'Navy' }, 1);
  const token = tokenOf(page.url());
  assert.ok(token, `the basket page address carries the token: ${page.url()}`);
  assert.deepEqual((await basketLines()).map((line) => line.product), ['tee-organic']);

  await Promise.all([page.waitForURL(/index\.html/), page.getByRole('link', { name: 'Continue shopping' }).click()]);
  assert.equal(tokenOf(page.url()), token, 'the token travels back to the catalog');
  await addToBasket('mug-stoneware', { glaze: 'Slate' }, 2);
  assert.equal(tokenOf(page.url()), token);

  let lines = await basketLines();
  assert.deepEqual(lines.map((line) => [line.product, line.quantity, line.price, line.shipping]), [
    ['tee-organic', '1', 'US$24.00', 'US$1.50'],
    ['mug-stoneware', '2', 'US$29.00', 'US$4.95'],
  ]);
  assert.deepEqual(lines[0].details, ['M', 'Navy', 'Organic cotton, relaxed fit'],
    'the chosen size and colour are kept');
  assert.deepEqual(lines[1].details, ['Slate', '', 'Hand-glazed, 350 ml']);
  assert.deepEqual(await totals(), { subtotal: 'US$53.00', shipping: 'US$6.45', total: 'US$59.45' });

  // Four mugs earn the 15 % line discount; 1.6 kg still ships at the base rate.
  await page.locator('tr[data-product="mug-stoneware"] td.qty input').fill('4');
  await Promise.all([page.waitForURL(/basket\.html/), page.locator('#update-basket').click()]);
  await page.waitForLoadState('load');
  lines = await basketLines();
  assert.deepEqual(lines.map((line) => [line.product, line.quantity, line.price, line.total]), [
    ['tee-organic', '1', 'US$24.00', 'US$25.50'],
    ['mug-stoneware', '4', 'US$49.30', 'US$54.25'],
  ]);
  assert.deepEqual(await totals(), { subtotal: 'US$73.30', shipping: 'US$6.45', total: 'US$79.75' });
  await page.screenshot({ path: path.join(artifactsDir, 'demo-basket-two-lines.png'), fullPage: true });

  // The bin is the basket template's own labelled button; it posts the form.
  const bin = page.getByRole('button', { name: 'Remove Organic Cotton Tee from the basket' });
  await Promise.all([page.waitForURL(/basket\.html/), bin.click()]);
  await page.waitForLoadState('load');

  lines = await basketLines();
  assert.deepEqual(lines.map((line) => [line.product, line.quantity, line.total]), [
    ['mug-stoneware', '4', 'US$54.25'],
  ]);
  assert.deepEqual(await totals(), { subtotal: 'US$49.30', shipping: 'US$4.95', total: 'US$54.25' });
  assert.equal(await page.locator('tbody.empty-note').isVisible(), false);

  await page.screenshot({ path: path.join(artifactsDir, 'demo-basket.png'), fullPage: true });
  assert.deepEqual(failedResponses, [], 'every page, stylesheet and image loads');
});

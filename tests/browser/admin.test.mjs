// The shop owner's walk through the demo's admin page in headless Chromium:
// sign in to /admin/, add a configuration, edit its general and order
// processing options, add a price rule of two segments and a tax rule, and
// then see a visitor's basket priced by them. The visitor's page is one
// this test adds to a copy of the demo site: a product that names the new
// rules, listed under the new configuration.
//
//   price rule studioTiered: 1 to 3 units take $1 off the line, 4 or more $5
//   tax rule studioTax: 10 % wherever the customer lives
//   a print at $20.00: 2 units $39.00, 4 units $75.00 and $7.50 tax
//
// A second walk opens every admin screen at 1280 and 390 px: axe-core finds
// nothing serious or critical, every control is named, nothing is wider
// than the phone, and each list's Edit and Delete buttons stay on screen.
// A rule value that cannot be right is refused with a page naming it.
//
// Usage: KOV_BUILD_DIR=<cmake build folder> node --test admin.test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import {
  cpSync, mkdtempSync, mkdirSync, rmSync, existsSync, writeFileSync, readFileSync,
} from 'node:fs';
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

const visitorPage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Studio print</title>
<link rel="stylesheet" href="css/shop.css"></head>
<body><kovTokenize><main>
<form method="post" action="studio.html" id="offer">
  Qty <kovBuyMe productID="studio-print" name="Studio print" price="20"
                priceRule="studioTiered" taxRule="studioTax" defaultValue="1" size="2">
  <button type="submit">Add to basket</button>
</form>
<table><tbody class="lines"><kovShoppingBasket handle="Studio"><tr class="line"><td class="qty">&kovDBFieldQuantity;</td><td class="line-price">&kovSBItemPriceTotal;</td></tr></kovShoppingBasket></tbody></table>
<p id="total"><kovGet name="kovSBTotal"></p>
<a id="again" href="studio.html">again</a>
</main></body></html>
`;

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

// Starts kovhost on an ephemeral loopback port; resolves with its address
// and the administrator password it prints on the first start.
function startServer(siteDir, dataDir) {
  const binary = path.join(buildDir, 'kovhost');
  assert.ok(existsSync(binary), `${binary} has not been built`);
  const server = spawn(binary, ['--site', siteDir, '--data', dataDir, '--address', '127.0.0.1',
    '--port', '0', '--module', path.join(buildDir, 'libkovbasket.so')],
  { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error(`kovhost did not start within 20 s:\n${output}`)), 20000);
    const look = (chunk) => {
      output += chunk;
      const found = /kovhost listening on (http:\/\/\S+?)\/?\s/.exec(output);
      const password = /admin password: (\S+)/.exec(output);
      if (found && password) {
        clearTimeout(timer);
        resolve({ address: found[1] + '/', password: password[1] });
      }
    };
    server.stdout.setEncoding('utf8').on('data', look);
    server.stderr.setEncoding('utf8').on('data', (chunk) => { output += chunk; });
    server.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`kovhost exited (${code ?? signal}) before listening:\n${output}`));
    });
  });
  return { server, ready, log: () => output };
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

let workDir;
let running;
let baseURL;
let password;
let browser;
const failedResponses = [];

before(async () => {
  mkdirSync(artifactsDir, { recursive: true });
  workDir = mkdtempSync(path.join(tmpdir(), 'kovhost-admin-browser-'));
  const siteDir = path.join(workDir, 'site');
  cpSync(path.join(sourceDir, 'site'), siteDir, { recursive: true });
  writeFileSync(path.join(siteDir, 'studio.html'), visitorPage);
  running = startServer(siteDir, path.join(workDir, 'data'));
  ({ address: baseURL, password } = await running.ready);
  browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  if (running) await stopServer(running.server);
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

const button = (code) => `input[type="submit"][name="1kovShoppingBasketAction=${code}"]`;

async function shoot(page, name) {
  await page.screenshot({ path: path.join(artifactsDir, `admin-${name}.png`), fullPage: true });
}

// Presses a button and waits for the next screen.
async function press(page, locator) {
  await Promise.all([page.waitForNavigation(), locator.click()]);
}

// The module's rows are forms around table rows, which the HTML parser
// takes apart: a row's inputs belong to its form without being inside it
// in the document tree. This finds the button `buttonSelector` of the form
// that owns the hidden input `hiddenSelector`.
async function buttonOfForm(page, hiddenSelector, buttonSelector) {
  const found = await page.evaluate(([hidden, wanted]) => {
    for (const marked of document.querySelectorAll('[data-picked]')) marked.removeAttribute('data-picked');
    const owner = document.querySelector(hidden)?.form;
    const target = owner && [...owner.elements].find((element) => element.matches(wanted));
    if (!target) return false;
    target.setAttribute('data-picked', '1');
    return true;
  }, [hiddenSelector, buttonSelector]);
  assert.ok(found, `no ${buttonSelector} in the form of ${hiddenSelector}`);
  return page.locator('[data-picked="1"]');
}

test('the owner sets up a configuration and rules that price the next basket', async () => {
  const owner = await browser.newContext({
    httpCredentials: { username: 'admin', password },
    viewport: { width: 1200, height: 900 },
  });
  const page = await owner.newPage();
  page.on('response', (response) => {
    if (response.status() >= 400) failedResponses.push(`${response.status()} ${response.url()}`);
  });
  await page.goto(new URL('admin/', baseURL).href);
  const panel = page.locator('.admin-panel');
  await panel.locator('th', { hasText: 'Shopping Basket Name' }).waitFor();
  // The admin stylesheet restyles the module's plain table headings.
  const heading = await panel.locator('th').first().evaluate((th) => getComputedStyle(th).color);
  assert.equal(heading, 'rgb(255, 255, 255)');

  // A configuration of its own beside the demo's Main.
  await panel.locator('input[name="kovShoppingBasket_SBHandle"][type="text"]').fill('Studio');
  await press(page, panel.locator(button('SOTTMP')));
  assert.deepEqual(await panel.locator('input[type="hidden"][name="kovShoppingBasket_SBHandle"]')
    .evaluateAll((inputs) => inputs.map((input) => input.value)), ['Main', 'Studio']);
  await shoot(page, 'configurations');
  await press(page, await buttonOfForm(page, 'input[type="hidden"][value="Studio"]', button('W132A4')));
  await panel.locator('th', { hasText: 'Configuration "Studio"' }).waitFor();
  await shoot(page, 'options');

  // General options.
  const editSection = async (section) => press(page, await buttonOfForm(page,
    `input[name="kovShoppingBasket_Options"][value="${section}"]`, 'input[value="Edit"]'));
  await editSection('general');
  await panel.locator('input[name="7001"][value="Both"]').check();
  await panel.locator('textarea[name="7002"]').fill('Prints sold at the studio door');
  await shoot(page, 'general-options');
  await press(page, panel.locator(button('W132AB')));
  await editSection('general');
  assert.equal(await panel.locator('input[name="7001"][value="Both"]').isChecked(), true);
  assert.equal(await panel.locator('textarea[name="7002"]').inputValue(),
    'Prints sold at the studio door');
  await press(page, panel.locator(button('W132A4')));

  // Order processing options; the passphrase never comes back.
  await editSection('send order');
  await panel.locator('input[name="7069"][value="yes"]').check();
  await panel.locator('input[name="7070"]').fill('studio secret phrase');
  await panel.locator('input[name="7071"][value="yes"]').check();
  await panel.locator('input[name="7072"][value="Token"]').check();
  await panel.locator('input[name="7073"]').fill('studio-orders');
  await shoot(page, 'order-options');
  await press(page, panel.locator(button('W132AB')));
  await editSection('send order');
  assert.equal(await panel.locator('input[name="7069"][value="yes"]').isChecked(), true);
  assert.equal(await panel.locator('input[name="7072"][value="Token"]').isChecked(), true);
  assert.equal(await panel.locator('input[name="7073"]').inputValue(), 'studio-orders');
  assert.equal(await panel.locator('input[name="7070"]').inputValue(), '');
  assert.equal((await page.content()).includes('studio secret phrase'), false);
  await press(page, panel.locator(button('W132A4')));

  // A price rule of two segments.
  await editSection('pricing');
  await panel.locator('input[name="kovShoppingBasket_RuleName"][type="text"]').fill('studioTiered');
  await press(page, panel.locator(button('WJW475')));
  const ruleHidden = (name) => `input[type="hidden"][name="kovShoppingBasket_RuleName"][value="${name}"]`;
  await press(page, await buttonOfForm(page, ruleHidden('studioTiered'), button('WJW479')));
  await press(page, panel.locator(button('N49X6P')));
  assert.equal(await panel.locator('select[name="kovSBPriceRule_Scope2"]').count(), 1);
  const segment = async (i, start, end, priceBreak) => {
    await panel.locator(`input[name="kovSBPriceRule_StartValue${i}"]`).fill(start);
    await panel.locator(`input[name="kovSBPriceRule_EndValue${i}"]`).fill(end);
    await panel.locator(`input[name="kovSBPriceRule_PriceBreak${i}"]`).fill(priceBreak);
    await panel.locator(`select[name="kovSBPriceRule_Scale${i}"]`).selectOption('dollars');
    await panel.locator(`input[name="kovSBPriceRule_Step${i}"]`).fill('0');
    await panel.locator(`select[name="kovSBPriceRule_Scheme${i}"]`).selectOption('quantity');
  };
  await segment(1, '1', '3', '1');
  await segment(2, '4', '0', '5');
  await shoot(page, 'price-rule');
  await press(page, panel.locator(button('WJW47N')));
  await page.locator(ruleHidden('studioTiered')).waitFor({ state: 'attached' });
  await press(page, panel.locator(button('W132A4')));

  // A tax rule.
  await editSection('tax');
  await panel.locator('input[name="kovShoppingBasket_RuleName"][type="text"]').fill('studioTax');
  await press(page, panel.locator(button('WJW4ZL')));
  await press(page, await buttonOfForm(page, ruleHidden('studioTax'), button('WJW4ZP')));
  await panel.locator('input[name="kovSBTaxRule_Percent1"]').fill('10');
  await panel.locator('input[name="kovSBTaxRule_Location1"]').fill('*');
  await shoot(page, 'tax-rule');
  await press(page, panel.locator(button('WJW503')));
  await page.locator(ruleHidden('studioTax')).waitFor({ state: 'attached' });
  await shoot(page, 'tax-rules');
  await owner.close();

  // A visitor, who has no credentials, buys prints.
  const visitor = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const shop = await visitor.newPage();
  await shop.goto(new URL('studio.html', baseURL).href);
  await shop.locator('input[name^="kovBuyMe="]').fill('2');
  await press(shop, shop.locator('#offer button'));
  assert.deepEqual(await shop.locator('tbody.lines tr.line td').allTextContents(), ['2', '39.00']);
  assert.equal((await shop.locator('#total').textContent()).trim(), '39.00');

  await shop.locator('input[name^="kovBuyMe="]').fill('2');
  await press(shop, shop.locator('#offer button'));
  // The same print again is the same line: 4 units take the 4-or-more break.
  assert.deepEqual(await shop.locator('tbody.lines tr.line td').allTextContents(), ['4', '75.00']);
  const token = new URL(await shop.locator('#again').getAttribute('href'), shop.url())
    .searchParams.get('kovToken');
  assert.ok(token, 'the visitor has a token');
  // The checkout's priced list adds the tax rule's 10 %.
  const priced = await shop.request.post(
    new URL(`kov/actions/SBBuildConfirmOrderProductList?kovToken=${token}`, baseURL).href,
    { form: { template: '.' } });
  const body = await priced.text();
  assert.equal(body.slice(body.lastIndexOf('\r\n\r\n') + 4), '75.00,0.00,7.50,82.50');
  await shoot(shop, 'visitor-basket');

  // The visitor cannot reach the admin page.
  const refused = await shop.request.get(new URL('admin/', baseURL).href);
  assert.equal(refused.status(), 401);
  await visitor.close();
  assert.deepEqual(failedResponses, [], 'every admin screen, stylesheet and image loads');
});

// Posts the admin form fields from the current admin page, as its buttons
// do, and waits for the screen that answers.
async function openScreen(page, fields) {
  const [response] = await Promise.all([page.waitForNavigation(), page.evaluate((posted) => {
    const form = document.createElement('form');
    form.method = 'post';
    form.action = location.pathname;
    for (const [name, value] of Object.entries(posted)) {
      const input = document.createElement('input');
      input.type = 'hidden';
      input.name = name;
      input.value = value;
      form.append(input);
    }
    document.body.append(form);
    form.submit();
  }, fields)]);
  return response;
}

const axeSource = readFileSync(axePath, 'utf8');

// Serious and critical axe-core findings, controls without a name, and what
// does not fit the viewport's width. axe-core looks at the whole page, or,
// with `panelOnly`, at the module's screen alone (the frame around it is
// the same on every screen).
async function screenProblems(page, panelOnly) {
  await page.evaluate(axeSource);
  const results = await page.evaluate(
    (only) => window.axe.run(only ? document.querySelector('.admin-panel') : document), panelOnly);
  const problems = results.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  return problems.concat(await page.evaluate(() => {
    const found = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) {
      found.push(`page is ${document.documentElement.scrollWidth} px wide in ${width} px`);
    }
    const controls = document.querySelectorAll(
      '.admin-panel input:not([type="hidden"]):not([type="submit"]), .admin-panel select, '
      + '.admin-panel textarea');
    for (const control of controls) {
      const named = control.labels?.length > 0 || control.getAttribute('aria-label');
      if (!named) found.push(`unnamed ${control.tagName} ${control.name}`);
    }
    for (const button of document.querySelectorAll('.admin-panel input[type="submit"]')) {
      const box = button.getBoundingClientRect();
      if (box.left < 0 || box.right > width) {
        found.push(`${button.value} button at ${Math.round(box.left)}..${Math.round(box.right)} px`);
      }
    }
    return found;
  }));
}

const code = {
  LstH: 'K3QC7G', DCCo: 'UVDETG', LOps: 'W132A4', DOpC: 'IPMJWK', EGOp: 'V5TVT1', ECOp: 'V5TV0L',
  EIOp: 'V5TW79', EOOp: 'V5TXDX', EPOp: 'V5TXL1', ESOp: 'V5TY6D', ETOp: 'V5TYDH', APRu: 'WJW475',
  ASRu: 'WJW4SH', EPRu: 'WJW479', ESRu: 'WJW4SL', ETRu: 'WJW4ZP', SPRu: 'WJW47N', DPRC: 'IOGF2C',
  APRS: 'N49X6P',
};
const pressed = (command, fields = {}) => ({ [`1kovShoppingBasketAction=${code[command]}`]: 'x', ...fields });
const main = { kovShoppingBasket_SBHandle: 'Main' };

test('every admin screen is labelled, passes axe-core and fits a phone', async () => {
  // Rules of its own to edit, so the demo's stay as they are.
  const setup = await browser.newContext({ httpCredentials: { username: 'admin', password } });
  const owner = await setup.newPage();
  await owner.goto(new URL('admin/', baseURL).href);
  await openScreen(owner, pressed('APRu', { ...main, kovShoppingBasket_RuleName: 'axeTiers' }));
  await openScreen(owner, pressed('APRS', { ...main, kovShoppingBasket_RuleName: 'axeTiers' }));
  await openScreen(owner, pressed('ASRu', { ...main, kovShoppingBasket_RuleName: 'axeShipping' }));
  await setup.close();

  const screens = [
    ['configurations', pressed('LstH')],
    ['delete-configuration', pressed('DCCo', main)],
    ['options', pressed('LOps', main)],
    ['default-options', pressed('DOpC', { ...main, kovShoppingBasket_Options: 'general' })],
    ['general-options', pressed('EGOp', main)],
    ['customer-options', pressed('ECOp', main)],
    ['inventory-options', pressed('EIOp', main)],
    ['order-options', pressed('EOOp', main)],
    ['price-rules', pressed('EPOp', main)],
    ['price-rule', pressed('EPRu', { ...main, kovShoppingBasket_RuleName: 'axeTiers' })],
    ['delete-price-rule', pressed('DPRC', { ...main, kovShoppingBasket_RuleName: 'axeTiers' })],
    ['shipping-rules', pressed('ESOp', main)],
    ['shipping-rule', pressed('ESRu', { ...main, kovShoppingBasket_RuleName: 'axeShipping' })],
    ['tax-rules', pressed('ETOp', main)],
    ['tax-rule', pressed('ETRu', { ...main, kovShoppingBasket_RuleName: 'standardTax' })],
  ];
  // Both widths at once, each in a browser context of its own.
  const walk = async (width) => {
    const context = await browser.newContext({
      httpCredentials: { username: 'admin', password },
      viewport: { width, height: 900 },
    });
    const page = await context.newPage();
    await page.goto(new URL('admin/', baseURL).href);
    const found = [];
    for (const [index, [name, fields]] of screens.entries()) {
      const response = await openScreen(page, fields);
      assert.equal(response.status(), 200, name);
      await page.locator('.admin-panel input[type="submit"]').first().waitFor();
      await shoot(page, `screen-${name}-${width}`);
      for (const problem of await screenProblems(page, index > 0)) {
        found.push(`${name} at ${width} px: ${problem}`);
      }
    }
    await context.close();
    return found;
  };
  const found = await Promise.all([walk(1280), walk(390)]);
  assert.deepEqual(found.flat(), []);
});

test('a rule value that cannot be right is refused and saves nothing', async () => {
  const context = await browser.newContext({ httpCredentials: { username: 'admin', password } });
  const page = await context.newPage();
  await page.goto(new URL('admin/', baseURL).href);
  const rule = { ...main, kovShoppingBasket_RuleName: 'axeTiers' };
  await openScreen(page, pressed('EPRu', rule));
  const panel = page.locator('.admin-panel');
  await panel.locator('#kovSBPriceRule_PriceBreak1').fill('150');
  await panel.locator('#kovSBPriceRule_Scale1').selectOption('percent');
  // The label names the field the owner typed into.
  assert.equal(await panel.locator('label[for="kovSBPriceRule_PriceBreak1"]').textContent(),
    'decrement the price by');
  const [refused] = await Promise.all([
    page.waitForNavigation(), panel.locator(button(code.SPRu)).click()]);
  assert.equal(refused.status(), 400);
  assert.match(await page.locator('body').textContent(),
    /The price rule "axeTiers" was not saved: the price break of segment 1 is 150 percent; a percentage must be from 0 to 100\./);
  await shoot(page, 'refused-rule-value');
  await page.goto(new URL('admin/', baseURL).href);
  await openScreen(page, pressed('EPRu', rule));
  assert.equal(await page.locator('#kovSBPriceRule_PriceBreak1').inputValue(), '0');
  assert.equal(await page.locator('#kovSBPriceRule_Scale1').inputValue(), 'dollars');
  await context.close();
});

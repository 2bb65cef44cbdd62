// What a card does at its edges, on the simulator (card-modems.json), inside with-apn-catalogue
// with card-catalogue.json, whose Alpha Mobil and Beta Funk share 262/07: the offer for a SIM
// without an APN, which has no one button on a shared network, none on a card that cannot connect
// and connects nothing after a refused store; the picker, which keeps a person's choice when it
// opens again; the profile form's roaming; the new PIN, asked only with PIN protection on; and the
// card's buttons while an action is under way.
//
// Environment: CONSOLE_HOST, CONSOLE_MODULE, CONSOLE_DIR, CONSOLE_CARD_STATE (the state file).
// Exits 77 (skipped) without a browser.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const harness = require('./harness');

const { env } = harness;
const chromiumPath = harness.chromiumOrSkip();

let scratch;
let host;
let context;
let page;
let baseUrl;
// The methods of the API that the page called, in order.
const called = [];

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'card-console-test-'));
  const state = path.join(scratch, 'modems.json');
  fs.copyFileSync(env('CONSOLE_CARD_STATE'), state);
  fs.chmodSync(state, 0o600);
  const started = harness.startHost([], { USBMODEM_SIM_STATE: state });
  host = started.child;
  baseUrl = await started.address;
  ({ context, page } = await harness.openBrowser(chromiumPath, scratch));
  page.on('request', (request) => {
    if (request.url().endsWith('/rpc')) {
      called.push(JSON.parse(request.postData()).method.split('.').pop());
    }
  });
  await page.goto(baseUrl);
});

after(async () => {
  await context?.close();
  host?.kill('SIGTERM');
  fs.rmSync(scratch, { recursive: true, force: true });
});

const card = (id) => page.locator(`article.modem[aria-label$="(${id})"]`);
const kShared = 'No APN is set for this SIM. Several providers share its network: choose yours.';

test('offers each provider of a network they share, and nothing without Connect', async () => {
  const offer = card('usb0').locator('.apn-offer');
  await offer.getByText(kShared).waitFor();
  // No provider is the SIM's own: one button each, none guessed for the person.
  assert.deepEqual(await offer.locator('button.offer').allTextContents(), [
    'Use web.alpha.test (Alpha Mobil) and connect',
    'Use web.beta.test (Beta Funk) and connect',
  ]);
  assert.equal(await offer.getByRole('button', { name: /^Choose an APN, / }).isVisible(), true);
  // Read in the same refresh: a SIM that waits for its PIN connects nothing yet.
  await card('usb1').locator('.not-offered', { hasText: 'Unlock the SIM first.' }).waitFor();
  assert.equal(await card('usb1').locator('.apn-offer').isHidden(), true);
});

test('connects nothing after the store of the offered APN was refused', async () => {
  const refused = card('usb2');
  const use = refused.getByRole('button', {
    name: /^Use internet\.telekom \(T-Mobile\(Telekom\)\) and connect, /,
  });
  await use.click();
  const result = refused.locator('.result');
  await result.filter({ hasText: /^Storing internet\.telekom failed/ }).waitFor();
  await refused.and(page.locator(':not([aria-busy])')).waitFor();
  assert.deepEqual(called.filter((method) => method === 'connect'), []);
  assert.equal(await use.isVisible(), true, 'the offer stays');
});

test('keeps the provider a person chose when the picker opens again', async () => {
  const shared = card('usb0');
  const choose = shared.locator('.apn-offer').getByRole('button', { name: /^Choose an APN, / });
  const provider = shared.getByLabel('Provider');
  await choose.click();
  await provider.and(page.locator(':focus')).waitFor();
  assert.equal(await provider.inputValue(), '', 'none chosen for the person');
  await provider.selectOption('Beta Funk');
  const summary = shared.locator('summary', { hasText: 'Connection profile' });
  await summary.click();
  await choose.click();
  await shared.getByLabel('APN from the catalogue').and(page.locator(':focus')).waitFor();
  assert.equal(await provider.inputValue(), 'Beta Funk');
  assert.match(
    await shared.getByLabel('APN from the catalogue').locator('option:checked').textContent(),
    /^web\.beta\.test /,
  );
});

test('saves roaming as the person chose it, allowed and not allowed', async () => {
  const shared = card('usb0');
  const form = shared.locator('details.action', { hasText: 'Connection profile' });
  for (const [choice, stored] of [
    ['allowed', true],
    ['not allowed', false],
  ]) {
    await form.evaluate((details) => {
      details.open = true;
    });
    await form.getByLabel('Roaming').selectOption({ label: choice });
    await form.getByRole('button', { name: /^Save the profile, / }).click();
    await shared.locator('.result').filter({ hasText: /^The profile is saved\.$/ }).waitFor();
    await shared.and(page.locator(':not([aria-busy])')).waitFor();
    const { result } = await harness.rpc(baseUrl, 'get', { id: 'usb0' });
    assert.equal(result.profile.roaming, stored, choice);
  }
});

test('asks for a new PIN only while PIN protection is to be on', async () => {
  const form = card('usb0').locator('details.action', { hasText: 'PIN protection' });
  await form.evaluate((details) => {
    details.open = true;
  });
  const newPin = form.getByLabel('New PIN', { exact: true });
  assert.equal(await newPin.isEnabled(), true, 'on, as it starts');
  await form.getByLabel('off').check();
  assert.equal(await newPin.isDisabled(), true);
  await form.getByLabel('on', { exact: true }).check();
  assert.equal(await newPin.isEnabled(), true);
});

test("holds the card's buttons while its action is under way", async () => {
  const shared = card('usb0');
  let release;
  const held = new Promise((resolve) => {
    release = resolve;
  });
  await page.route('**/rpc', async (route) => {
    if (route.request().postData().includes('.connect"')) {
      await held;
    }
    await route.continue();
  });
  const connect = shared.getByRole('button', { name: /^Connect, / });
  await connect.click();
  await shared.and(page.locator('[aria-busy="true"]')).waitFor();
  assert.equal(await connect.isDisabled(), true);
  const choose = shared.locator('.apn-offer').getByRole('button', { name: /^Choose an APN, / });
  assert.equal(await choose.isDisabled(), true);
  release();
  await shared.locator('.result').filter({ hasText: /^Connected\.$/ }).waitFor();
  await page.unroute('**/rpc');
});

// A fresh SIM, whose profile has no APN, connected from the console by the card's offer, the same
// on both engines: on the simulator's example of a network that wants an APN
// (CONSOLE_FRESH_SIM_STATE), or, where CONSOLE_MODEM_SERVICE names the library on ModemManager,
// on the real daemon with one fake modem (run inside with-modemmanager and with-fake-modems). Both
// run inside with-apn-catalogue, with fresh-sim-catalogue.json, whose Telekom lists special-purpose
// APNs before its default one, as the provider database does.
//
// Environment: CONSOLE_HOST, CONSOLE_MODULE, CONSOLE_DIR, CONSOLE_ARTIFACTS (where the card's
// screenshot goes) as for console_test.js. Exits 77 (skipped) without a browser.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, test } = require('node:test');
const harness = require('./harness');

const { env } = harness;
const chromiumPath = harness.chromiumOrSkip();

const modemManager = process.env.CONSOLE_MODEM_SERVICE;
// What each engine says when it connects none without an APN.
const kNoApnLine = modemManager
  ? /3GPP connection logic requires APN or profile id setting/
  : /usbmodem simulator: the network needs an APN, and the profile sets none/;

let session;
let page;
let baseUrl;

before(async () => {
  const freshSim = () => fs.readFileSync(env('CONSOLE_FRESH_SIM_STATE'), 'utf8');
  session = await harness.openOnEngine(chromiumPath, 'fresh-sim-console-test', freshSim);
  ({ page, baseUrl } = session);
});

after(async () => {
  await session?.close();
});

const rpc = (method, params) => harness.rpc(baseUrl, method, params);

test("connects a SIM without an APN by the offer of its provider's default APN", async () => {
  const [modem] = (await rpc('list', {})).result;
  assert.equal(modem.profile.apn, '', 'a fresh SIM');
  const card = page.locator('article.modem').first();
  const offer = card.locator('.apn-offer');
  await offer.getByText('No APN is set for this SIM.').waitFor();
  // The SIM's own provider among those of its network, and its default APN, not the first one.
  const use = offer.getByRole('button', {
    name: /^Use internet\.telekom \(T-Mobile\(Telekom\)\) and connect, /,
  });
  await use.waitFor();
  const artifacts = env('CONSOLE_ARTIFACTS');
  fs.mkdirSync(artifacts, { recursive: true });
  const engineName = modemManager ? 'modemmanager' : 'simulator';
  await card.screenshot({ path: path.join(artifacts, `fresh-sim-${engineName}.png`) });

  // A plain Connect fails as the engine does, and the card says why in plain words.
  await card.getByRole('button', { name: /^Connect, / }).click();
  const result = card.locator('.result');
  await result.filter({ hasText: 'Connecting failed: no APN is set for this SIM.' }).waitFor();
  assert.match(await result.innerText(), kNoApnLine);
  assert.equal(await use.isEnabled(), true, 'the offer stays');

  // The picker instead: it opens at the same choice.
  await offer.getByRole('button', { name: /^Choose another APN, / }).click();
  const choices = card.getByLabel('APN from the catalogue');
  await choices.and(page.locator(':focus')).waitFor();
  assert.equal(await card.getByLabel('Provider').inputValue(), 'T-Mobile(Telekom)');
  assert.match(await choices.locator('option:checked').textContent(), /^internet\.telekom /);
  await card.locator('summary', { hasText: 'Connection profile' }).click();

  await use.click();
  await result.filter({ hasText: /^Connected\.$/ }).waitFor();
  await card.and(page.locator(':not([aria-busy])')).waitFor();
  assert.equal(await offer.isHidden(), true, 'the SIM has its APN now');
  const connected = (await rpc('get', { id: modem.id })).result;
  assert.equal(connected.state, 'connected');
  assert.equal(connected.profile.apn, 'internet.telekom');
  assert.equal(connected.profile.username, '');
  assert.equal(connected.profile.auth, 'none', 'an APN without credentials asks for none');
});

// A fresh SIM on a network that several providers share, with no name that tells its own (no
// provider name on the SIM, no operator name of a network it is not registered on yet): the card
// offers each provider's default APN, and the picker chooses none for the person. The same on
// both engines: the simulator's fresh SIM without its names (CONSOLE_FRESH_SIM_STATE), or, where
// CONSOLE_MODEM_SERVICE names the library on ModemManager, the demo's fake modem, disabled, whose
// SIM has no provider name. Runs inside with-apn-catalogue with shared-network-catalogue.json.
//
// Environment as for fresh_sim_console_test.js. Exits 77 (skipped) without a browser.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { after, before, test } = require('node:test');
const harness = require('./harness');

const { env } = harness;
const chromiumPath = harness.chromiumOrSkip();

// The fresh SIM's state with neither the SIM's provider name nor the network's operator name.
function withoutNames() {
  const state = JSON.parse(fs.readFileSync(env('CONSOLE_FRESH_SIM_STATE'), 'utf8'));
  for (const modem of state.modems) {
    modem.sim.operator = '';
    modem.network.operator_name = '';
  }
  return JSON.stringify(state);
}

let session;
let page;
let baseUrl;

before(async () => {
  session = await harness.openOnEngine(chromiumPath, 'shared-network-console-test', withoutNames);
  ({ page, baseUrl } = session);
});

after(async () => {
  await session?.close();
});

test("offers each provider of the SIM's network, and the picker chooses none of them", async () => {
  const [modem] = (await harness.rpc(baseUrl, 'list', {})).result;
  const card = page.locator('article.modem').first();
  const offer = card.locator('.apn-offer');
  await offer.getByText('Several providers share its network: choose yours.').waitFor();
  const offered = offer.locator('button.offer');
  await offered.first().waitFor();
  assert.deepEqual(await offered.allInnerTexts(), [
    'Use internet.congstar (Congstar) and connect',
    'Use internet.telekom (Telekom) and connect',
  ]);

  await offer.getByRole('button', { name: /^Choose an APN, / }).click();
  const providers = card.getByLabel('Provider');
  await providers.and(page.locator(':focus')).waitFor();
  assert.equal(await providers.inputValue(), '', 'no provider chosen for the person');
  assert.equal(await card.getByLabel('APN from the catalogue').isDisabled(), true);
  assert.equal(await card.getByRole('button', { name: /^Fill in the form/ }).isDisabled(), true);

  // The person's choice, saved and connected at once.
  await providers.selectOption('Congstar');
  await card.getByRole('button', { name: /^Fill in the form/ }).click();
  await card.getByRole('button', { name: /^Save and connect, / }).click();
  await card.locator('.result').filter({ hasText: /^Connected\.$/ }).waitFor();
  const connected = (await harness.rpc(baseUrl, 'get', { id: modem.id })).result;
  assert.equal(connected.state, 'connected');
  assert.equal(connected.profile.apn, 'internet.congstar');
  assert.equal(await offer.isHidden(), true);
  assert.equal(
    await card.getByRole('button', { name: /^Save and connect, / }).isHidden(),
    true,
    'offered only where Connect is',
  );
});

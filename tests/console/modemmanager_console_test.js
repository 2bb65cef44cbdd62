// The console page in a real browser against the library on ModemManager: the real daemon on a
// private bus with one fake AT modem (modemmanager/demo), as `./scripts/run --modems
// modemmanager-demo=1` serves it. Run inside with-modemmanager and with-fake-modems.
//
// Environment: CONSOLE_HOST, CONSOLE_MODULE, CONSOLE_DIR as for console_test.js, and
// CONSOLE_MODEM_SERVICE (the library on ModemManager). Exits 77 (skipped) without a browser.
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
let context;
let page;
let baseUrl;

const hosts = [];

// Starts a host on the library; resolves to its address from the first line it prints.
function startHost(environment) {
  const { child, address } = harness.startHost(['--modem-service', env('CONSOLE_MODEM_SERVICE')], {
    USBMODEM_MM_PROFILES: path.join(scratch, 'profiles.json'),
    ...environment,
  });
  hosts.push(child);
  return address;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'mm-console-test-'));
  baseUrl = await startHost({});
  ({ context, page } = await harness.openBrowser(chromiumPath, scratch));
  await page.goto(baseUrl);
});

after(async () => {
  await context?.close();
  for (const host of hosts) {
    host.kill('SIGTERM');
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

const rpc = (method, params) => harness.rpc(baseUrl, method, params);

test('connects a disabled modem of ModemManager from its card', async () => {
  const [modem] = (await rpc('list', {})).result;
  assert.equal(modem.state, 'disabled');
  // The demo's modems have no APN, and ModemManager connects none without one.
  assert.ok('result' in (await rpc('set', { id: modem.id, profile: '{"apn": "internet"}' })));
  await page.reload();
  const card = page.locator('article.modem').first();
  const state = card
    .locator('.facts > div')
    .filter({ has: page.locator('dt', { hasText: /^State$/ }) })
    .locator('dd');
  await state.getByText('Disabled').waitFor();
  assert.equal(await state.locator('span').getAttribute('title'), 'disabled');
  const connect = card.getByRole('button', { name: /^Connect, / });
  assert.equal(await connect.isEnabled(), true);
  await connect.click();
  await card.locator('.result', { hasText: 'Connected.' }).waitFor();
  await state.getByText('Connected').waitFor();
  assert.equal(await connect.isEnabled(), false);
  await card.locator('.not-offered', { hasText: 'Already connected.' }).waitFor();
});

test('says that there is no modem engine where the system bus cannot be opened', async () => {
  const noBus = await startHost({ DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${scratch}/no-bus` });
  const tab = await context.newPage();
  try {
    await tab.goto(noBus);
    await tab
      .locator('#status', {
        hasText:
          'The modem list failed: there is no modem engine: the system bus cannot be opened.',
      })
      .waitFor();
    assert.equal(await tab.locator('article.modem').count(), 0);
    assert.equal(await tab.locator('.empty').count(), 0, 'it does not say that none is plugged in');
  } finally {
    await tab.close();
  }
});

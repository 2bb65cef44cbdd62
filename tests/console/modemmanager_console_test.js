// The console page in a real browser against the library on ModemManager: the real daemon on a
// private bus with one fake AT modem (modemmanager/demo), as `./scripts/run --modems
// modemmanager-demo=1` serves it. Run inside with-modemmanager and with-fake-modems.
//
// Environment: CONSOLE_HOST, CONSOLE_MODULE, CONSOLE_DIR as for console_test.js, and
// CONSOLE_MODEM_SERVICE (the library on ModemManager). Exits 77 (skipped) without a browser.
'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { after, before, test } = require('node:test');

const env = (name) => {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set`);
  }
  return value;
};

const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
if (found.status !== 0) {
  console.log('no chromium on PATH (scripts/ensure-packages chromium): skipping');
  process.exit(77);
}
const chromiumPath = found.stdout.trim();
const { chromium } = require('playwright-core');

let scratch;
let context;
let page;
let baseUrl;

const hosts = [];

// Starts a host on the library; resolves to its address from the first line it prints.
function startHost(environment) {
  const host = spawn(
    env('CONSOLE_HOST'),
    [
      '--module',
      env('CONSOLE_MODULE'),
      '--modem-service',
      env('CONSOLE_MODEM_SERVICE'),
      '--listen',
      '127.0.0.1:0',
      '--console',
      env('CONSOLE_DIR'),
    ],
    {
      env: {
        ...process.env,
        USBMODEM_MM_PROFILES: path.join(scratch, 'profiles.json'),
        ...environment,
      },
      stdio: ['ignore', 'pipe', 'inherit'],
    },
  );
  hosts.push(host);
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: host.stdout }).once('line', (line) => {
      const match = /^listening on (http:\/\/\S+)$/.exec(line);
      (match ? resolve : reject)(match ? match[1] : new Error(`webapi-host said: ${line}`));
    });
  });
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'mm-console-test-'));
  baseUrl = await startHost({});
  const asRoot = process.getuid() === 0;
  context = await chromium.launchPersistentContext(path.join(scratch, 'browser-profile'), {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !asRoot, // root cannot run the sandbox
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  page = context.pages()[0] ?? (await context.newPage());
  await page.goto(baseUrl);
});

after(async () => {
  await context?.close();
  for (const host of hosts) {
    host.kill('SIGTERM');
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function rpc(method, params) {
  const answer = await fetch(`${baseUrl}/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: `TALU.Core.Network.USBModem.${method}`, params }),
  });
  return answer.json();
}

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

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

const modemManager = process.env.CONSOLE_MODEM_SERVICE;
// What each engine says when it connects none without an APN.
const kNoApnLine = modemManager
  ? /3GPP connection logic requires APN or profile id setting/
  : /usbmodem simulator: the network needs an APN, and the profile sets none/;

let scratch;
let host;
let context;
let page;
let baseUrl;

// The engine's arguments and environment of webapi-host.
function engine() {
  if (modemManager) {
    return {
      argv: ['--modem-service', modemManager],
      env: { USBMODEM_MM_PROFILES: path.join(scratch, 'profiles.json') },
    };
  }
  const state = path.join(scratch, 'modems.json');
  fs.copyFileSync(env('CONSOLE_FRESH_SIM_STATE'), state);
  fs.chmodSync(state, 0o600);
  return { argv: [], env: { USBMODEM_SIM_STATE: state } };
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'fresh-sim-console-test-'));
  const served = engine();
  host = spawn(
    env('CONSOLE_HOST'),
    [
      '--module',
      env('CONSOLE_MODULE'),
      ...served.argv,
      '--listen',
      '127.0.0.1:0',
      '--console',
      env('CONSOLE_DIR'),
    ],
    { env: { ...process.env, ...served.env }, stdio: ['ignore', 'pipe', 'inherit'] },
  );
  baseUrl = await new Promise((resolve, reject) => {
    readline.createInterface({ input: host.stdout }).once('line', (line) => {
      const match = /^listening on (http:\/\/\S+)$/.exec(line);
      (match ? resolve : reject)(match ? match[1] : new Error(`webapi-host said: ${line}`));
    });
  });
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
  host?.kill('SIGTERM');
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function rpc(method, params) {
  const answer = await fetch(`${baseUrl}/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      jsonrpc: '2.0',
      id: 1,
      method: `TALU.Core.Network.USBModem.${method}`,
      params,
    }),
  });
  return answer.json();
}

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

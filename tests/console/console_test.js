// The console page in a real browser: Debian's chromium, headless, driven by playwright-core,
// against webapi-host with the module, a simulator state file of its own and an APN catalogue
// staged in a private mount namespace.
//
// Environment: CONSOLE_HOST (webapi-host), CONSOLE_MODULE (the module), CONSOLE_DIR (the
// page's folder), CONSOLE_WITH_CATALOGUE (the command that stages the catalogue),
// CONSOLE_ARTIFACTS (where the screenshot goes). Exits 77 (skipped) where no browser or no
// private mount namespace can be had.
'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { after, before, test } = require('node:test');

const kSkipped = 77;
const here = __dirname;
const env = (name) => {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set`);
  }
  return value;
};

function onPath(program) {
  const found = spawnSync('sh', ['-c', `command -v ${program}`], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

const chromiumPath = onPath('chromium');
if (!chromiumPath) {
  console.log('no chromium on PATH (scripts/ensure-packages chromium): skipping');
  process.exit(kSkipped);
}
const catalogue = path.join(here, 'apn-catalogue.json');
const probe = spawnSync(env('CONSOLE_WITH_CATALOGUE'), [catalogue, 'true'], { stdio: 'inherit' });
if (probe.status === kSkipped) {
  process.exit(kSkipped);
}

const { chromium } = require('playwright-core');

let scratch;
let stateFile;
let host;
let hostExit;
let baseUrl;
let context;
let page;
const scriptErrors = [];
const dialogs = [];

// Starts the host; resolves to its address from the first line it prints.
function startHost() {
  host = spawn(
    env('CONSOLE_WITH_CATALOGUE'),
    [
      catalogue,
      env('CONSOLE_HOST'),
      '--module',
      env('CONSOLE_MODULE'),
      '--listen',
      '127.0.0.1:0',
      '--console',
      env('CONSOLE_DIR'),
    ],
    {
      env: { ...process.env, USBMODEM_SIM_STATE: stateFile },
      stdio: ['ignore', 'pipe', 'inherit'],
      detached: true, // its own process group, so that the stop reaches the host itself
    },
  );
  hostExit = new Promise((resolve) => host.once('exit', resolve));
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: host.stdout });
    lines.once('line', (line) => {
      const match = /^listening on (http:\/\/\S+)$/.exec(line);
      if (match) {
        resolve(match[1]);
      } else {
        reject(new Error(`webapi-host said first: ${line}`));
      }
    });
    hostExit.then((code) => reject(new Error(`webapi-host ended at start (exit ${code})`)));
  });
}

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

function storedModem(id) {
  return JSON.parse(fs.readFileSync(stateFile, 'utf8')).modems.find((modem) => modem.id === id);
}

function card(id) {
  return page.locator('article.modem', { has: page.getByText(new RegExp(`^id ${id}\\b`)) });
}

// The value beside a term in a card's facts.
function fact(cardLocator, term) {
  return cardLocator
    .locator('.facts > div')
    .filter({ has: page.locator('dt', { hasText: new RegExp(`^${term}$`) }) })
    .locator('dd');
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

async function waitForFact(cardLocator, term, value) {
  await fact(cardLocator, term)
    .filter({ hasText: new RegExp(`^${escapeRegExp(value)}$`) })
    .waitFor();
}

// Waits until the card's last action is done and the cards are refreshed after it.
async function settled(cardLocator) {
  await cardLocator.and(page.locator(':not([aria-busy])')).waitFor();
}

async function logText() {
  return page.locator('#log').innerText();
}

async function emptySecrets() {
  return page.evaluate(() =>
    [...document.querySelectorAll('input[type="password"]')].every((input) => input.value === ''),
  );
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'console-test-'));
  stateFile = path.join(scratch, 'modems.json');
  fs.copyFileSync(path.join(here, 'modems.json'), stateFile);
  baseUrl = await startHost();

  const asRoot = process.getuid() === 0;
  context = await chromium.launchPersistentContext(path.join(scratch, 'browser-profile'), {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: !asRoot, // root cannot run the sandbox
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
    viewport: { width: 1280, height: 900 },
  });
  page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (error) => scriptErrors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') {
      scriptErrors.push(message.text());
    }
  });
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message());
    dialog.dismiss();
  });
  await page.goto(baseUrl);
});

after(async () => {
  try {
    await context?.close();
    if (host) {
      const ranToTheEnd = host.exitCode === null && host.signalCode === null;
      if (ranToTheEnd) {
        process.kill(-host.pid, 'SIGTERM');
      }
      const code = await hostExit;
      assert.ok(ranToTheEnd, 'webapi-host ended before the test stopped it');
      assert.equal(code, 0, 'webapi-host stops cleanly');
    }
  } finally {
    if (scratch) {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  }
});

test('shows every modem with its SIM', async () => {
  await page.locator('#status', { hasText: '3 modems' }).waitFor();
  assert.deepEqual(await page.locator('article.modem h2').allTextContents(), [
    'Quectel EC25-E',
    'Sierra Wireless EM7455',
    'Huawei E3372',
  ]);
  const usb0 = card('usb0');
  await waitForFact(usb0, 'Operator', 'Telekom.de');
  await waitForFact(usb0, 'Access technology', 'lte');
  await waitForFact(usb0, 'State', 'registered');
  await waitForFact(usb0, 'SIM', 'ready (unlocked)');
  assert.equal(await usb0.locator('meter').getAttribute('value'), '72');
  const usb1 = card('usb1');
  await waitForFact(usb1, 'SIM', 'sim-pin (waits for its PIN)');
  await waitForFact(usb1, 'PIN attempts left', '3');
  await waitForFact(usb1, 'PUK attempts left', '10');
});

test('labels every input', async () => {
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll('input, select')]
      .filter((control) => control.labels.length === 0)
      .map((control) => control.outerHTML),
  );
  assert.deepEqual(unlabelled, []);
});

test('unlocks the waiting SIM with its PIN, masked in the log', async () => {
  const usb1 = card('usb1');
  const pin = usb1.getByLabel('PIN', { exact: true });
  await pin.fill('0000');
  await pin.press('Enter');
  await waitForFact(usb1, 'SIM', 'ready (unlocked)');
  await settled(usb1);
  await usb1.locator('.result', { hasText: 'The SIM is unlocked.' }).waitFor();
  await waitForFact(usb1, 'Operator', 'Vodafone UK');
  assert.ok(await emptySecrets());
  const log = await logText();
  assert.match(log, /"pin_current":"••••"/);
  assert.doesNotMatch(log, /"pin_current":"0000"/);
});

test('asks for the PUK after three wrong PINs, and unblocks the SIM with it', async () => {
  const usb2 = card('usb2');
  await usb2.locator('summary', { hasText: 'PIN protection' }).click();
  const currentPin = usb2.getByLabel('Current PIN');
  for (const attemptsLeft of ['2', '1', '0']) {
    await currentPin.fill('9999');
    await currentPin.press('Enter');
    await waitForFact(usb2, 'PIN attempts left', attemptsLeft);
    await settled(usb2);
    await usb2
      .locator('.result', {
        hasText:
          'PIN protection failed: the modem refused or the operation failed (the device log says why)',
      })
      .waitFor();
  }
  await waitForFact(usb2, 'SIM', 'sim-puk (asks for its PUK)');
  await usb2.locator('.alert', { hasText: 'The SIM asks for its PUK' }).waitFor();

  const unblock = usb2.locator('details', { has: page.getByText('Unblock with PUK') });
  assert.equal(await unblock.getAttribute('open'), '', 'the PUK form opens by itself');
  await unblock.getByLabel('PUK').fill('13572468');
  await unblock.getByLabel('New PIN', { exact: true }).fill('8642');
  await unblock.getByLabel('Confirm new PIN').fill('8642');
  await unblock.getByLabel('Confirm new PIN').press('Enter');
  await waitForFact(usb2, 'SIM', 'ready (unlocked)');
  await waitForFact(usb2, 'PIN attempts left', '3');
  await settled(usb2);
  assert.ok(await emptySecrets());
  assert.equal(storedModem('usb2').sim.pin, '8642');
  const log = await logText();
  for (const secret of ['9999', '13572468', '8642']) {
    assert.ok(!log.includes(secret), `the log shows ${secret}`);
  }
});

test('connects a modem', async () => {
  const usb0 = card('usb0');
  await usb0.getByRole('button', { name: 'Connect', exact: true }).click();
  await waitForFact(usb0, 'State', 'connected');
  await settled(usb0);
  await usb0.locator('.result', { hasText: 'Connected.' }).waitFor();
  assert.match(await fact(usb0, 'IP address').innerText(), /^100\.\d+\.\d+\.\d+$/);
});

test("picks an APN of the SIM's network and saves only the filled settings", async () => {
  const usb0 = card('usb0');
  await usb0.locator('summary', { hasText: 'Connection profile' }).click();
  await usb0.getByRole('button', { name: 'Load the APN catalogue' }).click();
  const choices = usb0.getByLabel('APN from the catalogue');
  await choices.and(page.locator(':enabled')).waitFor();
  const groups = await choices.evaluate((select) =>
    [...select.querySelectorAll('optgroup')].map((group) => ({
      label: group.label,
      apns: [...group.children].map((option) => option.textContent.split(' ')[0]),
    })),
  );
  assert.deepEqual(groups, [
    { label: "For this SIM's network", apns: ['internet.telekom', 'internet.t-d1.de'] },
    { label: 'Other networks', apns: ['web.vodafone.de', 'internet', 'broadband'] },
  ]);

  await choices.selectOption({ index: 1 });
  await usb0.getByRole('button', { name: 'Fill in the form' }).click();
  assert.equal(await usb0.getByLabel('APN', { exact: true }).inputValue(), 'internet.t-d1.de');
  assert.equal(await usb0.getByLabel('User name').inputValue(), 't-mobile');
  assert.equal(await usb0.getByLabel('Authentication').inputValue(), 'pap');
  await usb0.getByLabel('MTU').fill('1400');
  await usb0.getByRole('button', { name: 'Save the profile' }).click();
  await waitForFact(usb0, 'APN', 'internet.t-d1.de');
  await settled(usb0);
  await usb0.locator('.result', { hasText: 'The profile is saved.' }).waitFor();
  assert.ok(await emptySecrets());

  const answer = await rpc('get', { id: 'usb0' });
  assert.equal(answer.result.profile.apn, 'internet.t-d1.de');
  assert.deepEqual(storedModem('usb0').profile, {
    apn: 'internet.t-d1.de',
    username: 't-mobile',
    password: 'tm',
    auth: 'pap',
    ip_type: 'ipv4v6',
    roaming: false,
    mtu: 1400,
  });
  const setRequest = page
    .locator('#log li', { hasText: /^\S+ set: ok/ })
    .first()
    .locator('pre')
    .first();
  const params = JSON.parse(await setRequest.innerText()).params;
  assert.deepEqual(JSON.parse(params.profile), {
    apn: 'internet.t-d1.de',
    username: 't-mobile',
    password: '••••',
    auth: 'pap',
    mtu: 1400,
  });

  // An APN that needs no credentials takes the old ones away.
  await usb0.getByLabel('APN from the catalogue').selectOption({ index: 0 });
  await usb0.getByRole('button', { name: 'Fill in the form' }).click();
  await usb0.getByRole('button', { name: 'Save the profile' }).click();
  await waitForFact(usb0, 'APN', 'internet.telekom');
  await settled(usb0);
  assert.deepEqual(storedModem('usb0').profile, {
    apn: 'internet.telekom',
    username: '',
    password: '',
    auth: 'pap',
    ip_type: 'ipv4v6',
    roaming: false,
    mtu: 1400,
  });
});

test('shows an operator name that holds markup as text, running nothing', async () => {
  const hostile = '<img src=x onerror="window.consoleXss=1">';
  assert.equal(await fact(card('usb2'), 'Operator').textContent(), hostile);
  assert.ok((await logText()).includes('"operator_name": "<img src=x onerror='));
  assert.equal(await page.locator('img').count(), 0);
  assert.equal(await page.evaluate(() => window.consoleXss), undefined);
  assert.deepEqual(dialogs, []);
});

test('says plainly what an error means', async () => {
  const texts = await page.evaluate(async () => {
    const { describeError } = await import('./errors.js');
    return [
      { code: 4302, message: 'x', data: 'pin_current' },
      { code: 4300, message: 'x', data: null },
      { code: -32700, message: 'x' },
      { code: -32601, message: 'x' },
      { code: -32603, message: 'x' },
      { code: 17, message: 'odd' },
    ].map(describeError);
  });
  assert.deepEqual(texts, [
    'missing parameter: pin_current',
    'the modem refused or the operation failed (the device log says why)',
    'the host could not parse the request',
    'the host serves no such method (is the module loaded?)',
    'the method failed inside the host (the host log says why)',
    'error 17: odd',
  ]);
});

test('fits a phone-sized screen', async () => {
  const artifacts = env('CONSOLE_ARTIFACTS');
  fs.mkdirSync(artifacts, { recursive: true });
  await page.evaluate(() => {
    document.querySelectorAll('details').forEach((details) => details.removeAttribute('open'));
    window.scrollTo(0, 0);
  });
  await page.setViewportSize({ width: 1280, height: 1200 });
  await page.screenshot({ path: path.join(artifacts, 'console.png') });
  await page.setViewportSize({ width: 360, height: 740 });
  const overflow = await page.evaluate(
    () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
  );
  assert.equal(overflow, 0);
  await page.screenshot({ path: path.join(artifacts, 'console-phone.png') });
});

test('ran without a script error or a refused resource', () => {
  assert.deepEqual(scriptErrors, []);
});

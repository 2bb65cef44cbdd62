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
const { after, before, test } = require('node:test');
const util = require('node:util');
const harness = require('./harness');

const { env, kSkipped } = harness;
const here = __dirname;

const chromiumPath = harness.chromiumOrSkip();
const catalogue = path.join(here, 'apn-catalogue.json');
const probe = spawnSync(env('CONSOLE_WITH_CATALOGUE'), [catalogue, 'true'], { stdio: 'inherit' });
if (probe.status === kSkipped) {
  process.exit(kSkipped);
}

let scratch;
let stateFile;
let tokenFile;
const hosts = [];
let baseUrl;
let tokenUrl;
let httpsUrl;
let certificateKey; // the SPKI hash that the browser trusts, of the HTTPS host's certificate
let context;
let page;
const scriptErrors = [];
const dialogs = [];
const kToken = 'console-test-token-0123456789';

// Starts a host with the extra arguments; resolves to its address from the first line it prints.
function startHost(extraArguments = []) {
  const child = spawn(
    env('CONSOLE_WITH_CATALOGUE'),
    [catalogue, env('CONSOLE_HOST'), ...harness.hostArguments(extraArguments)],
    {
      env: { ...process.env, USBMODEM_SIM_STATE: stateFile },
      stdio: ['ignore', 'pipe', 'inherit'],
      detached: true, // its own process group, so that the stop reaches the host itself
    },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  hosts.push({ child, exited });
  return harness.listeningAt(child);
}

const rpc = (method, params) => harness.rpc(baseUrl, method, params);

// A throwaway self-signed certificate for 127.0.0.1 and its key, in the scratch folder; sets the
// hash of its public key, by which the browser trusts it alone.
function makeCertificate() {
  const certificate = path.join(scratch, 'cert.pem');
  const key = path.join(scratch, 'key.pem');
  const made = spawnSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes',
    '-days', '2', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1',
    '-keyout', key, '-out', certificate,
  ]);
  assert.equal(made.status, 0, `openssl: ${made.stderr}`);
  fs.chmodSync(key, 0o600);
  const hashed = spawnSync('sh', ['-c',
    'openssl x509 -pubkey -noout -in "$1" | openssl pkey -pubin -outform der | ' +
    'openssl dgst -sha256 -binary | base64', 'sh', certificate], { encoding: 'utf8' });
  assert.equal(hashed.status, 0, `openssl: ${hashed.stderr}`);
  certificateKey = hashed.stdout.trim();
  return [certificate, key];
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

// What read() answers once it answers `expected`, or after a few seconds, what it answers then.
async function settledValue(read, expected) {
  const until = Date.now() + 5000;
  let value = await read();
  while (!util.isDeepStrictEqual(value, expected) && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    value = await read();
  }
  return value;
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
  fs.chmodSync(stateFile, 0o600);
  tokenFile = path.join(scratch, 'token');
  fs.writeFileSync(tokenFile, `${kToken}\n`, { mode: 0o600 });
  baseUrl = await startHost();
  tokenUrl = await startHost(['--token-file', tokenFile]);
  const [certificate, key] = makeCertificate();
  httpsUrl = await startHost(['--token-file', tokenFile, '--tls-cert', certificate, '--tls-key', key]);

  ({ context, page } = await harness.openBrowser(chromiumPath, scratch, {
    args: [
      '--disable-quic',
      '--disable-component-update',
      '--disable-sync',
      `--ignore-certificate-errors-spki-list=${certificateKey}`,
    ],
    viewport: { width: 1280, height: 900 },
  }));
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
    for (const { child, exited } of hosts) {
      const ranToTheEnd = child.exitCode === null && child.signalCode === null;
      if (ranToTheEnd) {
        process.kill(-child.pid, 'SIGTERM');
      }
      const code = await exited;
      assert.ok(ranToTheEnd, 'webapi-host ended before the test stopped it');
      assert.equal(code, 0, 'webapi-host stops cleanly');
    }
  } finally {
    if (scratch) {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  }
});

// What a card offers: the forms shown and the buttons enabled.
async function offered(cardLocator) {
  const forms = {};
  for (const title of ['Unlock with PIN', 'Unblock with PUK', 'PIN protection']) {
    forms[title] = await cardLocator
      .locator('details.action', { has: page.locator('summary', { hasText: title }) })
      .isVisible();
  }
  const buttons = {};
  for (const name of ['Connect', 'Disconnect']) {
    buttons[name] = await cardLocator
      .getByRole('button', { name: new RegExp(`^${name}, `) })
      .isEnabled();
  }
  return { ...forms, ...buttons };
}

function offers(pin, puk, protection, connect, disconnect) {
  return {
    'Unlock with PIN': pin,
    'Unblock with PUK': puk,
    'PIN protection': protection,
    Connect: connect,
    Disconnect: disconnect,
  };
}

async function result(cardLocator, text) {
  await cardLocator.locator('.result', { hasText: text }).waitFor();
}

// How many requests of the method the log shows.
async function logged(method) {
  return page.locator('#log li', { hasText: new RegExp(`^\\S+ ${method}: `) }).count();
}

test('shows every modem with its SIM, offering only what its state allows', async () => {
  await page.locator('#status', { hasText: '3 modems' }).waitFor();
  assert.deepEqual(await page.locator('article.modem h2').allTextContents(), [
    'Quectel EC25-E',
    'Sierra Wireless EM7455',
    'Huawei E3372',
  ]);
  const usb0 = card('usb0');
  await waitForFact(usb0, 'Operator', 'Telekom.de');
  await waitForFact(usb0, 'Access technology', 'LTE');
  await waitForFact(usb0, 'State', 'Registered');
  await waitForFact(usb0, 'SIM', 'Ready');
  assert.equal(await fact(usb0, 'State').locator('span').getAttribute('title'), 'registered');
  await waitForFact(usb0, 'IMSI', '262011234567890');
  await waitForFact(usb0, 'ICCID', '8949017012345678904');
  assert.equal(await usb0.locator('meter').getAttribute('value'), '72');
  const usb1 = card('usb1');
  await waitForFact(usb1, 'SIM', 'Waits for PIN');
  await waitForFact(usb1, 'PIN attempts left', '3');
  await waitForFact(usb1, 'PUK attempts left', '10');
  assert.deepEqual(await offered(usb0), offers(false, false, true, true, false));
  assert.deepEqual(await offered(usb1), offers(true, false, false, false, false));
  assert.equal(await usb1.getAttribute('aria-label'), 'Modem Sierra Wireless EM7455 (usb1)');
});

test('tells cards of the same model apart in their titles', async () => {
  const twinOfUsb0 = (imei) => ({ manufacturer: 'Quectel', model: 'EC25-E', imei });
  const cases = [
    // usb0's IMEI ends in 23453: four digits do not tell the two apart, five do.
    [
      twinOfUsb0('866758040993453'),
      ['Quectel EC25-E (IMEI …23453)', 'Quectel EC25-E (IMEI …93453)', 'Huawei E3372'],
    ],
    [twinOfUsb0(''), ['Quectel EC25-E (usb0)', 'Quectel EC25-E (usb1)', 'Huawei E3372']],
    [{}, ['Quectel EC25-E', 'Sierra Wireless EM7455', 'Huawei E3372']],
  ];
  const titles = page.locator('article.modem h2');
  try {
    for (const [usb1, expected] of cases) {
      await page.unrouteAll({ behavior: 'wait' });
      await page.route('**/rpc', async (route) => {
        const response = await route.fetch();
        const answer = await response.json();
        if (Array.isArray(answer.result)) {
          answer.result = answer.result.map((modem) =>
            modem.id === 'usb1' ? { ...modem, ...usb1 } : modem,
          );
        }
        await route.fulfill({ response, json: answer });
      });
      await page.getByRole('button', { name: 'Refresh' }).click();
      assert.deepEqual(await settledValue(() => titles.allTextContents(), expected), expected);
    }
  } finally {
    await page.unrouteAll({ behavior: 'wait' });
  }
});

test('lists every field the card does not name in its details, also unknown ones', async () => {
  await page.route('**/rpc', async (route) => {
    const response = await route.fetch();
    const answer = await response.json();
    if (Array.isArray(answer.result)) {
      answer.result = answer.result.map((modem) => ({ ...modem, band: { lte: 'B20' } }));
    }
    await route.fulfill({ response, json: answer });
  });
  await page.getByRole('button', { name: 'Refresh' }).click();
  const usb0 = card('usb0');
  await usb0.locator('summary', { hasText: 'Details' }).click();
  const details = usb0.locator('.detail-facts');
  await details.getByText('band.lte').waitFor();
  // After the answer of a request in flight, which a refresh by itself may have made.
  await page.unrouteAll({ behavior: 'wait' });
  const listed = await details.locator('div').evaluateAll((rows) =>
    rows.map((row) => [row.querySelector('dt').textContent, row.querySelector('dd').textContent]),
  );
  const named = Object.fromEntries(listed);
  assert.equal(named['band.lte'], 'B20');
  assert.equal(named.firmware, '');
  assert.equal(named['profile.ip_type'], 'ipv4v6');
  assert.equal(named['profile.mtu'], '1500');
  assert.equal(named.state, 'registered');
  assert.equal(named['sim.lock_state'], 'ready');
  assert.ok(!('operator_name' in named), 'what the card names is not repeated');
  await usb0.locator('summary', { hasText: 'Details' }).click();
});

test("lists each field once in the details, none of the SIM's that the card names", async () => {
  for (const id of ['usb0', 'usb1']) {
    const names = await card(id)
      .locator('.detail-facts dt')
      .evaluateAll((terms) => terms.map((term) => term.textContent));
    assert.deepEqual(names, [...new Set(names)], `${id}: ${names}`);
    const named = ['iccid', 'imsi', 'operator', 'pin_protected', 'pin_attempts_left'];
    for (const field of named) {
      assert.ok(!names.includes(`sim.${field}`), `${id} repeats sim.${field}: ${names}`);
    }
    assert.ok(names.includes('sim.lock_state'), 'the raw code of what the card says in words');
  }
});

test("starts the APN picker of a SIM that waits for its PIN at its ICCID's country", async () => {
  const usb1 = card('usb1');
  await usb1.locator('summary', { hasText: 'Connection profile' }).click();
  await usb1.getByRole('button', { name: 'Load the APN catalogue' }).click();
  await usb1.getByText("0 of 5 APNs match this SIM's network.").waitFor();
  assert.equal(await usb1.getByLabel('Country').inputValue(), 'gb');
  assert.equal(await usb1.getByLabel('Provider').inputValue(), 'Vodafone UK');
  await usb1.locator('summary', { hasText: 'Connection profile' }).click();
});

test('marks everything that opens, closed and open alike', async () => {
  const markers = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('summary')]
        .filter((node) => node.getClientRects().length > 0)
        .map((node) => {
          const marker = getComputedStyle(node, '::before').content;
          const shown = getComputedStyle(node).display === 'list-item' ? 'list-item' : marker;
          const state = node.parentElement.open ? 'open' : 'closed';
          return `${node.textContent.trim()}: ${state} ${shown}`;
        }),
    );
  const titles = [
    'Details',
    'Change PIN or PIN protection',
    'Connection profile',
    'Unlock with PIN',
  ];
  const before = await markers();
  for (const title of titles) {
    assert.ok(before.some((marker) => marker.startsWith(`${title}: `)), before.join('\n'));
  }
  for (const marker of before) {
    assert.match(marker, /: (closed "▸"|open "▾")$/);
  }
  const details = card('usb0').locator('summary', { hasText: 'Details' });
  await details.click();
  assert.ok((await markers()).includes('Details: open "▾"'));
  await details.click();
});

test('labels every input', async () => {
  const unlabelled = await page.evaluate(() =>
    [...document.querySelectorAll('input, select')]
      .filter((control) => control.labels.length === 0)
      .map((control) => control.outerHTML),
  );
  assert.deepEqual(unlabelled, []);
});

test('unlocks the waiting SIM with its PIN, telling what a wrong one cost', async () => {
  const usb1 = card('usb1');
  const pin = usb1.getByLabel('PIN', { exact: true });
  await pin.fill('12');
  await pin.press('Enter');
  await result(usb1, 'The PIN is 4 to 8 digits.');
  assert.equal(await logged('unlocksim'), 0, 'a malformed PIN is not sent');

  await pin.fill('9999');
  await pin.press('Enter');
  await waitForFact(usb1, 'PIN attempts left', '2');
  await settled(usb1);
  await result(usb1, 'Wrong PIN: 2 attempts left before the SIM asks for its PUK.');
  assert.doesNotMatch(await usb1.innerText(), /device log/);

  await pin.fill('0000');
  await pin.press('Enter');
  await waitForFact(usb1, 'SIM', 'Ready');
  await settled(usb1);
  await result(usb1, 'The SIM is unlocked.');
  assert.equal(await focusedMessage(usb1), 'The SIM is unlocked.', 'not lost with its form');
  await waitForFact(usb1, 'Operator', 'Vodafone UK');
  await waitForFact(usb1, 'State', 'Registered');
  assert.deepEqual(await offered(usb1), offers(false, false, true, true, false));
  assert.ok(await emptySecrets());
  const log = await logText();
  assert.match(log, /"pin_current": "••••"/);
  assert.doesNotMatch(log, /"pin_current": ?"(0000|9999)"/);
});

test('counts down the PIN attempts, warns before the last, and unblocks with the PUK', async () => {
  const usb2 = card('usb2');
  await usb2.locator('summary', { hasText: 'PIN protection' }).click();
  const protection = usb2.locator('details.action', { hasText: 'PIN protection' });
  const currentPin = usb2.getByLabel('Current PIN');
  const told = [
    ['2', 'Wrong PIN: 2 attempts left before the SIM asks for its PUK.'],
    ['1', 'Wrong PIN: 1 attempt left before the SIM asks for its PUK.'],
    ['0', 'Wrong PIN: no attempt is left, the SIM now asks for its PUK.'],
  ];
  for (const [attemptsLeft, message] of told) {
    await currentPin.fill('9999');
    await currentPin.press('Enter');
    await waitForFact(usb2, 'PIN attempts left', attemptsLeft);
    await settled(usb2);
    await result(usb2, message);
    if (attemptsLeft === '1') {
      await protection
        .locator('.warning', {
          hasText: 'Last PIN attempt: a wrong PIN now makes the SIM ask for its PUK.',
        })
        .waitFor();
    }
  }
  await waitForFact(usb2, 'SIM', 'Waits for PUK');
  await usb2.locator('.alert', { hasText: 'The SIM asks for its PUK' }).waitFor();
  assert.deepEqual(await offered(usb2), offers(false, true, false, false, false));

  const unblock = usb2.locator('details', { has: page.getByText('Unblock with PUK') });
  assert.equal(await unblock.getAttribute('open'), '', 'the PUK form opens by itself');
  const puk = unblock.getByLabel('PUK', { exact: true });
  const newPin = unblock.getByLabel('New PIN', { exact: true });
  const confirmPin = unblock.getByLabel('Confirm new PIN');
  const checks = [
    ['123', '8642', '8642', 'The PUK is 8 digits.'],
    ['13572468', '86', '86', 'The new PIN is 4 to 8 digits.'],
    ['13572468', '8642', '8643', 'The new PIN and its confirmation differ.'],
  ];
  for (const [pukText, pinText, confirmText, message] of checks) {
    await puk.fill(pukText);
    await newPin.fill(pinText);
    await confirmPin.fill(confirmText);
    await confirmPin.press('Enter');
    await result(usb2, message);
  }
  assert.equal(await logged('unlockpuk'), 0, 'what the page can check is not sent');

  await puk.fill('11111111');
  await newPin.fill('8642');
  await confirmPin.fill('8642');
  await confirmPin.press('Enter');
  await waitForFact(usb2, 'PUK attempts left', '9');
  await settled(usb2);
  await result(usb2, 'Wrong PUK: 9 attempts left before the SIM is blocked for good.');

  await puk.fill('13572468');
  await newPin.fill('8642');
  await confirmPin.fill('8642');
  await confirmPin.press('Enter');
  await waitForFact(usb2, 'SIM', 'Ready');
  await waitForFact(usb2, 'PIN attempts left', '3');
  await settled(usb2);
  assert.deepEqual(await offered(usb2), offers(false, false, true, true, false));
  await result(usb2, 'The SIM is unblocked with its new PIN.');
  assert.ok(await emptySecrets());
  assert.equal(storedModem('usb2').sim.pin, '8642');
  const log = await logText();
  for (const secret of ['9999', '13572468', '11111111', '8642']) {
    assert.ok(!log.includes(secret), `the log shows ${secret}`);
  }
});

test('says what each PIN protection change changed; its radio labels fit a finger', async () => {
  const usb2 = card('usb2');
  const protection = usb2.locator('details.action', { hasText: 'PIN protection' });
  if ((await protection.getAttribute('open')) === null) {
    await usb2.locator('summary', { hasText: 'PIN protection' }).click();
  }
  assert.deepEqual(await smallTapTargets(usb2), [], 'the open form, radio labels and all');
  const secrets = { before: '8642', changed: '24681357' };
  const steps = [
    ['on', secrets.before, secrets.changed, 'The PIN is changed.'],
    ['off', secrets.changed, '', 'PIN protection is off.'],
    ['off', secrets.changed, '', 'Nothing changed: PIN protection was off already.'],
    ['on', secrets.changed, '', 'PIN protection is on.'],
  ];
  for (const [choice, current, newPin, said] of steps) {
    await protection.getByLabel(choice, { exact: true }).check();
    await protection.getByLabel('Current PIN').fill(current);
    if (newPin) {
      await protection.getByLabel('New PIN', { exact: true }).fill(newPin);
      await protection.getByLabel('Confirm new PIN').fill(newPin);
    }
    await protection.getByRole('button', { name: /^Apply/ }).click();
    await settled(usb2);
    await result(usb2, said);
  }
  assert.equal(storedModem('usb2').sim.pin, secrets.changed);
  // Secrets given to the SIM methods show nowhere: not on the page, not in the host's log.
  const hostLog = await (await fetch(`${baseUrl}/log`)).text();
  for (const secret of Object.values(secrets)) {
    assert.ok(!(await page.locator('body').textContent()).includes(secret), secret);
    assert.ok(!hostLog.includes(secret), secret);
  }
});

// The host's log lines of a failed request shown in the log pane: those under its newest entry.
async function newestLogLines(method) {
  return page
    .locator('#log li.failed', { hasText: new RegExp(`^\\S+ ${method}: `) })
    .first()
    .locator('.log-lines')
    .textContent();
}

test("shows a refused connect's own log lines in the card and in the log", async () => {
  editStoredModem('usb0', (modem) => {
    modem.faults = ['connect_refused'];
  });
  const usb0 = card('usb0');
  try {
    await usb0.getByRole('button', { name: 'Connect, Quectel EC25-E (usb0)', exact: true }).click();
    await settled(usb0);
    const lines = [
      'Failed to set connection for [usb0]',
      'connecting is refused (fault connect_refused)',
    ];
    for (const line of lines) {
      await result(usb0, line);
    }
    await result(usb0, 'Connecting failed: the operation failed.');
    const logLines = await newestLogLines('connect');
    assert.equal(logLines, `${lines[0]}\nusbmodem simulator: ${lines[1]}`);

    // The same where the host wants a token: the log is read with it.
    const tab = await context.newPage();
    try {
      await tab.goto(tokenUrl);
      await tab.getByLabel('Access token').fill(kToken);
      await tab.getByLabel('Access token').press('Enter');
      const tokenUsb0 = tab.locator('article.modem', { has: tab.getByText(/^id usb0\b/) });
      await tokenUsb0.getByRole('button', { name: /^Connect, / }).click();
      await tokenUsb0.locator('.result', { hasText: lines[1] }).waitFor();
      await tokenUsb0.locator('.result', { hasText: lines[0] }).waitFor();
    } finally {
      await tab.close();
    }
  } finally {
    editStoredModem('usb0', (modem) => {
      modem.faults = [];
    });
  }
});

test('says there is no such modem where its log lines say so', async () => {
  // A list that names a modem the library does not know: its "get" fails.
  await page.route('**/rpc', async (route) => {
    const request = route.request().postDataJSON();
    if (!request.method.endsWith('.list')) {
      await route.continue();
      return;
    }
    const answer = await (await route.fetch()).json();
    answer.result.push({ id: 'usb9', model: 'Gone' });
    await route.fulfill({ contentType: 'application/json', body: JSON.stringify(answer) });
  });
  try {
    await page.getByRole('button', { name: 'Refresh' }).click();
    await waitForFact(card('usb9'), 'SIM', 'unknown: there is no such modem');
    assert.match(await newestLogLines('get'), /Failed to get usbmodem info for \[usb9\]/);
    assert.match(await newestLogLines('get'), /usbmodem simulator: no modem of that id/);
  } finally {
    // After the answer of a list in flight, which a refresh by itself may have asked for.
    await page.unrouteAll({ behavior: 'wait' });
    await page.getByRole('button', { name: 'Refresh' }).click();
    await card('usb9').waitFor({ state: 'detached' });
  }
});

test("folds the refreshes into one line and keeps a person's actions, newest first", async () => {
  const actions = () => page.locator('#log > li:not(.log-refresh)');
  const refreshLine = page.locator('#log > li.log-refresh');
  const before = await actions().count();
  const firstAction = await actions().first().innerText();
  const seen = new Set();
  for (let i = 0; i < 3; i += 1) {
    await page.getByRole('button', { name: 'Refresh' }).click();
    await page.locator('#status', { hasText: /modems, as of/ }).waitFor();
    seen.add(await refreshLine.locator('summary').innerText());
  }
  assert.equal(await actions().count(), before, 'a refresh adds no entry of its own');
  assert.equal(await actions().first().innerText(), firstAction);
  const top = page.locator('#log > li').first();
  assert.equal(await top.getAttribute('class'), 'log-entry log-refresh');
  for (const title of seen) {
    assert.match(title, /^refreshed \d\d:\d\d:\d\d, 4 requests$/);
  }
  await refreshLine.locator('summary').click();
  const refreshed = refreshLine.locator('li.log-entry');
  assert.equal(await refreshed.count(), 4, 'the list and each modem\'s SIM');
  assert.match(await refreshed.first().innerText(), /^\S+ list: ok/);
  await refreshLine.locator('summary').click();
});

// Whether the keyboard's focus is on the card's message, and what it says.
function focusedMessage(cardLocator) {
  return cardLocator.evaluate((node) => {
    const focused = document.activeElement;
    return focused === node.querySelector('.result') ? focused.textContent : focused.tagName;
  });
}

test("moves the focus to the card's message after an action, not to the page", async () => {
  const usb0 = card('usb0');
  const protection = usb0.locator('details.action', { hasText: 'PIN protection' });
  const press = {
    button: (name) => async () => {
      await usb0.getByRole('button', { name: new RegExp(`^${name}, `) }).press('Enter');
    },
    pinProtectionOn: async () => {
      await usb0.locator('summary', { hasText: 'PIN protection' }).click();
      await protection.getByLabel('on', { exact: true }).check();
      await protection.getByLabel('Current PIN').fill('1234');
      await protection.getByLabel('Current PIN').press('Enter');
    },
  };
  const steps = [
    [press.button('Connect'), 'Connected.'],
    [press.button('Disconnect'), 'Disconnected.'],
    [press.pinProtectionOn, 'Nothing changed: PIN protection was on already.'],
  ];
  for (const [act, said] of steps) {
    await act();
    await settled(usb0);
    await result(usb0, said);
    assert.equal(await focusedMessage(usb0), said);
  }
  await usb0.locator('summary', { hasText: 'PIN protection' }).click();
  await waitForFact(usb0, 'State', 'Registered');
});

test('connects a modem, then offers only Disconnect', async () => {
  const usb0 = card('usb0');
  await usb0.getByRole('button', { name: 'Connect, Quectel EC25-E (usb0)', exact: true }).click();
  await waitForFact(usb0, 'State', 'Connected');
  await settled(usb0);
  await result(usb0, 'Connected.');
  assert.match(await fact(usb0, 'IP address').innerText(), /^100\.\d+\.\d+\.\d+$/);
  assert.deepEqual(await offered(usb0), offers(false, false, true, false, true));
});

// Answers the next "set" as the modem refusing it, and every other request as usual.
async function refuseNextSet() {
  let refused = false;
  await page.route('**/rpc', async (route) => {
    const request = route.request().postDataJSON();
    if (refused || !request.method.endsWith('.set')) {
      await route.continue();
      return;
    }
    refused = true;
    await route.fulfill({
      contentType: 'application/json',
      body: JSON.stringify({
        jsonrpc: '2.0',
        id: request.id,
        error: { code: 4300, message: 'Operation failed', data: null },
      }),
    });
  });
}

test("saves a catalogue APN with its credentials, also on the retry after a refusal", async () => {
  const usb0 = card('usb0');
  await usb0.locator('summary', { hasText: 'Connection profile' }).click();
  const loadCatalogue = usb0.getByRole('button', { name: 'Load the APN catalogue' });
  await loadCatalogue.click();
  const choices = usb0.getByLabel('APN from the catalogue');
  await choices.and(page.locator(':enabled')).waitFor();
  const optionsOf = (select) =>
    select.evaluate((node) =>
      [...node.querySelectorAll('optgroup')].map((group) => ({
        label: group.label,
        apns: [...group.children].map((option) => option.textContent.split(' ')[0]),
      })),
    );
  const countries = usb0.getByLabel('Country');
  const providers = usb0.getByLabel('Provider');
  const texts = (select) => select.locator('option').allTextContents();
  // Named as people know them, where the catalogue names them by code only.
  assert.deepEqual(await texts(countries), ['Germany', 'United Kingdom', 'United States']);
  assert.equal(await countries.inputValue(), 'de', "the SIM's country first");
  assert.deepEqual(await texts(providers), ['Telekom', 'Vodafone']);
  assert.equal(await providers.inputValue(), 'Telekom', "the SIM's provider first");
  assert.deepEqual(await optionsOf(choices), [
    { label: 'Internet', apns: ['internet.telekom', 'internet.t-d1.de'] },
  ]);
  // As many as are listed under the provider shown.
  await usb0.getByText("2 APNs of Telekom match this SIM's network.").waitFor();
  await countries.selectOption('gb');
  assert.deepEqual(await texts(providers), ['Vodafone UK']);
  assert.deepEqual(await optionsOf(choices), [{ label: 'Internet', apns: ['internet'] }]);
  await countries.selectOption('de');

  await choices.selectOption({ index: 1 });
  await usb0.getByRole('button', { name: 'Fill in the form' }).click();
  assert.equal(await usb0.getByLabel('APN', { exact: true }).inputValue(), 'internet.t-d1.de');
  assert.equal(await usb0.getByLabel('User name').inputValue(), 't-mobile');
  assert.equal(await usb0.getByLabel('Authentication').inputValue(), 'pap');
  const mtu = usb0.getByLabel('MTU');
  const save = usb0.getByRole('button', { name: 'Save the profile' });
  for (const [value, message] of [
    ['1', 'The MTU is a number from 576 to 1500.'],
    ['1000', 'The MTU is at least 1280 with IPv6.'],
  ]) {
    await mtu.fill(value);
    await save.click();
    await result(usb0, message);
  }
  assert.equal(await logged('set'), 0, 'an MTU out of range is not sent');

  await mtu.fill('1400');
  await refuseNextSet();
  await save.click();
  await settled(usb0);
  await result(usb0, 'Saving the profile failed: the modem refused or the operation failed.');
  await page.unroute('**/rpc');
  await usb0.getByText("The catalogue's user name and password for internet.t-d1.de").waitFor();
  await save.click();
  await waitForFact(usb0, 'APN', 'internet.t-d1.de');
  await settled(usb0);
  await result(usb0, 'The profile is saved.');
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
  await choices.selectOption({ index: 0 });
  await usb0.getByRole('button', { name: 'Fill in the form' }).click();
  await save.click();
  await waitForFact(usb0, 'APN', 'internet.telekom');
  await settled(usb0);
  assert.deepEqual(storedModem('usb0').profile, {
    apn: 'internet.telekom',
    username: '',
    password: '',
    auth: 'none',
    ip_type: 'ipv4v6',
    roaming: false,
    mtu: 1400,
  });
});

test("keeps the picker's choice after a save, for the next fill and save", async () => {
  const usb1 = card('usb1');
  await usb1.locator('summary', { hasText: 'Connection profile' }).click();
  const load = usb1.getByRole('button', { name: 'Load the APN catalogue' });
  // Read once for the card: an earlier test may have read it.
  if (await load.isVisible()) {
    await load.click();
  }
  const countries = usb1.getByLabel('Country');
  const providers = usb1.getByLabel('Provider');
  const choices = usb1.getByLabel('APN from the catalogue');
  await choices.and(page.locator(':enabled')).waitFor();
  const apn = usb1.getByLabel('APN', { exact: true });
  // Another country than the SIM's, and its last provider: neither is what a reset shows.
  await countries.selectOption('us');
  await providers.selectOption('AT&T');
  const picked = async () =>
    [
      await countries.inputValue(),
      await providers.inputValue(),
      await choices.locator('option:checked').textContent(),
    ].join(' / ');
  for (let round = 0; round < 2; round += 1) {
    await usb1.getByRole('button', { name: 'Fill in the form' }).click();
    assert.equal(await apn.inputValue(), 'broadband');
    await usb1.getByRole('button', { name: 'Save the profile' }).click();
    await waitForFact(usb1, 'APN', 'broadband');
    await settled(usb1);
    await result(usb1, 'The profile is saved.');
    assert.equal(await apn.inputValue(), '', 'the saved fields are emptied');
    assert.equal(await picked(), 'us / AT&T / broadband');
  }
  assert.equal(storedModem('usb1').profile.apn, 'broadband');
  assert.equal(storedModem('usb1').profile.auth, 'none');
  await usb1.locator('summary', { hasText: 'Connection profile' }).click();
});

test('says that the list failed, not that no modem is there, and keeps the cards', async () => {
  const status = page.locator('#status');
  const errorsBefore = scriptErrors.length;
  await page.route('**/rpc', (route) => route.abort('connectionrefused'));
  await page.getByRole('button', { name: 'Refresh' }).click();
  await status.filter({ hasText: /^The modem list failed: no answer from the host/ }).waitFor();
  assert.equal(await page.locator('.empty').count(), 0);
  assert.equal(await page.locator('article.modem').count(), 3);
  await page.unroute('**/rpc');

  await page.route('**/rpc', async (route) => {
    const request = route.request().postDataJSON();
    await route.fulfill({
      contentType: 'application/json',
      body: JSON.stringify({ jsonrpc: '2.0', id: request.id, result: [] }),
    });
  });
  await page.getByRole('button', { name: 'Refresh' }).click();
  await page.locator('.empty', { hasText: 'No modem is plugged in.' }).waitFor();
  await page.unroute('**/rpc');
  await page.getByRole('button', { name: 'Refresh' }).click();
  await status.filter({ hasText: /^3 modems, as of / }).waitFor();
  assert.equal(await page.locator('.empty').count(), 0);
  // The browser reports each refused request: these were refused on purpose.
  const refusedHere = scriptErrors.splice(errorsBefore);
  assert.ok(refusedHere.every((text) => text.includes('ERR_CONNECTION_REFUSED')), refusedHere);
});

test('with a token: serves the page, refuses the API without it, and asks for it', async () => {
  assert.equal((await fetch(`${tokenUrl}/`)).status, 200);
  assert.equal((await fetch(`${tokenUrl}/main.js`)).status, 200);
  assert.equal((await fetch(`${tokenUrl}/api`)).status, 401);
  const refused = await fetch(`${tokenUrl}/rpc`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'TALU.Core.Network.USBModem.list' }),
  });
  assert.equal(refused.status, 401);

  const tab = await context.newPage();
  try {
    tab.on('pageerror', (error) => scriptErrors.push(String(error)));
    await tab.goto(tokenUrl);
    const token = tab.getByLabel('Access token');
    assert.equal(await token.getAttribute('type'), 'password');
    await tab.getByText('This host wants an access token').waitFor();
    // The need is said once, beside the field, which has the focus.
    assert.ok(await token.evaluate((input) => input === document.activeElement));
    const shown = await tab.evaluate(() =>
      ['header', '#modems'].map((where) => document.querySelector(where).innerText).join('\n'),
    );
    assert.equal(shown.match(/access token/gi).length, 2, `the text and the label: ${shown}`);
    assert.ok(!shown.includes('401'), shown);
    const log = () => tab.locator('#log').textContent();
    assert.match(await log(), /an access token is needed/);
    await token.fill('not-the-token-0123456789');
    await token.press('Enter');
    await tab.getByText('The host refused the access token').waitFor();
    assert.ok(await token.evaluate((input) => input === document.activeElement));
    assert.match(await log(), /the access token was refused: it is not this host's token/);
    await token.fill(kToken);
    await token.press('Enter');
    await tab.locator('#status', { hasText: /^3 modems, as of / }).waitFor();
    assert.ok(await token.isHidden());
    assert.equal(await token.inputValue(), '');
    assert.ok(!tab.url().includes(kToken));
    assert.ok(!(await tab.locator('body').innerText()).includes(kToken));
    assert.deepEqual(
      await tab.evaluate(() => [localStorage.length, sessionStorage.length, document.cookie]),
      [0, 0, ''],
    );
  } finally {
    await tab.close();
  }
});

test('over HTTPS: asks for the token, then makes every call and read over it', async () => {
  assert.match(httpsUrl, /^https:\/\/127\.0\.0\.1:/);
  const tab = await context.newPage();
  const requested = [];
  try {
    tab.on('pageerror', (error) => scriptErrors.push(String(error)));
    tab.on('request', (request) => requested.push(request.url()));
    await tab.goto(httpsUrl);
    const token = tab.getByLabel('Access token');
    await tab.getByText('This host wants an access token').waitFor();
    await token.fill(kToken);
    await token.press('Enter');
    await tab.locator('#status', { hasText: /^3 modems, as of / }).waitFor();
    await tab.locator('article.modem', { has: tab.getByText(/^id usb0\b/) }).waitFor();
    await tab.getByRole('button', { name: 'Refresh' }).click();
    await tab.locator('#status', { hasText: /^3 modems, as of / }).waitFor();
    assert.ok(requested.some((url) => url.endsWith('/rpc')), requested.join(' '));
    assert.deepEqual(
      requested.filter((url) => !url.startsWith(`${httpsUrl}/`)),
      [],
      'every request over HTTPS',
    );
  } finally {
    await tab.close();
  }
});

// The simulator picks up a state file edited by hand: written whole, then renamed over it.
function editStoredModem(id, change) {
  const state = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
  change(state.modems.find((modem) => modem.id === id));
  const next = `${stateFile}.edit`;
  fs.writeFileSync(next, JSON.stringify(state), { mode: 0o600 });
  fs.renameSync(next, stateFile);
}

test('refreshes the cards by itself without disturbing a form being filled in', async () => {
  const usb1 = card('usb1');
  await usb1.locator('summary', { hasText: 'Connection profile' }).click();
  const apn = usb1.getByLabel('APN', { exact: true });
  await apn.fill('half.filled');
  editStoredModem('usb1', (modem) => {
    modem.network.signal_quality = 41;
  });
  await usb1.locator('meter[value="41"]').waitFor({ timeout: 20000 });
  assert.equal(await apn.inputValue(), 'half.filled');
  assert.ok(await apn.evaluate((input) => input === document.activeElement));
  await apn.fill('');
});

// The chart's line as [x, y] points, x 0 to 100 from the oldest to the newest, y 0 at 100 %.
async function chartLine(chart) {
  const points = await chart.locator('polyline').getAttribute('points');
  return points.split(' ').map((point) => point.split(',').map(Number));
}

test("draws a card's signal over the last minutes, and says it for a screen reader", async () => {
  const usb0 = card('usb0');
  const chart = usb0.getByRole('img', { name: /^Signal quality/ });
  try {
    for (const quality of [30, 90]) {
      editStoredModem('usb0', (modem) => {
        modem.network.signal_quality = quality;
      });
      await page.getByRole('button', { name: 'Refresh' }).click();
      await usb0.locator(`meter[value="${quality}"]`).waitFor();
    }
    const period = String.raw`(\d+ seconds|second|minute|\d+ minutes)`;
    assert.match(
      await chart.getAttribute('aria-label'),
      new RegExp(`^Signal quality over the last ${period}: 90 % now, between 30 % and 90 %\\.$`),
    );
    const line = await chartLine(chart);
    assert.deepEqual(line[0].slice(0, 1), [0], 'the oldest reading at the left');
    assert.deepEqual(line.at(-1), [100, 10], 'the newest at the right, 90 % near the top');
    assert.ok(
      line.some(([, y]) => y === 70),
      `30 % low on the line: ${line}`,
    );
    assert.match(
      await usb0.locator('.signal-caption').innerText(),
      new RegExp(`^Signal over the last ${period}: 30–90 %$`),
    );
  } finally {
    editStoredModem('usb0', (modem) => {
      modem.network.signal_quality = 72;
    });
  }
});

test('shows an operator name that holds markup as text, running nothing', async () => {
  const hostile = '<img src=x onerror="window.consoleXss=1">';
  assert.equal(await fact(card('usb2'), 'Operator').textContent(), hostile);
  // In the last refresh's answers, behind the refreshes' line.
  assert.ok(
    (await page.locator('#log').textContent()).includes('"operator_name": "<img src=x onerror='),
  );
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
    'missing or unusable parameter: pin_current',
    'the modem refused or the operation failed',
    'the host could not parse the request',
    'the host serves no such method (is the module loaded?)',
    'the method failed inside the host (the host log says why)',
    'error 17: odd',
  ]);
});

// Buttons, fields and disclosures smaller than a fingertip, as "text: WxH".
function smallTapTargets(where) {
  return where.evaluate(() =>
    [
      ...document.querySelectorAll(
        'button, input:not([type="radio"]), select, summary, label:has(> input[type="radio"])',
      ),
    ]
      .filter((node) => node.getClientRects().length > 0)
      .map((node) => [node, node.getBoundingClientRect()])
      .filter(([, box]) => box.height < 44)
      .map(([node, box]) => `${node.textContent.trim() || node.name}: ${box.width}x${box.height}`),
  );
}

test('fits a phone-sized screen, the log folded below the cards', async () => {
  const artifacts = env('CONSOLE_ARTIFACTS');
  fs.mkdirSync(artifacts, { recursive: true });
  await page.evaluate(() => {
    document.querySelectorAll('.modem details').forEach((node) => node.removeAttribute('open'));
    window.scrollTo(0, 0);
  });
  await page.setViewportSize({ width: 1280, height: 1200 });
  await page.screenshot({ path: path.join(artifacts, 'console.png') });
  assert.deepEqual(await smallTapTargets(page), []);

  const phone = await context.newPage();
  try {
    await phone.setViewportSize({ width: 360, height: 740 });
    await phone.goto(baseUrl);
    await phone.locator('#status', { hasText: /^3 modems, as of / }).waitFor();
    const overflow = await phone.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
    assert.equal(overflow, 0);
    assert.equal(await phone.locator('#log-details').getAttribute('open'), null);
    const lastCard = await phone.locator('article.modem').last().boundingBox();
    const log = await phone.locator('.log-pane').boundingBox();
    assert.ok(log.y >= lastCard.y + lastCard.height, 'the log is below the cards');
    assert.deepEqual(await smallTapTargets(phone), []);
    await phone.screenshot({ path: path.join(artifacts, 'console-phone.png') });
  } finally {
    await phone.close();
  }
});

test("draws each card's signal chart across the card at a phone's width", async () => {
  const phone = await context.newPage();
  try {
    await phone.setViewportSize({ width: 360, height: 740 });
    await phone.goto(baseUrl);
    await phone.locator('#status', { hasText: /^3 modems, as of / }).waitFor();
    // A line takes a second reading.
    await phone.getByRole('button', { name: 'Refresh' }).click();
    await phone.waitForFunction(
      () => document.querySelectorAll('.signal-chart:not([hidden])').length === 3,
    );
    const charts = await phone.locator('article.modem').evaluateAll((cards) =>
      cards.map((cardNode) => {
        // The line with its scale beside it.
        const chart = cardNode.querySelector('.signal-plot');
        const caption = cardNode.querySelector('.signal-caption');
        return {
          card: cardNode.clientWidth,
          chart: chart?.getBoundingClientRect().toJSON(),
          font: caption && parseFloat(getComputedStyle(caption).fontSize),
          captionFits: caption && caption.scrollWidth <= caption.clientWidth,
          label: chart?.querySelector('svg').getAttribute('aria-label'),
        };
      }),
    );
    assert.equal(charts.length, 3);
    for (const { card: width, chart, font, captionFits, label } of charts) {
      assert.ok(chart, 'every card has its chart');
      assert.ok(chart.width >= 0.8 * width, `${chart.width} of ${width} pixels`);
      assert.ok(chart.height >= 32, `${chart.height} pixels high`);
      assert.ok(font >= 12, `a caption of ${font} pixels`);
      assert.ok(captionFits, 'the caption fits the card');
      assert.match(label, /^Signal quality over the last .+: \d+ % now, /);
    }
  } finally {
    await phone.close();
  }
});

test('ran without a script error or a refused resource', () => {
  assert.deepEqual(scriptErrors, []);
});

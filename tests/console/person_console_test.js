// The console as a person reads it, in a real browser: the reason where the person looks, the
// page at a desktop's and a phone's width, and axe-core's WCAG 2.1 A and AA rules with everything
// open. Runs inside with-apn-catalogue, with the test's own catalogue.
//
// Environment: CONSOLE_HOST, CONSOLE_MODULE, CONSOLE_DIR, CONSOLE_ARTIFACTS as for
// console_test.js, CONSOLE_STATE (the simulator state file served), CONSOLE_FRESH_SIM_STATE (a
// fresh SIM's). Exits 77 (skipped) without a browser.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const harness = require('./harness');

const { env } = harness;
const chromiumPath = harness.chromiumOrSkip();
const kWidths = [1280, 360];

let scratch;
const hosts = [];
let context;
let page;

// A host of the state file's modems; resolves to its address.
function serve(stateText) {
  const state = path.join(scratch, `modems-${hosts.length}.json`);
  fs.writeFileSync(state, stateText, { mode: 0o600 });
  const started = harness.startHost([], { USBMODEM_SIM_STATE: state });
  hosts.push(started.child);
  return started.address;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'person-console-test-'));
  ({ context, page } = await harness.openBrowser(chromiumPath, scratch));
});

after(async () => {
  await context?.close();
  for (const host of hosts) {
    host.kill('SIGTERM');
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The page with its cards shown and every `details` open, at a width.
async function showEverything(address, width) {
  await page.setViewportSize({ width, height: 900 });
  await page.goto(address);
  await page.locator('#status', { hasText: /modems?, as of/ }).waitFor();
  await page.evaluate(() => {
    for (const details of document.querySelectorAll('details')) {
      details.open = true;
    }
  });
}

test('a broken state file tells its reason in the status line, not only on stderr', async () => {
  await page.goto(await serve('{"modems": ['));
  const status = page.locator('#status');
  await status.filter({ hasText: 'The modem list failed' }).waitFor();
  assert.match(
    await status.locator('.log-line').allInnerTexts().then((lines) => lines.join('\n')),
    /usbmodem simulator: state file .*modems-0\.json: not valid JSON.*no modems are served/,
  );
});

test("axe-core's WCAG 2.1 A and AA rules find nothing, with everything open", async () => {
  const address = await serve(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  const axe = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  for (const width of kWidths) {
    await showEverything(address, width);
    // A failed action in the log too, with the host's lines.
    const locked = page.locator('article.modem', { hasText: 'Waits for PIN' });
    await locked.getByLabel('PIN', { exact: true }).fill('9999');
    await locked.getByLabel('PIN', { exact: true }).press('Enter');
    await page.locator('#log .log-entry.failed .log-lines').waitFor();
    // By the browser's debugger, which the page's Content-Security-Policy does not govern.
    await page.evaluate(axe);
    const found = await page.evaluate(async () => {
      const results = await window.axe.run(document, {
        runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      });
      return results.violations.map(({ id, nodes }) => ({
        id,
        where: nodes.map((node) => node.target.join(' ')),
      }));
    });
    assert.deepEqual(found, [], `at ${width} px`);
  }
});

test('at a phone\'s width no label wraps and no ICCID, IMSI, IMEI or id breaks', async () => {
  const address = await serve(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  await showEverything(address, 360);
  const broken = await page.evaluate(() => {
    const lines = (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    };
    return [...document.querySelectorAll('.facts dt, .unbroken')]
      .filter((node) => lines(node) > 1)
      .map((node) => node.textContent);
  });
  assert.deepEqual(broken, []);
  assert.ok(await page.locator('.unbroken', { hasText: '8949017012345678904' }).count());
  assert.ok(
    await page.evaluate(() => document.documentElement.scrollWidth <= 360),
    'nothing wider than the screen',
  );
});

test("the signal chart tells its scale and what its red band means", async () => {
  const address = await serve(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  await showEverything(address, 1280);
  const chart = page.locator('article.modem').first().locator('.signal-chart');
  assert.equal(await chart.isHidden(), true, 'one reading draws no line');
  await page.getByRole('button', { name: 'Refresh' }).click();
  await chart.waitFor();
  const marks = await chart.locator('.signal-scale span').allInnerTexts();
  assert.deepEqual(marks, ['100 %', '25 %', '0']);
  assert.equal((await chart.locator('.signal-legend').innerText()).trim(), 'weak: below 25 %');
  // Each mark at its height beside the line's box: the top, the weak band's edge, the bottom.
  const heights = await chart.evaluate((node) => {
    const box = node.querySelector('svg').getBoundingClientRect();
    const band = node.querySelector('.signal-weak').getBoundingClientRect();
    const middle = (span) => {
      const rect = span.getBoundingClientRect();
      return (rect.top + rect.bottom) / 2;
    };
    const [top, weak, bottom] = [...node.querySelectorAll('.signal-scale span')].map(middle);
    return { box: [box.top, box.bottom], band: band.top, top, weak, bottom };
  });
  assert.ok(Math.abs(heights.weak - heights.band) <= 4, JSON.stringify(heights));
  assert.ok(heights.top < heights.weak && heights.weak < heights.bottom, JSON.stringify(heights));
  assert.ok(heights.top <= heights.box[0] + 10 && heights.bottom >= heights.box[1] - 10);
});

test("cuts ModemManager's long ids where the title tells the modem, and says an IMEI once", async () => {
  // Two dongles of one model, with ids as long as ModemManager's: their titles tell them apart by
  // their IMEIs' ends.
  const state = JSON.parse(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  const [first] = state.modems;
  const twin = { ...structuredClone(first), imei: '866758040199999' };
  first.id = 'a3f0c9d2e4b5a6978877665544332211ffeeddcc';
  twin.id = 'b3f0c9d2e4b5a6978877665544332211ffeeddcc';
  state.modems = [first, twin];
  await showEverything(await serve(JSON.stringify(state)), 360);
  const card = page.locator('article.modem').first();
  assert.equal(await card.locator('h2').innerText(), 'Quectel EC25-E (IMEI …3453)');
  const subtitle = card.locator('.subtitle');
  assert.equal(await subtitle.innerText(), 'id a3f0c9d2…');
  assert.equal(await subtitle.locator('[title]').getAttribute('title'), first.id);
  // Whole in the details, which the subtitle shows in part or not at all.
  const details = await card.locator('.detail-facts').innerText();
  assert.match(details, new RegExp(`id\\s+${first.id}`));
  assert.match(details, /imei\s+866758040123453/);
  // A card whose title is its id shows it whole.
  const titledById = { id: first.id, sim: first.sim };
  state.modems = [titledById];
  await showEverything(await serve(JSON.stringify(state)), 1280);
  assert.equal(await page.locator('article.modem .subtitle').innerText(), `id ${first.id}`);
});

test("keeps the page's own catalogue read out of the person's actions", async () => {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(await serve(fs.readFileSync(env('CONSOLE_FRESH_SIM_STATE'), 'utf8')));
  await page.locator('.apn-offer').getByText('No APN is set for this SIM.').waitFor();
  await page.locator('.log-refresh').waitFor();
  const actions = page.locator('#log > li.log-entry:not(.log-refresh)');
  assert.equal(await actions.count(), 0, await page.locator('#log').innerText());
  // With the refresh that showed the card, behind the refreshes' line.
  await page.locator('.log-refresh summary').click();
  await page.locator('.log-refresh li', { hasText: /getapn: ok/ }).first().waitFor();
});

test('shows the saved profile as values and the catalogue button only until it is read', async () => {
  const address = await serve(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  await showEverything(address, 1280);
  const card = page.locator('article.modem').first();
  const form = card.locator('details.action', { hasText: 'Connection profile' });
  const savedOf = (label) =>
    form.locator('.field-with-saved', { hasText: label }).locator('.saved').innerText();
  assert.equal(await savedOf('APN'), 'Saved: internet.telekom');
  assert.equal(await savedOf('User name'), 'Saved: none');
  assert.equal(await form.getByLabel('APN', { exact: true }).getAttribute('placeholder'), null);
  const load = form.getByRole('button', { name: /^Load the APN catalogue/ });
  await load.click();
  await form.getByLabel('APN from the catalogue').and(page.locator(':enabled')).waitFor();
  assert.equal(await load.isHidden(), true);
});

test('offers "Change PIN" by its name, its fields ready as the form opens', async () => {
  const address = await serve(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  await showEverything(address, 1280);
  const card = page.locator('article.modem').first();
  const change = page.locator('summary', { hasText: /Change PIN/ });
  assert.equal(await card.locator(change).count(), 1);
  const form = card.locator('details.action', { has: change });
  assert.equal(await form.getByLabel('New PIN', { exact: true }).isEnabled(), true);
  assert.equal(await form.getByLabel('Confirm new PIN').isEnabled(), true);
});

test('the log beside a single card starts at its top', async () => {
  const state = JSON.parse(fs.readFileSync(env('CONSOLE_STATE'), 'utf8'));
  state.modems = state.modems.slice(0, 1);
  const address = await serve(JSON.stringify(state));
  // Where the page has room for two cards, whether or not it sets the log beside them anyway.
  for (const width of [800, 1000, 1280]) {
    await showEverything(address, width);
    const tops = await page.evaluate(() =>
      ['#modems', '.log-pane'].map((selector) =>
        Math.round(document.querySelector(selector).getBoundingClientRect().top),
      ),
    );
    assert.ok(
      Math.abs(tops[0] - tops[1]) <= 2,
      `at ${width} px the cards at ${tops[0]}, the log at ${tops[1]}`,
    );
  }
});

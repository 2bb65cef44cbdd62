// Takes the console's screenshots in headless chromium:
//   node screenshots.js CHROMIUM URL STATE_FILE DIR
// The page is what the host at URL serves; STATE_FILE is its simulator's, where a fault is
// switched on to show a refused connect.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

const [chromiumPath, url, stateFile, out] = process.argv.slice(2);

// Written whole and renamed over it, as the simulator reads a state file edited by hand.
function editModem(id, change) {
  const state = JSON.parse(fs.readFileSync(stateFile, 'utf8'));
  change(state.modems.find((modem) => modem.id === id));
  fs.writeFileSync(`${stateFile}.new`, JSON.stringify(state), { mode: 0o600 });
  fs.renameSync(`${stateFile}.new`, stateFile);
}

function switchOnFault(id, fault) {
  editModem(id, (modem) => {
    modem.faults = [fault];
  });
}

// A signal that fades and comes back over a few minutes, so that the card's chart shows what it
// shows once the page has been open a while; it ends where the example modem's signal is. The
// pages' clock (one for all pages) is moved on between the readings instead of waiting for it.
const kSignalReadings = [70, 63, 55, 41, 28, 36, 52, 66, 72];
const kBetweenReadings = '00:30';

async function shown(page) {
  await page.goto(url);
  await page.locator('#status', { hasText: /modems, as of/ }).waitFor();
  const usb0 = page.locator('article.modem', { has: page.getByText(/^id usb0\b/) });
  for (const quality of kSignalReadings) {
    await page.clock.fastForward(kBetweenReadings);
    editModem('usb0', (modem) => {
      modem.network.signal_quality = quality;
    });
    await page.getByRole('button', { name: 'Refresh' }).click();
    await usb0.locator(`meter[value="${quality}"]`).waitFor();
  }
}

async function main() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'screenshots-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0, // root cannot run the sandbox
    args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
    viewport: { width: 1280, height: 1000 },
  });
  try {
    await browser.clock.install();
    const page = browser.pages()[0] ?? (await browser.newPage());
    await shown(page);
    await page.screenshot({ path: path.join(out, 'console.png') });

    const phone = await browser.newPage();
    await phone.setViewportSize({ width: 360, height: 800 });
    await shown(phone);
    await phone.screenshot({ path: path.join(out, 'console-phone.png') });
    await phone.close();

    switchOnFault('usb0', 'connect_refused');
    const usb0 = page.locator('article.modem', { has: page.getByText(/^id usb0\b/) });
    await usb0.getByRole('button', { name: /^Connect, / }).click();
    await usb0.locator('.result .log-line', { hasText: 'connect_refused' }).waitFor();
    await page.locator('#log .log-lines').first().waitFor();
    await page.screenshot({ path: path.join(out, 'console-failed-connect.png') });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

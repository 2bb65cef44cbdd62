// What the console's browser tests share: their environment, webapi-host serving the page, a
// headless chromium and calls of the module's API made beside the page.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

// ctest's SKIP_RETURN_CODE for these tests.
const kSkipped = 77;

function env(name) {
  const value = process.env[name];
  if (!value) {
    throw new Error(`${name} is not set`);
  }
  return value;
}

// Debian's chromium; without it the test is skipped, before playwright-core is even loaded.
function chromiumOrSkip() {
  const found = spawnSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' });
  if (found.status !== 0) {
    console.log('no chromium on PATH (scripts/ensure-packages chromium): skipping');
    process.exit(kSkipped);
  }
  return found.stdout.trim();
}

// A port of the system's choosing, so that tests running at once do not meet.
function hostArguments(engineArguments = []) {
  return [
    '--module',
    env('CONSOLE_MODULE'),
    ...engineArguments,
    '--listen',
    '127.0.0.1:0',
    '--console',
    env('CONSOLE_DIR'),
  ];
}

// The host says its address first; anything else first, or its end, is a start that failed.
function listeningAt(child) {
  return new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', (line) => {
      const match = /^listening on (https?:\/\/\S+)$/.exec(line);
      if (match) {
        resolve(match[1]);
      } else {
        reject(new Error(`webapi-host said first: ${line}`));
      }
    });
    child.once('exit', (code) => reject(new Error(`webapi-host ended at start (exit ${code})`)));
  });
}

// webapi-host itself, without a wrapper; `address` resolves once it listens.
function startHost(engineArguments, environment) {
  const child = spawn(env('CONSOLE_HOST'), hostArguments(engineArguments), {
    env: { ...process.env, ...environment },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return { child, address: listeningAt(child) };
}

// Its profile in the test's scratch folder, so that the user's own and other tests' stay apart.
async function openBrowser(executablePath, scratch, { args = [], ...options } = {}) {
  const { chromium } = require('playwright-core');
  const context = await chromium.launchPersistentContext(path.join(scratch, 'browser-profile'), {
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0, // root cannot run the sandbox
    args: [
      '--headless',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      ...args,
    ],
    ...options,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return { context, page };
}

// The page served on the engine that the test runs on, in a browser: the library on ModemManager
// where CONSOLE_MODEM_SERVICE names it (its profiles in the scratch folder), else the simulator
// serving the state file text that simState() answers. Resolves to {page, baseUrl, close()}.
async function openOnEngine(executablePath, name, simState) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
  const modemManager = process.env.CONSOLE_MODEM_SERVICE;
  const state = path.join(scratch, 'modems.json');
  if (!modemManager) {
    fs.writeFileSync(state, simState(), { mode: 0o600 });
  }
  const started = modemManager
    ? startHost(['--modem-service', modemManager], {
        USBMODEM_MM_PROFILES: path.join(scratch, 'profiles.json'),
      })
    : startHost([], { USBMODEM_SIM_STATE: state });
  let context;
  const close = async () => {
    await context?.close();
    started.child.kill('SIGTERM');
    fs.rmSync(scratch, { recursive: true, force: true });
  };
  try {
    const baseUrl = await started.address;
    const opened = await openBrowser(executablePath, scratch);
    context = opened.context;
    await opened.page.goto(baseUrl);
    return { page: opened.page, baseUrl, close };
  } catch (failure) {
    await close();
    throw failure;
  }
}

// Past the page, to see what the module itself says.
async function rpc(baseUrl, method, params) {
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

module.exports = {
  kSkipped,
  env,
  chromiumOrSkip,
  hostArguments,
  listeningAt,
  startHost,
  openBrowser,
  openOnEngine,
  rpc,
};

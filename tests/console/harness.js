// What the console's browser tests share: their environment, webapi-host serving the page, a
// headless chromium and calls of the module's API made beside the page.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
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
  rpc,
};

// The console: the modems as cards, refreshed on demand and after every action.

import { element } from './dom.js';
import { createLog } from './log.js';
import { createModemCard } from './modemcard.js';
import { createRpcClient } from './rpc.js';

const status = document.getElementById('status');
const modemsPane = document.getElementById('modems');
const log = createLog(document.getElementById('log'));
const call = createRpcClient((exchange) => log.add(exchange));
const cards = new Map();
const api = { call, refresh };

function timeOfDay() {
  return new Date().toLocaleTimeString([], { hour12: false });
}

// "list" answers an error with the modems read before the failure.
function modemsOf(outcome) {
  const modems = outcome.ok ? outcome.result : outcome.error?.data;
  return Array.isArray(modems) ? modems.filter((modem) => modem && typeof modem === 'object') : [];
}

function statusText(outcome, count) {
  const modems = count === 1 ? '1 modem' : `${count} modems`;
  if (outcome.ok) {
    return `${modems}, as of ${timeOfDay()}.`;
  }
  const partial = count ? ` Shown: the ${modems} read before the failure.` : '';
  return `The modem list failed: ${outcome.message}.${partial}`;
}

function render(modems, sims) {
  const seen = new Set();
  let place = 0;
  modems.forEach((modem, index) => {
    const id = String(modem.id ?? '');
    if (seen.has(id)) return;
    seen.add(id);
    let card = cards.get(id);
    if (!card) {
      card = createModemCard(id, api);
      cards.set(id, card);
    }
    const sim = sims[index];
    card.update(modem, sim.ok ? sim.result : null, sim.ok ? null : sim.message);
    // Cards already in place stay put, so that a field being typed in keeps its focus.
    if (modemsPane.children[place] !== card.root) {
      modemsPane.insertBefore(card.root, modemsPane.children[place] ?? null);
    }
    place += 1;
  });
  for (const [id, card] of cards) {
    if (!seen.has(id)) {
      card.root.remove();
      cards.delete(id);
    }
  }
  modemsPane.querySelector('.empty')?.remove();
  if (seen.size === 0) {
    modemsPane.append(element('p', { class: 'empty' }, 'No modem is plugged in.'));
  }
}

async function load() {
  const outcome = await call('list');
  const modems = modemsOf(outcome);
  const sims = await Promise.all(
    modems.map((modem) => call('get', { id: String(modem.id ?? ''), siminfo: true })),
  );
  render(modems, sims);
  status.textContent = statusText(outcome, modems.length);
  status.classList.toggle('failed', !outcome.ok);
}

// One load at a time; asks made meanwhile are served by one more load after it.
let running = null;
let queued = null;
function refresh() {
  if (running) {
    queued ??= running.then(() => {
      queued = null;
      return refresh();
    });
    return queued;
  }
  running = load()
    .catch((failure) => {
      status.textContent = `The console failed to show the modems: ${failure}`;
      status.classList.add('failed');
    })
    .finally(() => {
      running = null;
    });
  return running;
}

document.getElementById('refresh').addEventListener('click', () => refresh());
document.getElementById('clear-log').addEventListener('click', () => log.clear());
refresh();

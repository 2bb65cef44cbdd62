// The console: the modems as cards, refreshed every few seconds while the tab is seen, on demand
// and after every action.

import { cardTitles } from './cardtitles.js';
import { element } from './dom.js';
import { createLog } from './log.js';
import { createModemCard } from './modemcard.js';
import { createRpcClient } from './rpc.js';

// Often enough to follow a modem registering or connecting, seldom enough to leave the log
// readable.
const kRefreshMs = 5000;

const status = document.getElementById('status');
const modemsPane = document.getElementById('modems');
const tokenForm = document.getElementById('token-form');
const tokenInput = document.getElementById('token');
const tokenWhy = document.getElementById('token-why');
const log = createLog(document.getElementById('log'));
// The requests of the refresh under way, logged together when it is done.
let refreshExchanges = [];
const call = createRpcClient((exchange) => {
  if (exchange.refresh) {
    refreshExchanges.push(exchange);
  } else {
    log.add(exchange);
  }
});
// What the page reads of itself while it shows the modems, logged with that refresh.
let ownReads = [];
const ownCall = (method, params) => {
  const read = call(method, params, { refresh: true });
  ownReads.push(read);
  return read;
};
const cards = new Map();
const api = { call, ownCall, refresh };
let shownAt = null;
let tokenGiven = false;

function timeOfDay() {
  return new Date().toLocaleTimeString([], { hour12: false });
}

function isModem(value) {
  return value !== null && typeof value === 'object';
}

// The modems to show: those of a success, or those "list" read before it failed; null when the
// answer holds none (the host could not be reached, or refused the request).
function modemsOf(outcome) {
  const modems = outcome.ok ? outcome.result : outcome.error?.data;
  return Array.isArray(modems) ? modems.filter(isModem) : null;
}

function plural(count) {
  return count === 1 ? '1 modem' : `${count} modems`;
}

function statusText(outcome, shown) {
  if (outcome.ok) {
    return `${plural(shown)}, as of ${shownAt}.`;
  }
  const cardsNow = shown ? ` Shown: the ${plural(shown)} as of ${shownAt}.` : '';
  return `The modem list failed: ${outcome.message}.${cardsNow}`;
}

function render(modems, sims) {
  const seen = new Set();
  const shown = [];
  modems.forEach((modem, index) => {
    const id = String(modem.id ?? '');
    if (seen.has(id)) return;
    seen.add(id);
    shown.push({ id, modem, sim: sims[index] });
  });
  const titles = cardTitles(shown.map(({ modem }) => modem));
  shown.forEach(({ id, modem, sim }, place) => {
    let card = cards.get(id);
    if (!card) {
      card = createModemCard(id, api);
      cards.set(id, card);
    }
    card.update(modem, sim.ok ? sim.result : null, sim.ok ? null : sim.message, titles.get(id));
    // Cards already in place stay put, so that a field being typed in keeps its focus.
    if (modemsPane.children[place] !== card.root) {
      modemsPane.insertBefore(card.root, modemsPane.children[place] ?? null);
    }
  });
  for (const [id, card] of cards) {
    if (!seen.has(id)) {
      card.root.remove();
      cards.delete(id);
    }
  }
}

// Only a list that was answered, and answered empty, says that no modem is there.
function showEmpty(empty) {
  modemsPane.querySelector('.empty')?.remove();
  if (empty) {
    modemsPane.append(element('p', { class: 'empty' }, 'No modem is plugged in.'));
  }
}

// Said once, beside the field, which takes the focus: the status line and the cards wait.
function askForToken() {
  tokenWhy.textContent = tokenGiven
    ? 'The host refused the access token. Enter it again.'
    : 'This host wants an access token: enter it to see the modems.';
  tokenForm.hidden = false;
  tokenInput.focus();
}

async function load() {
  refreshExchanges = [];
  ownReads = [];
  try {
    await show();
    await Promise.all(ownReads);
  } finally {
    log.refreshed(refreshExchanges);
  }
}

async function show() {
  const outcome = await call('list', undefined, { refresh: true });
  if (outcome.unauthorized) {
    askForToken();
    status.textContent = '';
    status.classList.remove('failed');
    return;
  }
  const modems = modemsOf(outcome);
  if (modems) {
    const sims = await Promise.all(
      modems.map((modem) =>
        call('get', { id: String(modem.id ?? ''), siminfo: true }, { refresh: true }),
      ),
    );
    render(modems, sims);
    shownAt = timeOfDay();
  }
  showEmpty(outcome.ok && cards.size === 0);
  // Why the list failed, as the host's log tells it, where the person reads that it did.
  const lines = outcome.ok ? [] : (outcome.lines ?? []);
  status.replaceChildren(
    statusText(outcome, cards.size),
    ...lines.map((line) => element('code', { class: 'log-line' }, line)),
  );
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

// A refresh of its own only while the tab is seen and none is under way.
function refreshByItself() {
  if (!document.hidden && !running && tokenForm.hidden) {
    refresh();
  }
}

tokenForm.addEventListener('submit', (event) => {
  event.preventDefault();
  call.setToken(tokenInput.value);
  tokenInput.value = '';
  tokenGiven = true;
  tokenForm.hidden = true;
  refresh();
});
// A phone shows the cards first: its log waits folded at the bottom.
document.getElementById('log-details').open = window.matchMedia('(min-width: 70rem)').matches;
document.getElementById('refresh').addEventListener('click', () => refresh());
document.getElementById('clear-log').addEventListener('click', () => log.clear());
document.addEventListener('visibilitychange', refreshByItself);
setInterval(refreshByItself, kRefreshMs);
refresh();

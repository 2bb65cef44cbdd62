// One modem's card: what "list" and "get" with "siminfo" tell of it, and its actions.

import { simNetwork } from './apncatalogue.js';
import { element, replaceChildren } from './dom.js';
import { profileForm } from './profileform.js';
import { pinProtectionForm, unblockForm, unlockForm } from './simforms.js';

const kLockStates = {
  ready: { words: 'unlocked' },
  'sim-pin': { words: 'waits for its PIN', alert: 'The SIM waits for its PIN: unlock it below.' },
  'sim-puk': {
    words: 'asks for its PUK',
    alert: 'The SIM asks for its PUK: its PIN was wrong too often. Unblock it below.',
  },
  blocked: { words: 'blocked', alert: 'The SIM is blocked for good: its PUK was wrong too often.' },
};

const kOnOff = new Map([
  [true, 'on'],
  [false, 'off'],
]);

function text(value) {
  return value === undefined || value === null || value === '' ? '—' : String(value);
}

function signal(quality) {
  const value = Number(quality);
  if (!Number.isFinite(value)) {
    return text(quality);
  }
  const clamped = Math.max(0, Math.min(100, value));
  return element(
    'span',
    { class: 'signal' },
    element('meter', {
      min: 0,
      max: 100,
      low: 25,
      high: 60,
      optimum: 100,
      value: clamped,
      'aria-label': 'signal quality',
    }),
    ` ${value} %`,
  );
}

function simFacts(sim, simMessage) {
  if (!sim || typeof sim !== 'object') {
    return [['SIM', `unknown: ${simMessage ?? 'no SIM data'}`]];
  }
  const lock = kLockStates[sim.lock_state];
  return [
    ['SIM', lock ? `${sim.lock_state} (${lock.words})` : text(sim.lock_state)],
    ['PIN protection', kOnOff.get(sim.pin_protected) ?? text(sim.pin_protected)],
    ['PIN attempts left', text(sim.pin_attempts_left)],
    ['PUK attempts left', text(sim.puk_attempts_left)],
    ['SIM operator', text(sim.operator)],
  ];
}

function modemFacts(modem) {
  const profile = modem.profile && typeof modem.profile === 'object' ? modem.profile : {};
  const network = modem.mcc || modem.mnc ? `${text(modem.mcc)}/${text(modem.mnc)}` : '—';
  const facts = [
    ['Operator', text(modem.operator_name)],
    ['Network', network],
    ['Access technology', text(modem.access_technology)],
    ['Signal', signal(modem.signal_quality)],
    ['State', text(modem.state)],
  ];
  if (modem.ip_address !== undefined) {
    facts.push(['IP address', text(modem.ip_address)]);
  }
  facts.push(['APN', text(profile.apn)]);
  return facts;
}

function factList(facts) {
  return element(
    'dl',
    { class: 'facts' },
    facts.map(([term, value]) =>
      element('div', {}, element('dt', {}, term), element('dd', {}, value)),
    ),
  );
}

// api: {call(method, params), refresh()}.
export function createModemCard(modemId, api) {
  const title = element('h2', {});
  const subtitle = element('p', { class: 'subtitle' });
  const facts = element('div', {});
  const alert = element('p', { class: 'alert', hidden: true });
  const result = element('p', { class: 'result', role: 'status', 'aria-live': 'polite' });
  const connect = element('button', { type: 'button' }, 'Connect');
  const disconnect = element('button', { type: 'button' }, 'Disconnect');
  const root = element('article', { class: 'modem' });
  let current = { modem: {}, sim: null };
  let shownLock = null;

  const report = (message, ok) => {
    result.textContent = message;
    result.classList.toggle('failed', !ok);
  };

  // Resolves to whether the request succeeded, once the cards show what it did.
  const run = async (what, method, params, doneText) => {
    root.setAttribute('aria-busy', 'true');
    report(`${what}…`, true);
    const outcome = await api.call(method, params);
    report(outcome.ok ? doneText : `${what} failed: ${outcome.message}`, outcome.ok);
    await api.refresh();
    root.removeAttribute('aria-busy');
    return outcome.ok;
  };

  connect.addEventListener('click', () =>
    run('Connecting', 'connect', { id: modemId }, 'Connected.'),
  );
  disconnect.addEventListener('click', () =>
    run('Disconnecting', 'disconnect', { id: modemId }, 'Disconnected.'),
  );

  const unlock = unlockForm(modemId, run);
  const unblock = unblockForm(modemId, run);
  const pin = pinProtectionForm(modemId, run);
  const profile = profileForm({
    modemId,
    call: api.call,
    run,
    report,
    simNetwork: () => simNetwork(current.modem, current.sim),
  });

  root.append(
    element('header', { class: 'modem-header' }, title, subtitle),
    facts,
    alert,
    element('div', { class: 'buttons' }, connect, disconnect),
    result,
    unlock.details,
    unblock.details,
    pin.details,
    profile.details,
  );

  function update(modem, sim, simMessage) {
    current = { modem, sim };
    const name = [modem.manufacturer, modem.model].filter(Boolean).join(' ');
    title.textContent = name || modemId;
    subtitle.textContent = `id ${modemId}${modem.imei ? ` · IMEI ${modem.imei}` : ''}`;
    replaceChildren(facts, factList([...modemFacts(modem), ...simFacts(sim, simMessage)]));
    const lockState = sim && typeof sim === 'object' ? sim.lock_state : null;
    const lock = kLockStates[lockState];
    alert.textContent = lock?.alert ?? '';
    alert.hidden = !lock?.alert;
    // Open the form the SIM now asks for, once, without fighting the person's own choice.
    if (lockState !== shownLock) {
      if (lockState === 'sim-pin') unlock.details.open = true;
      if (lockState === 'sim-puk') unblock.details.open = true;
      shownLock = lockState;
    }
    profile.showCurrent(modem.profile);
  }

  return { root, update };
}

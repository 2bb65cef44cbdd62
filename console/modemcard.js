// One modem's card: what "list" and "get" with "siminfo" tell of it, and its actions.

import { simNetwork } from './apncatalogue.js';
import { modelName } from './cardtitles.js';
import { apnOffer } from './apnoffer.js';
import { element, replaceChildren } from './dom.js';
import { profileForm } from './profileform.js';
import { signalChart } from './signalchart.js';
import { kWeakBelow } from './signalhistory.js';
import { attemptsMessage, attemptsWarning } from './simfeedback.js';
import { plainWords, unshownFields } from './words.js';
import { pinProtectionForm, unblockForm, unlockForm } from './simforms.js';

const kLockAlerts = {
  'sim-pin': 'The SIM waits for its PIN: unlock it below.',
  'sim-puk': 'The SIM asks for its PUK: its PIN was wrong too often. Unblock it below.',
  blocked: 'The SIM is blocked for good: its PUK was wrong too often.',
};

// What the card shows by name; every other field goes to its details.
const kShownModemFields = new Set([
  'id',
  'manufacturer',
  'model',
  'imei',
  'operator_name',
  'mcc',
  'mnc',
  'access_technology',
  'signal_quality',
  'state',
  'ip_address',
  'profile.apn',
]);
// Named as the details name them, after "sim.".
const kShownSimFields = new Set([
  'sim.lock_state',
  'sim.pin_protected',
  'sim.pin_attempts_left',
  'sim.puk_attempts_left',
  'sim.operator',
  'sim.iccid',
  'sim.imsi',
]);

const kOnOff = new Map([
  [true, 'on'],
  [false, 'off'],
]);

function text(value) {
  return value === undefined || value === null || value === '' ? '—' : String(value);
}

// A number that a break inside would make another one: an ICCID, an IMSI.
function unbroken(value) {
  const shown = text(value);
  return shown === '—' ? shown : element('span', { class: 'unbroken' }, shown);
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
      low: kWeakBelow,
      high: 60,
      optimum: 100,
      value: clamped,
      'aria-label': 'signal quality',
    }),
    ` ${value} %`,
  );
}

// A coded value in plain words, its code on hover and in the details.
function coded(field, raw) {
  if (raw === undefined || raw === null || raw === '') {
    return '—';
  }
  return element('span', { title: String(raw) }, plainWords(field, raw));
}

function simFacts(sim, simMessage) {
  if (!sim || typeof sim !== 'object') {
    return [['SIM', `unknown: ${simMessage ?? 'no SIM data'}`]];
  }
  return [
    ['SIM', coded('lock_state', sim.lock_state)],
    ['PIN protection', kOnOff.get(sim.pin_protected) ?? text(sim.pin_protected)],
    ['PIN attempts left', text(sim.pin_attempts_left)],
    ['PUK attempts left', text(sim.puk_attempts_left)],
    ['SIM operator', text(sim.operator)],
    ['ICCID', unbroken(sim.iccid)],
    ['IMSI', unbroken(sim.imsi)],
  ];
}

function modemFacts(modem) {
  const profile = modem.profile && typeof modem.profile === 'object' ? modem.profile : {};
  const network = modem.mcc || modem.mnc ? `${text(modem.mcc)}/${text(modem.mnc)}` : '—';
  const facts = [
    ['Operator', text(modem.operator_name)],
    ['Network', network],
    ['Access technology', coded('access_technology', modem.access_technology)],
    ['Signal', signal(modem.signal_quality)],
    ['State', coded('state', modem.state)],
  ];
  if (modem.ip_address !== undefined) {
    facts.push(['IP address', text(modem.ip_address)]);
  }
  facts.push(['APN', text(profile.apn)]);
  return facts;
}

function factList(facts, attributes = { class: 'facts' }) {
  return element(
    'dl',
    attributes,
    facts.map(([term, value]) =>
      element('div', {}, element('dt', {}, term), element('dd', {}, value)),
    ),
  );
}

// Every field the facts do not name, those the subtitle shows in part, and the raw codes of
// those they show in words.
function detailFacts(modem, sim, cut) {
  const raw = [
    ...cut,
    ['state', modem.state],
    ['access_technology', modem.access_technology],
    ['sim.lock_state', sim?.lock_state],
  ].filter(([, value]) => value !== undefined);
  return [
    ...raw.map(([name, value]) => [name, String(value)]),
    ...unshownFields(modem, kShownModemFields),
    ...unshownFields(sim, kShownSimFields, 'sim.'),
  ];
}

function lockStateOf(sim) {
  return sim && typeof sim === 'object' ? sim.lock_state : null;
}

// Why Connect is not offered, by the SIM's lock state or else the modem's state.
const kNoConnectBecause = {
  'sim-pin': 'Unlock the SIM first.',
  'sim-puk': 'Unblock the SIM with its PUK first.',
  blocked: 'The SIM is blocked.',
  locked: 'Unlock the SIM first.',
  connected: 'Already connected.',
  connecting: 'Connecting…',
  failed: 'The modem failed: it cannot connect.',
};

// Why Connect is not offered, or null where it is. A SIM whose data could not be read leaves the
// connection to the modem's own state; the modem's engine registers it on the way to a
// connection, so a disabled or searching modem may connect too.
function noConnectBecause(modem, sim) {
  const lockState = lockStateOf(sim);
  const why = (code) => (Object.hasOwn(kNoConnectBecause, code) ? kNoConnectBecause[code] : null);
  if (lockState !== 'ready' && lockState !== null) {
    return why(lockState) ?? 'The SIM is not ready.';
  }
  return why(modem.state);
}

// Which actions the modem's and its SIM's state leave open.
function actionsFor(modem, sim) {
  const lockState = lockStateOf(sim);
  return {
    connect: noConnectBecause(modem, sim) === null,
    disconnect: modem.state === 'connected',
    unlock: lockState === 'sim-pin',
    unblock: lockState === 'sim-puk',
    pinProtection: lockState === 'ready',
  };
}

const kAttemptsOf = { PIN: 'pin_attempts_left', PUK: 'puk_attempts_left' };

// ModemManager's ids are 40 hex digits: where the title tells the modem already, the subtitle
// shows their start, which a person matches against the log at a glance.
const kLongIdAfter = 16;
const kShortIdLength = 8;

// The subtitle's id and IMEI, each unbroken, and [name, value] of those it shows in part or not
// at all: a long id cut where the title tells the modem, an IMEI whose end the title tells.
function subtitleOf(modemId, imei, titleText) {
  const titled = titleText !== modemId;
  const cutId = titled && modemId.length > kLongIdAfter;
  const imeiInTitle = Boolean(imei) && titleText.includes('IMEI');
  const parts = [
    'id ',
    element(
      'span',
      { class: 'unbroken', title: cutId ? modemId : null },
      cutId ? `${modemId.slice(0, kShortIdLength)}…` : modemId,
    ),
  ];
  if (imei && !imeiInTitle) {
    parts.push(' · IMEI ', element('span', { class: 'unbroken' }, String(imei)));
  }
  const cut = [...(cutId ? [['id', modemId]] : []), ...(imeiInTitle ? [['imei', imei]] : [])];
  return { parts, cut };
}

// api: {call(method, params), ownCall(method, params), refresh()}: ownCall for what the page
// reads of itself, which the log keeps with the refreshes.
export function createModemCard(modemId, api) {
  const title = element('h2', {});
  const subtitle = element('p', { class: 'subtitle' });
  const facts = element('div', {});
  const signalOverTime = signalChart();
  const detailList = element('div', {});
  const details = element(
    'details',
    { class: 'details' },
    element('summary', {}, 'Details'),
    detailList,
  );
  const alert = element('p', { class: 'alert', hidden: true, role: 'alert' });
  // Takes the focus from the button or form that an action disables or hides.
  const result = element('p', {
    class: 'result',
    role: 'status',
    'aria-live': 'polite',
    tabindex: -1,
  });
  const connect = element('button', { type: 'button' }, 'Connect');
  const disconnect = element('button', { type: 'button' }, 'Disconnect');
  const notOffered = element('p', { class: 'not-offered' });
  const root = element('article', { class: 'modem' });
  let current = { modem: {}, sim: null };
  let shownLock = null;
  let busy = false;

  const label = () => {
    const name = modelName(current.modem);
    return name ? `${name} (${modemId})` : modemId;
  };

  // lines: what the host's log says of a failure, each shown as it is.
  const report = (message, ok, lines = []) => {
    result.replaceChildren(
      message,
      ...lines.map((line) => element('code', { class: 'log-line' }, line)),
    );
    result.classList.toggle('failed', !ok);
    result.setAttribute('role', ok ? 'status' : 'alert');
  };

  // Resolves to whether the request succeeded, once the cards show what it did. attempts
  // ('PIN', 'PUK') names the SIM counter that a wrong secret spends, to say what it cost;
  // failureNote is said after a failure.
  const run = async (what, method, params, doneText, { attempts, failureNote } = {}) => {
    const counter = kAttemptsOf[attempts];
    const before = current.sim?.[counter];
    busy = true;
    syncActions();
    root.setAttribute('aria-busy', 'true');
    report(`${what}…`, true);
    result.focus();
    const outcome = await api.call(method, params);
    await api.refresh();
    if (outcome.ok) {
      report(doneText, true);
    } else {
      const spent = attemptsMessage(attempts, before, current.sim?.[counter]);
      const failure = spent ?? `${what} failed: ${outcome.message}.`;
      report(failureNote ? `${failure} ${failureNote}` : failure, false, outcome.lines);
    }
    busy = false;
    syncActions();
    root.removeAttribute('aria-busy');
    return outcome.ok;
  };

  connect.addEventListener('click', () =>
    run('Connecting', 'connect', { id: modemId }, 'Connected.'),
  );
  disconnect.addEventListener('click', () =>
    run('Disconnecting', 'disconnect', { id: modemId }, 'Disconnected.'),
  );

  const pinProtected = () => current.sim?.pin_protected;
  const simContext = { modemId, label, run, report, pinProtected };
  const unlock = unlockForm(simContext);
  const unblock = unblockForm(simContext);
  const pin = pinProtectionForm(simContext);
  const ofTheSim = {
    simNetwork: () => simNetwork(current.modem, current.sim),
    iccid: () => current.sim?.iccid,
    // Where several providers share the SIM's network, the SIM's own is chosen by these.
    operatorNames: () => [current.sim?.operator, current.modem.operator_name],
  };
  const profile = profileForm({
    modemId,
    call: api.call,
    run,
    report,
    ...ofTheSim,
    currentApn: () => current.modem.profile?.apn,
    ipType: () => current.modem.profile?.ip_type,
  });
  const noApn = apnOffer({
    modemId,
    label,
    ownCall: api.ownCall,
    run,
    ...ofTheSim,
    choose: profile.choose,
  });

  root.append(
    element('header', { class: 'modem-header' }, title, subtitle),
    facts,
    signalOverTime.root,
    details,
    alert,
    element('div', { class: 'buttons' }, connect, disconnect),
    noApn.root,
    notOffered,
    result,
    unlock.details,
    unblock.details,
    pin.details,
    profile.details,
  );

  function syncActions() {
    const open = actionsFor(current.modem, current.sim);
    connect.disabled = busy || !open.connect;
    disconnect.disabled = busy || !open.disconnect;
    notOffered.textContent = busy ? '' : (noConnectBecause(current.modem, current.sim) ?? '');
    unlock.details.hidden = !open.unlock;
    unblock.details.hidden = !open.unblock;
    pin.details.hidden = !open.pinProtection;
    for (const button of root.querySelectorAll('form button[type="submit"]')) {
      button.disabled = busy;
    }
    noApn.update({ profile: current.modem.profile, connectable: open.connect, busy });
    profile.offerConnect(open.connect);
  }

  // titleText: what tells this card apart from the others (see cardtitles.js).
  function update(modem, sim, simMessage, titleText) {
    current = { modem, sim };
    title.textContent = titleText || modelName(modem) || modemId;
    const shown = subtitleOf(modemId, modem.imei, title.textContent);
    replaceChildren(subtitle, ...shown.parts);
    root.setAttribute('aria-label', `Modem ${label()}`);
    // Every button says which modem it acts on, beside the same buttons of the other cards.
    for (const button of root.querySelectorAll('button')) {
      button.setAttribute('aria-label', `${button.textContent}, ${label()}`);
    }
    replaceChildren(facts, factList([...modemFacts(modem), ...simFacts(sim, simMessage)]));
    signalOverTime.add(modem.signal_quality);
    replaceChildren(
      detailList,
      factList(detailFacts(modem, sim, shown.cut), { class: 'detail-facts' }),
    );
    const lockState = lockStateOf(sim);
    // Set only when it changes: a live region says each new text again.
    const alertText = kLockAlerts[lockState] ?? '';
    if (alert.textContent !== alertText) {
      alert.textContent = alertText;
      alert.hidden = !alertText;
    }
    unlock.warn(attemptsWarning('PIN', sim?.pin_attempts_left));
    pin.warn(attemptsWarning('PIN', sim?.pin_attempts_left));
    unblock.warn(attemptsWarning('PUK', sim?.puk_attempts_left));
    // Open the form the SIM now asks for, once, without fighting the person's own choice.
    if (lockState !== shownLock) {
      if (lockState === 'sim-pin') unlock.details.open = true;
      if (lockState === 'sim-puk') unblock.details.open = true;
      shownLock = lockState;
    }
    syncActions();
    profile.showCurrent(modem.profile);
  }

  return { root, update };
}

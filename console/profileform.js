// The connection profile form, which sends only the settings a person filled in, and its
// picker of APNs from the catalogue.

import {
  catalogueEntries,
  entrySettings,
  groupByCountry,
  preferredChoice,
} from './apncatalogue.js';
import { mtuProblem } from './checks.js';
import { element, replaceChildren } from './dom.js';
import { field, secretInput, select, takeSecrets, textInput } from './fields.js';

const kAuthChoices = [
  ['none', 'none'],
  ['pap', 'PAP'],
  ['chap', 'CHAP'],
];
const kIpTypeChoices = [
  ['ipv4', 'IPv4'],
  ['ipv6', 'IPv6'],
  ['ipv4v6', 'IPv4 and IPv6'],
];
const kRoamingChoices = [
  ['true', 'allowed'],
  ['false', 'not allowed'],
];

const kChoices = [
  ['auth', kAuthChoices],
  ['ip_type', kIpTypeChoices],
  ['roaming', kRoamingChoices],
];

function unchangedChoice(choices) {
  return [['', 'unchanged'], ...choices];
}

// The settings with a value, as the "profile" text wants them. Credentials picked from the
// catalogue go with it (even empty, so that an APN that needs none does not keep the old ones)
// until the profile is saved or the person types other ones.
function filledSettings(controls, secrets, picked) {
  const settings = {};
  const apn = controls.apn.value.trim();
  const username = controls.username.value;
  if (apn) settings.apn = apn;
  if (username || picked) settings.username = username;
  if (secrets.password) settings.password = secrets.password;
  else if (picked) settings.password = picked.password;
  if (controls.auth.value) settings.auth = controls.auth.value;
  if (controls.ip_type.value) settings.ip_type = controls.ip_type.value;
  if (controls.roaming.value) settings.roaming = controls.roaming.value === 'true';
  const mtu = controls.mtu.value.trim();
  if (mtu) settings.mtu = Number(mtu);
  return settings;
}

function savedValue() {
  return element('span', { class: 'saved' });
}

// Beside the field's label, not in it: the field keeps its name.
function withSaved(labelled, saved) {
  return element('div', { class: 'field-with-saved' }, labelled, saved);
}

function describeApn(entry) {
  const detail = [entry.name, entry.usage && entry.usage !== 'internet' ? entry.usage : '']
    .filter(Boolean)
    .join(', ');
  return `${entry.apn}${detail ? ` (${detail})` : ''}`;
}

// How many APNs fit the SIM's network: those listed under the provider shown, then the others'.
function matchText({ provider, matches, otherMatches }, total) {
  if (matches === 0 && otherMatches.length === 0) {
    return `0 of ${total} APNs match this SIM's network.`;
  }
  const apns = (count) => (count === 1 ? '1 APN' : `${count} APNs`);
  const own = `${apns(matches)} of ${provider} ${matches === 1 ? 'matches' : 'match'}`;
  const others = otherMatches.map((other) => `${other.provider} (${apns(other.count)})`);
  return `${own} this SIM's network${others.length ? `; also on it: ${others.join(', ')}` : ''}.`;
}

// Country, then provider, then APN; the SIM's place and the APN configured now chosen first.
function apnPicker(context, controls, onPicked) {
  const load = element('button', { type: 'button' }, 'Load the APN catalogue');
  const country = element('select', { name: 'catalogue_country', disabled: true });
  const provider = element('select', { name: 'catalogue_provider', disabled: true });
  const apn = element('select', { name: 'catalogue_entry', disabled: true });
  const use = element('button', { type: 'button', disabled: true }, 'Fill in the form');
  const count = element('p', { class: 'hint', 'aria-live': 'polite' });
  let groups = [];
  let shown = [];

  const countryNow = () => groups.find((group) => group.country === country.value);
  const providerNow = () => countryNow()?.providers.find((group) => group.name === provider.value);

  function showApns() {
    const entries = providerNow()?.entries ?? { internet: [], other: [] };
    shown = [...entries.internet, ...entries.other];
    const option = (entry, index) => element('option', { value: index }, describeApn(entry));
    replaceChildren(
      apn,
      entries.internet.length
        ? element('optgroup', { label: 'Internet' }, entries.internet.map(option))
        : null,
      entries.other.length
        ? element(
            'optgroup',
            { label: 'MMS, WAP and other' },
            entries.other.map((entry, index) => option(entry, entries.internet.length + index)),
          )
        : null,
    );
    apn.disabled = use.disabled = shown.length === 0;
  }

  function showProviders() {
    const providers = countryNow()?.providers ?? [];
    replaceChildren(
      provider,
      providers.map((group) => element('option', { value: group.name }, group.name)),
    );
    provider.disabled = providers.length === 0;
    showApns();
  }

  country.addEventListener('change', showProviders);
  provider.addEventListener('change', showApns);

  async function loadCatalogue() {
    load.disabled = true;
    const outcome = await context.call('getapn');
    load.disabled = false;
    if (!outcome.ok) {
      context.report(`The APN catalogue could not be read: ${outcome.message}`, false);
      return;
    }
    // Read once: its choices stay.
    load.hidden = true;
    const entries = catalogueEntries(outcome.result);
    groups = groupByCountry(entries);
    replaceChildren(
      country,
      groups.map((group) => element('option', { value: group.country }, group.name)),
    );
    country.disabled = groups.length === 0;
    const choice = preferredChoice(
      groups,
      context.simNetwork(),
      context.iccid(),
      context.currentApn(),
      context.operatorNames(),
    );
    country.value = choice.country;
    showProviders();
    // Where several providers share the SIM's network and none is known for its own, the person
    // chooses: none is chosen for them.
    if (!choice.known && choice.otherMatches.length > 0) {
      provider.prepend(element('option', { value: '' }, 'Choose your provider'));
    }
    provider.value = choice.known || choice.otherMatches.length === 0 ? choice.provider : '';
    showApns();
    const chosen = shown.findIndex((entry) => entry.apn === choice.apn);
    apn.value = String(Math.max(chosen, 0));
    count.textContent =
      entries.length === 0 ? 'The APN catalogue holds no APN.' : matchText(choice, entries.length);
  }
  load.addEventListener('click', loadCatalogue);

  use.addEventListener('click', () => {
    const entry = shown[Number(apn.value)];
    if (!entry) return;
    const settings = entrySettings(entry);
    controls.apn.value = settings.apn;
    controls.username.value = settings.username;
    controls.password.value = settings.password;
    controls.auth.value = settings.auth ?? '';
    onPicked(entry);
  });

  const root = element(
    'fieldset',
    { class: 'apn-picker' },
    element('legend', {}, 'APN catalogue'),
    load,
    count,
    field('Country', country),
    field('Provider', provider),
    field('APN from the catalogue', apn),
    use,
  );
  // The catalogue's choice, loaded where it is not yet, with the focus on it.
  async function show() {
    if (groups.length === 0 && !load.disabled) {
      await loadCatalogue();
    }
    const first = apn.disabled && !provider.disabled ? provider : apn;
    (apn.disabled && !load.hidden ? load : first).focus();
  }
  return { root, show };
}

// context: {modemId, call, run, report, simNetwork(), iccid(), currentApn(), ipType()}.
export function profileForm(context) {
  const controls = {
    apn: textInput('apn', { maxlength: 100 }),
    username: textInput('username', { maxlength: 64 }),
    password: secretInput('password', { digits: false }),
    auth: select('auth', unchangedChoice(kAuthChoices)),
    ip_type: select('ip_type', unchangedChoice(kIpTypeChoices)),
    roaming: select('roaming', unchangedChoice(kRoamingChoices)),
    mtu: textInput('mtu', { inputmode: 'numeric', maxlength: 5 }),
  };
  // What the modem holds now, shown under the fields that would change it.
  const saved = { apn: savedValue(), username: savedValue(), mtu: savedValue() };
  // The catalogue entry whose user name and password go with the next save.
  let picked = null;
  const pickedNote = element('p', { class: 'hint', hidden: true });
  const pick = (entry) => {
    picked = entry;
    pickedNote.textContent = entry
      ? `The catalogue's user name and password for ${entry.apn} go with the save.`
      : '';
    pickedNote.hidden = !entry;
  };
  const picker = apnPicker(context, controls, pick);
  // Offered where the card offers Connect: one step from a chosen APN to a connection.
  const saveAndConnect = element(
    'button',
    { type: 'submit', value: 'connect', hidden: true },
    'Save and connect',
  );
  const form = element(
    'form',
    { autocomplete: 'off', novalidate: true },
    element(
      'p',
      { class: 'hint' },
      'Only the fields you fill in are sent; the others stay as they are.',
    ),
    picker.root,
    withSaved(field('APN', controls.apn), saved.apn),
    withSaved(field('User name', controls.username), saved.username),
    field('Password', controls.password),
    pickedNote,
    field('Authentication', controls.auth),
    field('IP type', controls.ip_type),
    field('Roaming', controls.roaming),
    withSaved(field('MTU', controls.mtu, '576 to 1500; at least 1280 with IPv6'), saved.mtu),
    element(
      'div',
      { class: 'buttons' },
      element('button', { type: 'submit' }, 'Save the profile'),
      saveAndConnect,
    ),
  );
  // Credentials typed by hand replace the picked ones.
  for (const control of [controls.apn, controls.username, controls.password]) {
    control.addEventListener('input', () => pick(null));
  }
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const thenConnect = event.submitter === saveAndConnect;
    const mtu = controls.mtu.value.trim();
    const problem = mtu ? mtuProblem(mtu, controls.ip_type.value || context.ipType()) : null;
    if (problem) {
      context.report(problem, false);
      return;
    }
    const typedPassword = controls.password.value !== '';
    const settings = filledSettings(controls, takeSecrets(form), picked);
    if (Object.keys(settings).length === 0) {
      context.report('Nothing to save: fill in at least one field.', false);
      return;
    }
    const profile = JSON.stringify(settings);
    const saved = await context.run(
      'Saving the profile',
      'set',
      { id: context.modemId, profile },
      'The profile is saved.',
      {
        failureNote: typedPassword
          ? 'The password field is emptied: type it again to send it.'
          : '',
      },
    );
    if (saved) {
      // The settings' fields only: the picker keeps its choice for the next fill.
      for (const control of Object.values(controls)) {
        control.value = '';
      }
      pick(null);
      if (thenConnect) {
        await context.run('Connecting', 'connect', { id: context.modemId }, 'Connected.');
      }
    }
  });
  const details = element(
    'details',
    { class: 'action' },
    element('summary', {}, 'Connection profile'),
    form,
  );

  // The current settings show as values beside the fields; the password is never among them.
  function showCurrent(profile) {
    const current = profile && typeof profile === 'object' ? profile : {};
    const shown = (value) => (value === undefined || value === null ? '' : String(value));
    for (const [name, node] of Object.entries(saved)) {
      const value = shown(current[name]);
      node.textContent = name in current ? `Saved: ${value || 'none'}` : '';
    }
    for (const [name, choices] of kChoices) {
      const value = shown(current[name]);
      const choice = choices.find(([choiceValue]) => choiceValue === value);
      const described = choice ? choice[1] : value;
      controls[name].options[0].textContent = described ? `unchanged (${described})` : 'unchanged';
    }
  }
  // Opens the form at the catalogue's choice, for a person who wants another APN than offered.
  async function choose() {
    details.open = true;
    await picker.show();
  }
  // connectable: whether the card offers Connect now.
  function offerConnect(connectable) {
    saveAndConnect.hidden = !connectable;
  }
  return { details, form, showCurrent, choose, offerConnect };
}

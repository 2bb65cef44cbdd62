// The APN catalogue as a list of entries a person can pick from, those of the SIM's network
// first.
//
// The catalogue is the system's document, returned whole by "getapn": here a list of
// providers, each with its name, country, networks ({mcc, mnc}) and APN entries (apn, name,
// usage, username, password, authentication). It is read loosely: an entry is any object with
// an "apn" text, and its provider, country and networks come from the objects around it.

const kAuthNames = { none: 'none', pap: 'pap', chap: 'chap' };

function text(value) {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function networksOf(object) {
  const networks = Array.isArray(object.networks) ? object.networks : [object];
  return networks
    .filter(isObject)
    .map((network) => ({ mcc: text(network.mcc), mnc: text(network.mnc) }))
    .filter((network) => network.mcc && network.mnc);
}

function entryOf(object, context) {
  const networks = networksOf(object);
  return {
    apn: object.apn,
    name: text(object.name),
    usage: text(object.usage),
    username: text(object.username),
    password: text(object.password),
    auth: kAuthNames[text(object.authentication).toLowerCase()] ?? '',
    provider: context.provider,
    country: context.country,
    networks: networks.length ? networks : context.networks,
  };
}

function visit(value, context, entries) {
  if (Array.isArray(value)) {
    for (const item of value) {
      visit(item, context, entries);
    }
    return;
  }
  if (!isObject(value)) {
    return;
  }
  if (typeof value.apn === 'string') {
    entries.push(entryOf(value, context));
    return;
  }
  const networks = networksOf(value);
  const inner = {
    provider: text(value.name) || context.provider,
    country: text(value.country) || context.country,
    networks: networks.length ? networks : context.networks,
  };
  for (const member of Object.values(value)) {
    visit(member, inner, entries);
  }
}

export function catalogueEntries(catalogue) {
  const entries = [];
  visit(catalogue, { provider: '', country: '', networks: [] }, entries);
  return entries;
}

// What the modem tells of the SIM's network: the IMSI begins with MCC and MNC; before the
// PIN is given there is no IMSI, and the network the modem registered on stands in.
export function simNetwork(modem, sim) {
  const imsi = text(sim?.imsi);
  if (/^\d{6,15}$/.test(imsi)) {
    return { imsi };
  }
  const mcc = text(modem?.mcc);
  const mnc = text(modem?.mnc);
  return mcc && mnc ? { mcc, mnc } : null;
}

export function matchesNetwork(network, simNet) {
  if (!simNet) {
    return false;
  }
  if (simNet.imsi) {
    return simNet.imsi.startsWith(network.mcc + network.mnc);
  }
  return network.mcc === simNet.mcc && network.mnc === simNet.mnc;
}

// {matching, others}: the entries of the SIM's network in catalogue order, the rest by
// country and provider.
export function orderForSim(entries, simNet) {
  const matching = [];
  const others = [];
  for (const entry of entries) {
    (entry.networks.some((network) => matchesNetwork(network, simNet)) ? matching : others).push(
      entry,
    );
  }
  others.sort((a, b) => a.country.localeCompare(b.country) || a.provider.localeCompare(b.provider));
  return { matching, others };
}

export function describeEntry(entry) {
  const where = [entry.provider, entry.country.toUpperCase()].filter(Boolean).join(', ');
  const detail = [entry.name, entry.usage].filter(Boolean).join(', ');
  return `${entry.apn}${detail ? ` (${detail})` : ''}${where ? ` · ${where}` : ''}`;
}

// The APN catalogue as a list of entries a person can pick from, those of the SIM's network
// first.
//
// The catalogue is the system's document, returned whole by "getapn". An entry is any object
// with an "apn" text; its provider, country and networks (MCC/MNC) come from the objects
// around it, so providers may nest in countries and entries in providers.

const kNetworkListKeys = ['networks', 'network_ids', 'ids', 'mccmnc', 'plmns'];
const kAuthNames = { none: 'none', pap: 'pap', chap: 'chap' };

function text(value) {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

function isObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// {mcc, mnc} from an object with both, or from a text "26201", "262-01" or "262/01".
function readNetwork(value) {
  if (isObject(value)) {
    const mcc = text(value.mcc);
    const mnc = text(value.mnc);
    return mcc && mnc ? [{ mcc, mnc }] : [];
  }
  const match = /^(\d{3})[-/ ]?(\d{2,3})$/.exec(text(value));
  return match ? [{ mcc: match[1], mnc: match[2] }] : [];
}

function networksOf(object) {
  const networks = [];
  if (Array.isArray(object.mnc)) {
    for (const mnc of object.mnc) {
      networks.push(...readNetwork({ mcc: object.mcc, mnc }));
    }
  } else {
    networks.push(...readNetwork(object));
  }
  for (const key of kNetworkListKeys) {
    const list = object[key];
    for (const item of Array.isArray(list) ? list : list === undefined ? [] : [list]) {
      networks.push(...readNetwork(item));
    }
  }
  return networks;
}

function entryOf(object, context) {
  const auth = kAuthNames[text(object.auth ?? object.authentication).toLowerCase()] ?? '';
  const networks = networksOf(object);
  return {
    apn: text(object.apn),
    name: text(object.name),
    usage: text(object.usage ?? object.type),
    username: text(object.username ?? object.user),
    password: text(object.password),
    auth,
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
    provider: text(value.provider ?? value.name) || context.provider,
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
  others.sort(
    (a, b) => a.country.localeCompare(b.country) || a.provider.localeCompare(b.provider),
  );
  return { matching, others };
}

export function describeEntry(entry) {
  const where = [entry.provider, entry.country.toUpperCase()].filter(Boolean).join(', ');
  const detail = [entry.name, entry.usage].filter(Boolean).join(', ');
  return `${entry.apn}${detail ? ` (${detail})` : ''}${where ? ` · ${where}` : ''}`;
}

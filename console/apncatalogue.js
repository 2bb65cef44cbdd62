// The APN catalogue as entries a person can pick from by country and provider, those of the
// SIM's network first.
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
    countryName: context.countryName,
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
    country: text(value.country).toLowerCase() || context.country,
    countryName: text(value.country_name) || context.countryName,
    networks: networks.length ? networks : context.networks,
  };
  for (const member of Object.values(value)) {
    visit(member, inner, entries);
  }
}

export function catalogueEntries(catalogue) {
  const entries = [];
  visit(catalogue, { provider: '', country: '', countryName: '', networks: [] }, entries);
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

// Internet APNs are what a data connection wants; MMS, WAP and the rest go apart.
export function isInternet(entry) {
  return entry.usage === '' || entry.usage === 'internet';
}

// A provider's default APN: the internet APN that its name calls the default (the database lists
// special-purpose ones, IPv6-only or IoT, before it), else its first internet APN; null where it
// lists none. entries: {internet, other}, as groupByCountry gives them.
export function defaultEntry(entries) {
  const named = entries.internet.find((entry) => /\bdefault\b/i.test(entry.name));
  return named ?? entries.internet[0] ?? null;
}

// The profile settings an entry sets: its credentials, even empty, so that old ones do not stay;
// without credentials no authentication, and with them the catalogue's way where it tells one.
export function entrySettings(entry) {
  const settings = { apn: entry.apn, username: entry.username, password: entry.password };
  const auth = entry.auth || (entry.username || entry.password ? '' : 'none');
  return auth ? { ...settings, auth } : settings;
}

const kRegionNames = new Intl.DisplayNames(['en'], { type: 'region', fallback: 'none' });

// A country's name as people know it ("United Kingdom", not the catalogue's "Britain"), from its
// ISO 3166 code; '' where the code names none.
export function countryName(code) {
  try {
    return /^[a-z]{2}$/.test(code) ? kRegionNames.of(code.toUpperCase()) ?? '' : '';
  } catch {
    return '';
  }
}

// Countries, each with its providers, each with its APNs (internet ones first), all sorted by
// name: [{country, name, providers: [{name, entries: {internet, other}}]}].
export function groupByCountry(entries) {
  const countries = new Map();
  for (const entry of entries) {
    let country = countries.get(entry.country);
    if (!country) {
      const name =
        countryName(entry.country) || entry.countryName || entry.country.toUpperCase() || 'Other';
      country = { country: entry.country, name, providers: new Map() };
      countries.set(entry.country, country);
    }
    let provider = country.providers.get(entry.provider);
    if (!provider) {
      provider = { name: entry.provider || 'Other', entries: { internet: [], other: [] } };
      country.providers.set(entry.provider, provider);
    }
    provider.entries[isInternet(entry) ? 'internet' : 'other'].push(entry);
  }
  const byName = (a, b) => a.name.localeCompare(b.name);
  return [...countries.values()]
    .map((country) => ({ ...country, providers: [...country.providers.values()].sort(byName) }))
    .sort(byName);
}

// ITU-T E.164 country calling codes, as an ICCID carries them after its "89", of the countries
// the catalogue knows best. A code is 1 to 3 digits; no code is the start of a longer one.
const kCallingCodes = {
  1: 'us', 7: 'ru', 20: 'eg', 27: 'za', 30: 'gr', 31: 'nl', 32: 'be', 33: 'fr', 34: 'es',
  36: 'hu', 39: 'it', 40: 'ro', 41: 'ch', 43: 'at', 44: 'gb', 45: 'dk', 46: 'se', 47: 'no',
  48: 'pl', 49: 'de', 51: 'pe', 52: 'mx', 54: 'ar', 55: 'br', 56: 'cl', 57: 'co', 60: 'my',
  61: 'au', 62: 'id', 63: 'ph', 64: 'nz', 65: 'sg', 66: 'th', 81: 'jp', 82: 'kr', 84: 'vn',
  86: 'cn', 90: 'tr', 91: 'in', 92: 'pk', 212: 'ma', 234: 'ng', 254: 'ke', 351: 'pt', 352: 'lu',
  353: 'ie', 354: 'is', 356: 'mt', 357: 'cy', 358: 'fi', 359: 'bg', 370: 'lt', 371: 'lv',
  372: 'ee', 376: 'ad', 380: 'ua', 381: 'rs', 385: 'hr', 386: 'si', 420: 'cz', 421: 'sk',
  423: 'li', 852: 'hk', 886: 'tw', 966: 'sa', 971: 'ae', 972: 'il',
};

// The country (ISO 3166 code, lower case) of an ICCID's issuer, or '' when it is not known. The
// code follows "89" (telecommunication); North America's "1" is written "01".
export function iccidCountry(iccid) {
  const match = /^89(\d{3})\d{10,}$/.exec(text(iccid));
  if (!match) {
    return '';
  }
  const digits = match[1].startsWith('0') ? match[1].slice(1) : match[1];
  for (let length = 1; length <= 3 && length <= digits.length; length += 1) {
    const country = kCallingCodes[digits.slice(0, length)];
    if (country) {
      return country;
    }
  }
  return '';
}

// The words of a name that names of one operator share: "Telekom.de", "T-Mobile(Telekom)".
function nameWords(name) {
  return text(name).toLowerCase().match(/[a-z0-9]{3,}/g) ?? [];
}

function namesOperator(providerName, operatorName) {
  const own = new Set(nameWords(providerName));
  return nameWords(operatorName).some((word) => own.has(word));
}

// The providers with an APN for the SIM's network: [{country, provider, entries}].
function onNetwork(groups, simNet) {
  return groups.flatMap((country) =>
    country.providers.flatMap((provider) => {
      const entries = [...provider.entries.internet, ...provider.entries.other];
      return entries.some((entry) => entry.networks.some((net) => matchesNetwork(net, simNet)))
        ? [{ country, provider, entries }]
        : [];
    }),
  );
}

// The default APN of each provider on the SIM's network that has one, in the catalogue's order
// of countries and names: where several share the network, the person's choices.
export function networkDefaults(groups, simNet) {
  return onNetwork(groups, simNet)
    .map(({ provider }) => defaultEntry(provider.entries))
    .filter(Boolean);
}

// What the picker shows first: {country, provider, apn} (texts, '' where there is nothing), the
// entry of that APN (null where there is none), how many of the chosen provider's APNs fit the
// SIM's network (matches) and how many of each other provider on it (otherMatches: [{provider,
// count}]), and whether that provider is known to be the SIM's own (known). The SIM's network
// decides where it is known, else the ICCID's country; there the APN configured now, and where
// several providers share the network, the one of the first operator name that names one (the
// SIM's operator, then the network's); of its APNs the one configured now, else its default one.
export function preferredChoice(groups, simNet, iccid, currentApn, operatorNames = []) {
  const matching = onNetwork(groups, simNet);
  const places = matching.length
    ? matching
    : groups
        .filter((country) => country.country === iccidCountry(iccid))
        .flatMap((country) =>
          country.providers.map((provider) => ({
            country,
            provider,
            entries: [...provider.entries.internet, ...provider.entries.other],
          })),
        );
  const configured = places.filter((place) => place.entries.some((e) => e.apn === currentApn));
  const candidates = configured.length ? configured : places;
  const own = operatorNames
    .map((name) => candidates.find((candidate) => namesOperator(candidate.provider.name, name)))
    .find(Boolean);
  const place = own ?? candidates[0];
  const matchesOf = (other) =>
    other.entries.filter((entry) => entry.networks.some((net) => matchesNetwork(net, simNet)))
      .length;
  const otherMatches = matching
    .filter((other) => other !== place)
    .map((other) => ({ provider: other.provider.name, count: matchesOf(other) }));
  if (!place) {
    return {
      country: groups[0]?.country ?? '',
      provider: '',
      apn: '',
      entry: null,
      matches: 0,
      otherMatches,
      known: false,
    };
  }
  const entry =
    place.entries.find((e) => e.apn === currentApn) ??
    defaultEntry(place.provider.entries) ??
    place.entries[0] ??
    null;
  return {
    country: place.country.country,
    provider: place.provider.name,
    apn: entry?.apn ?? '',
    entry,
    matches: matchesOf(place),
    // Whether it is the SIM's own provider for sure: the only one there, or one that a name names.
    known: Boolean(own) || candidates.length === 1,
    otherMatches,
  };
}

// Plain words for the API's raw codes, and the fields that a card does not show by name.

// The API's words (webapi/openrpc.json lists them; a helper test holds this table to that list).
// Access technologies are ModemManager's names, which both engines give.
export const kWords = {
  access_technology: {
    pots: 'POTS',
    gsm: 'GSM',
    'gsm-compact': 'GSM Compact',
    gprs: 'GPRS',
    edge: 'EDGE',
    umts: 'UMTS',
    hsdpa: 'HSDPA',
    hsupa: 'HSUPA',
    hspa: 'HSPA',
    'hspa-plus': 'HSPA+',
    '1xrtt': 'CDMA 1xRTT',
    evdo0: 'EV-DO Rel. 0',
    evdoa: 'EV-DO Rev. A',
    evdob: 'EV-DO Rev. B',
    lte: 'LTE',
    '5gnr': '5G NR',
    'lte-cat-m': 'LTE-M',
    'lte-nb-iot': 'NB-IoT',
  },
  // ModemManager's states; the simulator gives five of them.
  state: {
    failed: 'Failed',
    unknown: 'Unknown',
    initializing: 'Initializing',
    locked: 'Locked by its SIM',
    disabled: 'Disabled',
    disabling: 'Disabling',
    enabling: 'Enabling',
    enabled: 'Enabled',
    searching: 'Searching for a network',
    registered: 'Registered',
    disconnecting: 'Disconnecting',
    connecting: 'Connecting',
    connected: 'Connected',
  },
  lock_state: {
    ready: 'Ready',
    'sim-pin': 'Waits for PIN',
    'sim-puk': 'Waits for PUK',
    blocked: 'Blocked',
  },
};

// Fields whose code may be several words, joined as libmm-glib joins them.
const kSeparator = ', ';
const kListFields = new Set(['access_technology']);

function wordsOf(words, code) {
  return (Object.hasOwn(words, code) && words[code]) || code;
}

// The words for a code of the field, or the code itself where there are none.
export function plainWords(field, raw) {
  const words = kWords[field];
  const code = String(raw);
  if (!words) return code;
  if (!kListFields.has(field)) return wordsOf(words, code);
  return code
    .split(kSeparator)
    .map((part) => wordsOf(words, part))
    .join(kSeparator);
}

function asText(value) {
  return typeof value === 'string' ? value : JSON.stringify(value);
}

// [[name, text], ...] of every member that `shown` does not name, an object's members as
// "name.member", in the data's order; so data with more fields than this page knows is seen too.
export function unshownFields(data, shown, prefix = '') {
  if (data === null || typeof data !== 'object' || Array.isArray(data)) {
    return [];
  }
  const fields = [];
  for (const [name, value] of Object.entries(data)) {
    const path = prefix + name;
    if (shown.has(path)) continue;
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      fields.push(...unshownFields(value, shown, `${path}.`));
    } else {
      fields.push([path, asText(value)]);
    }
  }
  return fields;
}

// Plain words for the API's raw codes, and the fields that a card does not show by name.

const kWords = {
  access_technology: {
    gsm: 'GSM',
    gprs: 'GPRS',
    edge: 'EDGE',
    umts: 'UMTS',
    hsdpa: 'HSDPA',
    hsupa: 'HSUPA',
    hspa: 'HSPA',
    'hspa+': 'HSPA+',
    lte: 'LTE',
    '5gnr': '5G NR',
  },
  // The simulator's states and ModemManager's.
  state: {
    failed: 'Failed',
    initializing: 'Initializing',
    locked: 'Locked by its SIM',
    disabled: 'Disabled',
    disabling: 'Disabling',
    enabling: 'Enabling',
    enabled: 'Enabled',
    searching: 'Searching for a network',
    registered: 'Registered',
    roaming: 'Roaming',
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

// The words for a code of the field, or the code itself where there are none.
export function plainWords(field, raw) {
  const words = kWords[field];
  const code = String(raw);
  return (words && Object.hasOwn(words, code) && words[code]) || code;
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

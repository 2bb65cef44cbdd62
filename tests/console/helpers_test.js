// The console's pure helpers under node's test runner. The page's files are ES modules without a
// package of their own, so each is loaded from its text; these helpers import nothing.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const consoleDir = path.join(__dirname, '..', '..', 'console');

function load(name) {
  const source = fs.readFileSync(path.join(consoleDir, name), 'utf8');
  return import(`data:text/javascript;base64,${Buffer.from(source).toString('base64')}`);
}

test('masks every secret of a request and keeps the rest', async () => {
  const { kMask, maskRequest } = await load('secrets.js');
  const request = {
    method: 'm',
    params: { id: 'usb0', pin_current: '1234', pin_new: '5678', pin_confirm: '5678', puk: '1' },
  };
  assert.deepEqual(maskRequest(request).params, {
    id: 'usb0',
    pin_current: kMask,
    pin_new: kMask,
    pin_confirm: kMask,
    puk: kMask,
  });
  assert.equal(request.params.pin_current, '1234', 'the request itself is left as it is');
  const profile = (text) => maskRequest({ params: { profile: text } }).params.profile;
  assert.equal(profile('{"apn":"a","password":"tm"}'), `{"apn":"a","password":"${kMask}"}`);
  assert.equal(profile('{"password":"tm"'), kMask, 'a text that does not parse goes whole');
  assert.equal(profile('"tm"'), '"tm"');
});

test('tells what a wrong PIN or PUK cost, and only when an attempt was spent', async () => {
  const { attemptsMessage } = await load('simfeedback.js');
  const cases = [
    ['PIN', 3, 2, 'Wrong PIN: 2 attempts left before the SIM asks for its PUK.'],
    ['PIN', 2, 1, 'Wrong PIN: 1 attempt left before the SIM asks for its PUK.'],
    ['PIN', 1, 0, 'Wrong PIN: no attempt is left, the SIM now asks for its PUK.'],
    ['PUK', 10, 9, 'Wrong PUK: 9 attempts left before the SIM is blocked for good.'],
    ['PUK', 1, 0, 'Wrong PUK: no attempt is left, the SIM is blocked for good.'],
    ['PIN', 3, 3, null],
    ['PIN', 1, 3, null],
    ['PIN', undefined, 2, null],
    ['PIN', 3, '2', null],
    [undefined, 3, 2, null],
  ];
  for (const [kind, before, after, message] of cases) {
    assert.equal(attemptsMessage(kind, before, after), message, `${kind} ${before} → ${after}`);
  }
});

test('warns before the last PIN attempt and the last PUK attempts', async () => {
  const { attemptsWarning, kPukWarningFrom } = await load('simfeedback.js');
  assert.equal(kPukWarningFrom, 3);
  const cases = [
    ['PIN', 3, null],
    ['PIN', 2, null],
    ['PIN', 1, 'Last PIN attempt: a wrong PIN now makes the SIM ask for its PUK.'],
    ['PIN', 0, null],
    ['PUK', 4, null],
    ['PUK', 3, 'Only 3 attempts left: after them the SIM is blocked for good.'],
    ['PUK', 2, 'Only 2 attempts left: after them the SIM is blocked for good.'],
    ['PUK', 1, 'Last PUK attempt: a wrong PUK now blocks the SIM for good.'],
    ['PUK', 0, null],
    ['PUK', undefined, null],
  ];
  for (const [kind, left, warning] of cases) {
    assert.equal(attemptsWarning(kind, left), warning, `${kind} ${left}`);
  }
});

test('checks PINs, PUKs, confirmations and MTUs as the SIM and the modem take them', async () => {
  const { confirmationProblem, firstProblem, mtuProblem, pinProblem, pukProblem } =
    await load('checks.js');
  for (const pin of ['1234', '12345678']) assert.equal(pinProblem(pin), null, pin);
  for (const pin of ['', '123', '123456789', '12a4', ' 1234', '１２３４']) {
    assert.equal(pinProblem(pin), 'A PIN is 4 to 8 digits.', pin);
  }
  assert.equal(pukProblem('12345678'), null);
  for (const puk of ['123', '1234567', '123456789', '1234567a']) {
    assert.equal(pukProblem(puk), 'The PUK is 8 digits.', puk);
  }
  assert.equal(confirmationProblem('1234', '1234'), null);
  assert.equal(confirmationProblem('1234', '1243'), 'The new PIN and its confirmation differ.');
  const mtus = [
    ['576', 'ipv4', null],
    ['1500', 'ipv4v6', null],
    ['1280', 'ipv6', null],
    ['575', 'ipv4', 'The MTU is a number from 576 to 1500.'],
    ['1501', 'ipv4', 'The MTU is a number from 576 to 1500.'],
    ['1e3', 'ipv4', 'The MTU is a number from 576 to 1500.'],
    ['1279', 'ipv6', 'The MTU is at least 1280 with IPv6.'],
    ['1000', 'ipv4v6', 'The MTU is at least 1280 with IPv6.'],
    ['1000', undefined, null],
  ];
  for (const [mtu, ipType, problem] of mtus) {
    assert.equal(mtuProblem(mtu, ipType), problem, `${mtu} ${ipType}`);
  }
  assert.equal(firstProblem(null, 'b', 'c'), 'b');
  assert.equal(firstProblem(null, null), null);
});

const catalogue = {
  providers: [
    {
      name: 'Telekom',
      country: 'de',
      country_name: 'Germany',
      networks: [{ mcc: '262', mnc: '01' }],
      apns: [
        { apn: 'mms.t-d1.de', usage: 'mms' },
        { apn: 'internet.telekom', usage: 'internet' },
        { apn: 'internet.t-d1.de', usage: 'internet', username: 't-mobile' },
      ],
    },
    {
      name: 'Vodafone',
      country: 'de',
      country_name: 'Germany',
      networks: [{ mcc: '262', mnc: '02' }],
      apns: [{ apn: 'web.vodafone.de', usage: 'internet' }],
    },
    {
      name: 'Swisscom',
      country: 'ch',
      country_name: 'Switzerland',
      networks: [{ mcc: '228', mnc: '01' }],
      apns: [
        { apn: 'gprs.swisscom.ch', usage: 'internet' },
        { apn: 'wap.swisscom.ch', usage: 'wap' },
      ],
    },
  ],
};

test('groups the catalogue by country and provider, internet APNs apart', async () => {
  const { catalogueEntries, groupByCountry } = await load('apncatalogue.js');
  const groups = groupByCountry(catalogueEntries(catalogue));
  const shape = groups.map((country) => [
    country.country,
    country.name,
    country.providers.map((provider) => [
      provider.name,
      provider.entries.internet.map((entry) => entry.apn),
      provider.entries.other.map((entry) => entry.apn),
    ]),
  ]);
  assert.deepEqual(shape, [
    [
      'de',
      'Germany',
      [
        ['Telekom', ['internet.telekom', 'internet.t-d1.de'], ['mms.t-d1.de']],
        ['Vodafone', ['web.vodafone.de'], []],
      ],
    ],
    ['ch', 'Switzerland', [['Swisscom', ['gprs.swisscom.ch'], ['wap.swisscom.ch']]]],
  ]);
});

test("tells an ICCID's country by its calling code", async () => {
  const { iccidCountry } = await load('apncatalogue.js');
  const cases = [
    ['8949017012345678904', 'de'],
    ['8944100000000000001', 'gb'],
    ['8941010000000000000', 'ch'],
    ['89358000000000000000', 'fi'],
    ['8901260000000000000', 'us'],
    ['8935100000000000000', 'pt'],
    ['8999900000000000000', ''],
    ['9949017012345678904', ''],
    ['8949', ''],
    [undefined, ''],
  ];
  for (const [iccid, country] of cases) {
    assert.equal(iccidCountry(iccid), country, iccid);
  }
});

test("chooses the SIM's network, else the ICCID's country, and the APN set now", async () => {
  const { catalogueEntries, groupByCountry, preferredChoice } = await load('apncatalogue.js');
  const groups = groupByCountry(catalogueEntries(catalogue));
  const cases = [
    [{ imsi: '262011234567890' }, '', '', ['de', 'Telekom', 'internet.telekom', 3]],
    [{ imsi: '262011234567890' }, '', 'internet.t-d1.de', ['de', 'Telekom', 'internet.t-d1.de', 3]],
    [{ mcc: '262', mnc: '02' }, '', '', ['de', 'Vodafone', 'web.vodafone.de', 1]],
    [null, '8941010000000000000', '', ['ch', 'Swisscom', 'gprs.swisscom.ch', 0]],
    [null, '8949017012345678904', 'web.vodafone.de', ['de', 'Vodafone', 'web.vodafone.de', 0]],
    [null, '', '', ['de', '', '', 0]],
  ];
  for (const [simNet, iccid, current, expected] of cases) {
    const choice = preferredChoice(groups, simNet, iccid, current);
    assert.deepEqual(
      [choice.country, choice.provider, choice.apn, choice.matches],
      expected,
      JSON.stringify([simNet, iccid, current]),
    );
  }
});

test("says a failure's cause where its log lines tell it, else what the answer says", async () => {
  const { describeError } = await load('errors.js');
  const failed = { code: 4300, message: 'Operation failed', data: null };
  const cases = [
    [[], 'the modem refused or the operation failed'],
    [
      ['Failed to set connection for [usb0]', 'usbmodem simulator: wrong PIN'],
      'the operation failed',
    ],
    [
      [
        'Failed to read usbmodem data from interface [usb9]',
        'usbmodem simulator: no modem of that id',
      ],
      'there is no such modem',
    ],
    [
      [
        'Failed to get usbmodem info for [0f3c]',
        'taluusbmodem: GetUSBModem [0f3c]: ModemManager has no modem of this id',
      ],
      'there is no such modem',
    ],
    [
      [
        'Failed to get usbmodem list',
        'taluusbmodem: GetUSBModemList: ModemManager is not running',
      ],
      'there is no modem engine: ModemManager is not running',
    ],
    [
      [
        'Failed to get usbmodem list',
        'taluusbmodem: GetUSBModemList: cannot open the system bus: Could not connect: No such',
      ],
      'there is no modem engine: the system bus cannot be opened',
    ],
    [
      ['taluusbmodem: Connect [a]: no system bus: Cannot autolaunch D-Bus without X11 $DISPLAY'],
      'there is no modem engine: the system bus cannot be opened',
    ],
    [
      [
        'Failed to set connection for [0f3c]',
        'taluusbmodem: Connect [0f3c]: org.freedesktop.ModemManager1.Error.Core.InvalidArgs: ' +
          '3GPP connection logic requires APN or profile id setting',
      ],
      'no APN is set for this SIM',
    ],
    [
      [
        'Failed to set connection for [usb0]',
        'usbmodem simulator: the network needs an APN, and the profile sets none',
      ],
      'no APN is set for this SIM',
    ],
    [
      [
        'Failed to set connection for [0f3c]',
        'taluusbmodem: Connect [0f3c]: no right to configure the network: the host runs ' +
          'neither as root nor with CAP_NET_ADMIN',
      ],
      'the host may not configure the network (it needs root or CAP_NET_ADMIN)',
    ],
    [
      [
        'Failed to set connection for [0f3c]',
        'taluusbmodem: Connect [0f3c]: the data path did not come up: the kernel has no PPP ' +
          '(/dev/ppp is missing)',
      ],
      'the modem connected, but its data path did not come up (the kernel has no PPP ' +
        '(/dev/ppp is missing))',
    ],
  ];
  for (const [lines, said] of cases) {
    assert.equal(describeError(failed, lines), said, lines.join(' / '));
  }
  assert.equal(
    describeError({ code: 4302, data: 'id' }, ['no modem of that id']),
    'missing or unusable parameter: id',
    'the lines tell the cause of a failed operation only',
  );
});

test('names countries as people know them, and the catalogue names the others', async () => {
  const { countryName, groupByCountry } = await load('apncatalogue.js');
  assert.equal(countryName('gb'), 'United Kingdom');
  assert.equal(countryName('jo'), 'Jordan');
  assert.equal(countryName('qq'), '');
  assert.equal(countryName(''), '');
  const entry = (country, countryNameOfCatalogue) => ({
    apn: 'a',
    usage: 'internet',
    provider: 'P',
    country,
    countryName: countryNameOfCatalogue,
    networks: [],
  });
  const names = groupByCountry([entry('gb', 'Britain'), entry('qq', 'Qland'), entry('', '')]).map(
    (group) => group.name,
  );
  assert.deepEqual(names, ['Other', 'Qland', 'United Kingdom']);
});

test("picks the SIM's own provider among those of its network, and counts its APNs", async () => {
  const { catalogueEntries, groupByCountry, preferredChoice } = await load('apncatalogue.js');
  const shared = [{ mcc: '262', mnc: '01' }];
  const groups = groupByCountry(
    catalogueEntries({
      providers: [
        {
          name: 'Congstar',
          country: 'de',
          networks: shared,
          apns: [{ apn: 'internet.t-mobile' }],
        },
        {
          name: 'T-Mobile(Telekom)',
          country: 'de',
          networks: shared,
          apns: [{ apn: 'internet.telekom' }, { apn: 'internet.t-mobile' }, { apn: 'mms.t-d1.de' }],
        },
      ],
    }),
  );
  const sim = { imsi: '262011234567890' };
  const alsoCongstar = [{ provider: 'Congstar', count: 1 }];
  const alsoTelekom = [{ provider: 'T-Mobile(Telekom)', count: 3 }];
  const telekom = ['T-Mobile(Telekom)', 'internet.telekom', 3, alsoCongstar, true];
  const cases = [
    ['', ['Telekom', 'Telekom.de'], telekom],
    ['', ['', 'Telekom.de'], telekom], // the network's operator name where the SIM tells none
    ['', ['congstar', 'Telekom.de'], ['Congstar', 'internet.t-mobile', 1, alsoTelekom, true]],
    [
      'internet.t-mobile',
      ['Telekom'],
      ['T-Mobile(Telekom)', 'internet.t-mobile', 3, alsoCongstar, true],
    ],
    // No name: the first by name, not known for sure.
    ['', [], ['Congstar', 'internet.t-mobile', 1, alsoTelekom, false]],
    ['', ['', ''], ['Congstar', 'internet.t-mobile', 1, alsoTelekom, false]],
    // The APN set now leaves one: that one.
    ['internet.telekom', [], ['T-Mobile(Telekom)', 'internet.telekom', 3, alsoCongstar, true]],
  ];
  for (const [current, operators, expected] of cases) {
    const choice = preferredChoice(groups, sim, '', current, operators);
    assert.deepEqual(
      [choice.provider, choice.apn, choice.matches, choice.otherMatches, choice.known],
      expected,
      JSON.stringify([current, operators]),
    );
  }
});

test('has plain words for every word of the API and for no other', async () => {
  const { kWords, plainWords } = await load('words.js');
  const document = JSON.parse(
    fs.readFileSync(path.join(__dirname, '..', '..', 'webapi', 'openrpc.json'), 'utf8'),
  );
  const schemas = document.components.schemas;
  const lists = {
    state: schemas.ModemState.enum,
    lock_state: schemas.SimData.properties.lock_state.enum,
    access_technology: schemas.AccessTechnologyWord.enum,
  };
  for (const [field, words] of Object.entries(lists)) {
    assert.deepEqual(Object.keys(kWords[field]).sort(), [...words].sort(), field);
    for (const word of words) {
      assert.notEqual(plainWords(field, word), word, `${field} ${word}`);
    }
  }
  const cases = [
    ['access_technology', 'lte, 5gnr', 'LTE, 5G NR'],
    ['access_technology', 'umts, hspa-plus', 'UMTS, HSPA+'],
    ['access_technology', 'lte-cat-m', 'LTE-M'],
    ['access_technology', 'lte, 6g', 'LTE, 6g'],
    ['access_technology', '', ''],
    ['state', 'roaming', 'roaming'],
    ['state', 'enabled', 'Enabled'],
    ['lock_state', 'sim-puk', 'Waits for PUK'],
    ['colour', 'red', 'red'],
  ];
  for (const [field, raw, words] of cases) {
    assert.equal(plainWords(field, raw), words, `${field} ${raw}`);
  }
});

test('titles cards of the same model by their IMEI\'s last digits, else by their id', async () => {
  const { cardTitles } = await load('cardtitles.js');
  const modem = (id, model, imei) => ({ id, manufacturer: 'Quectel', model, imei });
  const cases = [
    [
      [modem('usb0', 'EC25-E', '866758040123453'), modem('usb1', 'EM7455', '359072063456780')],
      ['Quectel EC25-E', 'Quectel EM7455'],
    ],
    [
      [modem('a', 'EC25-E', '866758040123453'), modem('b', 'EC25-E', '866758040123460')],
      ['Quectel EC25-E (IMEI …3453)', 'Quectel EC25-E (IMEI …3460)'],
    ],
    [
      // The same last four digits: as many more as tell them apart.
      [
        modem('a', 'EC25-E', '866758040123453'),
        modem('b', 'EC25-E', '866758040993453'),
        modem('c', 'EC25-E', '866758040000001'),
      ],
      [
        'Quectel EC25-E (IMEI …23453)',
        'Quectel EC25-E (IMEI …93453)',
        'Quectel EC25-E (IMEI …00001)',
      ],
    ],
    // Without an IMEI each, or with the same one, by the id.
    [
      [modem('usb0', 'EC25-E', '866758040123453'), modem('usb1', 'EC25-E', '')],
      ['Quectel EC25-E (usb0)', 'Quectel EC25-E (usb1)'],
    ],
    [
      [modem('usb0', 'EC25-E', '866758040123453'), modem('usb1', 'EC25-E', '866758040123453')],
      ['Quectel EC25-E (usb0)', 'Quectel EC25-E (usb1)'],
    ],
    [
      [{ id: 'usb0' }, { id: 'usb1', imei: '866758040123453' }],
      ['usb0', 'usb1'],
    ],
  ];
  for (const [modems, titles] of cases) {
    const named = cardTitles(modems);
    assert.deepEqual(
      modems.map((each) => named.get(each.id)),
      titles,
      JSON.stringify(modems),
    );
  }
});

test('keeps the signal of the last minutes, and says its range and value now', async () => {
  const { captionOf, describeHistory, kPeriodMs, signalHistory } = await load('signalhistory.js');
  assert.equal(kPeriodMs, 10 * 60 * 1000);
  const minute = 60 * 1000;
  const read = (readings) => {
    const history = signalHistory();
    for (const [at, quality] of readings) history.add(at, quality);
    return history.samples();
  };
  const cases = [
    [[], [], '', ''],
    [
      [[0, 72]],
      [72],
      'Signal quality: 72 % now, the first reading.',
      '',
    ],
    [
      [[0, 72], [5000, 54], [40000, 61]],
      [72, 54, 61],
      'Signal quality over the last 40 seconds: 61 % now, between 54 % and 72 %.',
      'Signal over the last 40 seconds: 54–72 %',
    ],
    [
      [[0, 50], [minute, 50]],
      [50, 50],
      'Signal quality over the last minute: 50 % now, 50 % all along.',
      'Signal over the last minute: 50 %',
    ],
    [
      [[0, 50], [300, 60]],
      [50, 60],
      'Signal quality over the last second: 60 % now, between 50 % and 60 %.',
      'Signal over the last second: 50–60 %',
    ],
    // Older than the period before the newest: gone.
    [
      [[0, 10], [2 * minute, 40], [12 * minute, 80]],
      [40, 80],
      'Signal quality over the last 10 minutes: 80 % now, between 40 % and 80 %.',
      'Signal over the last 10 minutes: 40–80 %',
    ],
    // What is not a quality leaves the history as it was; one out of range is at its end.
    [
      [[0, 20], [1000, null], [2000, '55'], [3000, 'n/a'], [4000, 140], [5000, -3]],
      [20, 100, 0],
      'Signal quality over the last 5 seconds: 0 % now, between 0 % and 100 %.',
      'Signal over the last 5 seconds: 0–100 %',
    ],
  ];
  for (const [readings, qualities, description, caption] of cases) {
    const samples = read(readings);
    const said = JSON.stringify(readings);
    assert.deepEqual(samples.map((sample) => sample.quality), qualities, said);
    assert.equal(describeHistory(samples), description, said);
    assert.equal(captionOf(samples), caption, said);
  }
});

test("draws the signal's line across the chart, oldest left, 100 % at the top", async () => {
  const { chartPoints } = await load('signalhistory.js');
  const sample = (at, quality) => ({ at, quality });
  const cases = [
    [[], ''],
    // One reading makes no line, and no stub of one.
    [[sample(7, 40)], ''],
    [[sample(0, 100), sample(30, 0)], '0,0 100,100'],
    [[sample(1000, 72), sample(2000, 54), sample(5000, 61)], '0,28 25,46 100,39'],
    [[sample(0, 33), sample(3, 33.333)], '0,67 100,66.67'],
  ];
  for (const [samples, points] of cases) {
    assert.equal(chartPoints(samples), points, JSON.stringify(samples));
  }
});

test("offers the default APN of each provider on the SIM's network, and of none elsewhere", async () => {
  const { catalogueEntries, groupByCountry, networkDefaults } = await load('apncatalogue.js');
  const shared = [{ mcc: '262', mnc: '01' }];
  const groups = groupByCountry(
    catalogueEntries({
      providers: [
        { name: 'Vodafone', country: 'de', networks: [{ mcc: '262', mnc: '02' }],
          apns: [{ apn: 'web.vodafone.de' }] },
        { name: 'Telekom', country: 'de', networks: shared,
          apns: [{ apn: 'internet.v6' }, { apn: 'internet.telekom', name: 'Default' }] },
        { name: 'Congstar', country: 'de', networks: shared,
          apns: [{ apn: 'mms.congstar', usage: 'mms' }] },
        { name: 'Blau', country: 'de', networks: shared, apns: [{ apn: 'internet.blau' }] },
      ],
    }),
  );
  const apns = (simNet) => networkDefaults(groups, simNet).map((entry) => entry.apn);
  // Congstar lists no internet APN: nothing of it to connect with.
  assert.deepEqual(apns({ imsi: '262011234567890' }), ['internet.blau', 'internet.telekom']);
  assert.deepEqual(apns({ mcc: '262', mnc: '02' }), ['web.vodafone.de']);
  assert.deepEqual(apns({ mcc: '208', mnc: '01' }), []);
});

test("picks a provider's default APN by its name, else its first internet APN", async () => {
  const { catalogueEntries, defaultEntry, groupByCountry, preferredChoice } =
    await load('apncatalogue.js');
  const apns = (...entries) => entries.map(([apn, name, usage]) => ({ apn, name, usage }));
  const cases = [
    // As the database lists Telekom's: special-purpose ones before the default.
    [
      apns(
        ['internet.t-d1.de', 'IPv4-only without NAT', 'internet'],
        ['internet.v6.telekom', 'IPv6-only', 'internet'],
        ['internet.telekom', 'Default dualstack', 'internet'],
        ['internet.t-mobile', 'T-Mobile MMS', 'mms'],
      ),
      'internet.telekom',
    ],
    [apns(['mms.example', 'MMS', 'mms'], ['web.example', 'Contract', 'internet']), 'web.example'],
    [apns(['web.example', '', ''], ['default.mms', 'Default MMS', 'mms']), 'web.example'],
    [apns(['mms.example', 'Default', 'mms']), null],
  ];
  for (const [entries, expected] of cases) {
    const groups = groupByCountry(
      catalogueEntries({
        providers: [
          { name: 'P', country: 'de', networks: [{ mcc: '262', mnc: '01' }], apns: entries },
        ],
      }),
    );
    const [provider] = groups[0].providers;
    assert.equal(defaultEntry(provider.entries)?.apn ?? null, expected, JSON.stringify(entries));
    const choice = preferredChoice(groups, { imsi: '262011234567890' }, '', '', []);
    assert.equal(choice.apn, expected ?? entries[0].apn, 'the picker preselects it too');
    assert.equal(choice.entry?.apn, choice.apn);
  }
});

test('stores an APN without credentials with no authentication', async () => {
  const { entrySettings } = await load('apncatalogue.js');
  const entry = (username, password, auth) => ({ apn: 'a', username, password, auth });
  const cases = [
    [entry('', '', ''), { apn: 'a', username: '', password: '', auth: 'none' }],
    [entry('', '', 'pap'), { apn: 'a', username: '', password: '', auth: 'pap' }],
    [entry('web', 'web', 'chap'), { apn: 'a', username: 'web', password: 'web', auth: 'chap' }],
    // The database does not say how: the modem's way stays.
    [entry('t-mobile', '', ''), { apn: 'a', username: 't-mobile', password: '' }],
  ];
  for (const [given, settings] of cases) {
    assert.deepEqual(entrySettings(given), settings, JSON.stringify(given));
  }
});

// What a card says of a SIM whose profile has no APN, which ModemManager does not connect (nor
// the simulator's network that wants one): one button that stores the catalogue's default APN
// of the SIM's own provider and connects, and the picker instead.

import {
  catalogueEntries,
  entrySettings,
  groupByCountry,
  networkDefaults,
  preferredChoice,
} from './apncatalogue.js';
import { element } from './dom.js';

const kNoApn = 'No APN is set for this SIM.';

// Where several providers share the SIM's network, one button each up to this many; past it
// the picker alone.
const kMostOffers = 4;

// The catalogue, read once for every card of the page: {groups} or {failure}; null until read.
let catalogue = null;
let reading = null;

// The page's own read, not a person's action: ownCall logs it with the refreshes.
function readCatalogue(ownCall) {
  reading ??= ownCall('getapn').then((outcome) => {
    catalogue = outcome.ok
      ? { groups: groupByCountry(catalogueEntries(outcome.result)) }
      : { failure: outcome.message };
  });
  return reading;
}

// What the notice says and offers (entries): the default APN of the provider that the picker
// preselects, where that provider is on the SIM's network and is the SIM's own for sure, else
// the default APN of each of the few providers that share its network.
function noticeOf(context) {
  if (!catalogue) {
    return { words: kNoApn, entries: [] };
  }
  if (catalogue.failure) {
    return {
      words: `${kNoApn} The APN catalogue could not be read: ${catalogue.failure}.`,
      entries: [],
    };
  }
  const choice = preferredChoice(
    catalogue.groups,
    context.simNetwork(),
    context.iccid(),
    '',
    context.operatorNames(),
  );
  if (choice.matches === 0 || !choice.entry) {
    return { words: `${kNoApn} The APN catalogue lists no provider of its network.`, entries: [] };
  }
  if (!choice.known) {
    const candidates = networkDefaults(catalogue.groups, context.simNetwork());
    return {
      words: `${kNoApn} Several providers share its network: choose yours.`,
      entries: candidates.length <= kMostOffers ? candidates : [],
    };
  }
  return { words: kNoApn, entries: [choice.entry] };
}

// context: {modemId, label(), ownCall, run, simNetwork(), iccid(), operatorNames(), choose()}.
export function apnOffer(context) {
  const words = element('p', {});
  const offers = element('div', { class: 'buttons' });
  const choose = element('button', { type: 'button' });
  const root = element(
    'div',
    { class: 'apn-offer', hidden: true },
    words,
    offers,
    element('div', { class: 'buttons' }, choose),
  );
  // The entries offered now, each with its button, kept while they stay the same.
  let offered = [];
  let needed = false;
  let waiting = false;
  let busy = false;

  const say = (button, text) => {
    if (button.textContent !== text) {
      button.textContent = text;
    }
    button.setAttribute('aria-label', `${text}, ${context.label()}`);
  };

  async function useEntry(entry) {
    const stored = await context.run(
      `Storing ${entry.apn}`,
      'set',
      { id: context.modemId, profile: JSON.stringify(entrySettings(entry)) },
      `${entry.apn} is stored.`,
    );
    if (stored) {
      await context.run('Connecting', 'connect', { id: context.modemId }, 'Connected.');
    }
  }

  function offerButton(entry) {
    const button = element('button', { type: 'button', class: 'offer' });
    button.addEventListener('click', () => useEntry(entry));
    return button;
  }

  function render() {
    root.hidden = !needed;
    if (!needed) {
      return;
    }
    const notice = noticeOf(context);
    if (words.textContent !== notice.words) {
      words.textContent = notice.words;
    }
    const same =
      notice.entries.length === offered.length &&
      notice.entries.every((entry, index) => entry === offered[index].entry);
    if (!same) {
      offered = notice.entries.map((entry) => ({ entry, button: offerButton(entry) }));
      offers.replaceChildren(...offered.map(({ button }) => button));
    }
    offers.hidden = offered.length === 0;
    for (const { entry, button } of offered) {
      say(button, `Use ${entry.apn} (${entry.provider}) and connect`);
      button.disabled = busy;
    }
    say(choose, offered.length === 1 ? 'Choose another APN' : 'Choose an APN');
  }

  choose.addEventListener('click', () => context.choose());

  // profile: the stored one as the modem data tells it; connectable: whether Connect is offered.
  function update({ profile, connectable, busy: waitsForRequest }) {
    const hasProfile = profile !== null && typeof profile === 'object';
    needed = connectable && hasProfile && !profile.apn;
    busy = waitsForRequest;
    choose.disabled = busy;
    if (needed && !catalogue && !waiting) {
      waiting = true;
      readCatalogue(context.ownCall).then(render);
    }
    render();
  }

  return { root, update };
}

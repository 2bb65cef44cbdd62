// What a card says of a SIM whose profile has no APN, which ModemManager does not connect (nor
// the simulator's network that wants one): one button that stores the catalogue's default APN
// of the SIM's own provider and connects, and the picker instead.

import {
  catalogueEntries,
  entrySettings,
  groupByCountry,
  preferredChoice,
} from './apncatalogue.js';
import { element } from './dom.js';

const kNoApn = 'No APN is set for this SIM.';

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

// What the notice says and offers: the default APN of the provider that the picker preselects,
// where that provider is on the SIM's network and is the SIM's own for sure.
function noticeOf(context) {
  if (!catalogue) {
    return { words: kNoApn, entry: null };
  }
  if (catalogue.failure) {
    return { words: `${kNoApn} The APN catalogue could not be read: ${catalogue.failure}.` };
  }
  const choice = preferredChoice(
    catalogue.groups,
    context.simNetwork(),
    context.iccid(),
    '',
    context.operatorNames(),
  );
  if (choice.matches === 0 || !choice.entry) {
    return { words: `${kNoApn} The APN catalogue lists no provider of its network.` };
  }
  if (!choice.known) {
    return { words: `${kNoApn} Several providers share its network: choose yours.` };
  }
  return { words: kNoApn, entry: choice.entry };
}

// context: {modemId, label(), ownCall, run, simNetwork(), iccid(), operatorNames(), choose()}.
export function apnOffer(context) {
  const words = element('p', {});
  const use = element('button', { type: 'button', class: 'offer' });
  const choose = element('button', { type: 'button' });
  const root = element(
    'div',
    { class: 'apn-offer', hidden: true },
    words,
    element('div', { class: 'buttons' }, use, choose),
  );
  let offered = null;
  let needed = false;
  let waiting = false;

  const say = (button, text) => {
    if (button.textContent !== text) {
      button.textContent = text;
    }
    button.setAttribute('aria-label', `${text}, ${context.label()}`);
  };

  function render() {
    root.hidden = !needed;
    if (!needed) {
      return;
    }
    const notice = noticeOf(context);
    offered = notice.entry ?? null;
    if (words.textContent !== notice.words) {
      words.textContent = notice.words;
    }
    use.hidden = !offered;
    if (offered) {
      say(use, `Use ${offered.apn} (${offered.provider}) and connect`);
    }
    say(choose, offered ? 'Choose another APN' : 'Choose an APN');
  }

  use.addEventListener('click', async () => {
    const entry = offered;
    const stored = await context.run(
      `Storing ${entry.apn}`,
      'set',
      { id: context.modemId, profile: JSON.stringify(entrySettings(entry)) },
      `${entry.apn} is stored.`,
    );
    if (stored) {
      await context.run('Connecting', 'connect', { id: context.modemId }, 'Connected.');
    }
  });
  choose.addEventListener('click', () => context.choose());

  // profile: the stored one as the modem data tells it; connectable: whether Connect is offered.
  function update({ profile, connectable, busy }) {
    const hasProfile = profile !== null && typeof profile === 'object';
    needed = connectable && hasProfile && !profile.apn;
    use.disabled = choose.disabled = busy;
    if (needed && !catalogue && !waiting) {
      waiting = true;
      readCatalogue(context.ownCall).then(render);
    }
    render();
  }

  return { root, update };
}

// The pane of every request and its answer. A person's actions stay, newest first; the
// refreshes are folded into one line at the top that each refresh updates, with its requests
// behind it, so that they never push an action out.

import { element } from './dom.js';

// Old actions go, so that a page left open does not grow without end.
const kMaxEntries = 200;

function timeOfDay(date) {
  return date.toLocaleTimeString([], { hour12: false });
}

// Indented alike, so that a request reads as its answer does.
function asText(value) {
  return typeof value === 'string' ? value : JSON.stringify(value, null, 2);
}

function entryOf({ request, answer, outcome }) {
  const title = `${timeOfDay(new Date())} ${request.method.split('.').pop()}: ${
    outcome.ok ? 'ok' : outcome.message
  }`;
  const lines = outcome.lines?.length
    ? [
        element('p', { class: 'log-label' }, "the host's log"),
        element('pre', { class: 'log-lines', tabindex: '0' }, outcome.lines.join('\n')),
      ]
    : [];
  return element(
    'li',
    { class: outcome.ok ? 'log-entry' : 'log-entry failed' },
    element('p', { class: 'log-title' }, title),
    ...lines,
    element('p', { class: 'log-label' }, 'request'),
    element('pre', { class: 'log-request' }, asText(request)),
    element('p', { class: 'log-label' }, 'answer'),
    // A long answer, or many log lines, scroll in their own box, which the keyboard must reach
    // to scroll it; a request is never that long.
    element('pre', { tabindex: '0' }, asText(answer)),
  );
}

function plural(count, word) {
  return count === 1 ? `1 ${word}` : `${count} ${word}s`;
}

export function createLog(list) {
  const refreshTitle = element('summary', { class: 'log-title' });
  const refreshEntries = element('ol', { class: 'log' });
  const refreshes = element(
    'li',
    { class: 'log-entry log-refresh', hidden: true },
    element('details', {}, refreshTitle, refreshEntries),
  );
  list.append(refreshes);
  return {
    // One action's request and answer, newest first below the refreshes' line.
    add(exchange) {
      refreshes.after(entryOf(exchange));
      while (list.children.length > kMaxEntries + 1) {
        list.lastElementChild.remove();
      }
    },
    // The requests of the refresh just done, in place of the previous one's.
    refreshed(exchanges) {
      const failed = exchanges.filter(({ outcome }) => !outcome.ok).length;
      refreshTitle.textContent = `refreshed ${timeOfDay(new Date())}, ${plural(
        exchanges.length,
        'request',
      )}${failed ? `, ${failed} failed` : ''}`;
      refreshes.classList.toggle('failed', failed > 0);
      refreshEntries.replaceChildren(...exchanges.map(entryOf));
      refreshes.hidden = false;
    },
    clear() {
      list.replaceChildren(refreshes);
      refreshes.hidden = true;
      refreshEntries.replaceChildren();
    },
  };
}

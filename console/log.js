// The pane of every request and its answer, newest first.

import { element } from './dom.js';

// Old entries go, so that a page left open does not grow without end.
const kMaxEntries = 200;

function timeOfDay(date) {
  return date.toLocaleTimeString([], { hour12: false });
}

// Requests are short and read best on one line; answers can be long and read best indented.
function asText(value, indent) {
  return typeof value === 'string' ? value : JSON.stringify(value, null, indent);
}

export function createLog(list) {
  return {
    add({ request, answer, outcome }) {
      const title = `${timeOfDay(new Date())} ${request.method.split('.').pop()}: ${
        outcome.ok ? 'ok' : outcome.message
      }`;
      const lines = outcome.lines?.length
        ? [
            element('p', { class: 'log-label' }, "the host's log"),
            element('pre', { class: 'log-lines' }, outcome.lines.join('\n')),
          ]
        : [];
      const entry = element(
        'li',
        { class: outcome.ok ? 'log-entry' : 'log-entry failed' },
        element('p', { class: 'log-title' }, title),
        ...lines,
        element('p', { class: 'log-label' }, 'request'),
        element('pre', {}, asText(request, 0)),
        element('p', { class: 'log-label' }, 'answer'),
        element('pre', {}, asText(answer, 2)),
      );
      list.prepend(entry);
      while (list.children.length > kMaxEntries) {
        list.lastElementChild.remove();
      }
    },
    clear() {
      list.replaceChildren();
    },
  };
}

// The JSON-RPC client of the host's /rpc. Every exchange is reported, secrets masked.

import { describeError, describeHttpFailure, describeUnreachableHost } from './errors.js';
import { maskRequest } from './secrets.js';

export const kApi = 'TALU.Core.Network.USBModem';

// "usbmodemhandler.cpp:79 ": where in the module a line was written, which says nothing to a
// person.
const kModuleLinePrefix = /^[\w.-]+\.cpp:\d+ /;

// onExchange({request, answer, outcome, refresh}) sees each request as logged (masked) with its
// answer (the parsed answer, or a text saying what came back instead), and whether a refresh
// made it. The access token, where the host
// wants one, lives in this closure only: never in the URL, the page's storage or the log.
export function createRpcClient(onExchange) {
  const endpoint = new URL('rpc', document.baseURI);
  const hostLog = new URL('log', document.baseURI);
  // Ids of their own ("kqzvtb-7"), so that another tab's requests, or an earlier page's, are not
  // taken for this page's in the host's log; of letters, so that no id looks like a PIN.
  const idPrefix = Array.from(crypto.getRandomValues(new Uint8Array(6)), (byte) =>
    String.fromCharCode(97 + (byte % 26)),
  ).join('');
  let nextId = 1;
  let token = '';
  // The newest line of the host's log that was read before a request was sent: that request's
  // lines come after it.
  let logRead = 0;

  // The host's log lines of a request that failed, module lines first; none where the host
  // keeps none.
  async function linesOf(request, after) {
    const headers = token ? { Authorization: `Bearer ${token}` } : {};
    try {
      const response = await fetch(`${hostLog}?after=${after}`, { headers, cache: 'no-store' });
      if (!response.ok) {
        return [];
      }
      const { last, lines } = await response.json();
      logRead = Math.max(logRead, last);
      return ownLines(lines, request);
    } catch {
      return [];
    }
  }

  // Resolves to {ok: true, result} or {ok: false, message, error, unauthorized, lines}; never
  // rejects. refresh: the request reads the modems for a refresh, not for a person's action.
  async function call(method, params, { refresh = false } = {}) {
    const request = { jsonrpc: '2.0', id: `${idPrefix}-${nextId++}`, method: `${kApi}.${method}` };
    if (params !== undefined) {
      request.params = params;
    }
    const logged = maskRequest(request);
    const after = logRead;
    const { answer, outcome } = await exchange(endpoint, JSON.stringify(request), token);
    if (outcome.error) {
      outcome.lines = await linesOf(request, after);
      outcome.message = describeError(outcome.error, outcome.lines);
    }
    onExchange({ request: logged, answer, outcome, refresh });
    return outcome;
  }
  call.setToken = (text) => {
    token = text;
  };
  return call;
}

// The module's own lines say what failed; the library's, after them, why.
function ownLines(lines, request) {
  const texts = (Array.isArray(lines) ? lines : [])
    .filter((line) => line.id === request.id && line.method === request.method)
    .map((line) => String(line.text));
  const isModuleLine = (text) => kModuleLinePrefix.test(text);
  return [
    ...texts.filter(isModuleLine).map((text) => text.replace(kModuleLinePrefix, '')),
    ...texts.filter((text) => !isModuleLine(text)),
  ];
}

async function exchange(endpoint, body, token) {
  let response;
  let text;
  const headers = { 'Content-Type': 'application/json' };
  if (token) {
    headers.Authorization = `Bearer ${token}`;
  }
  try {
    response = await fetch(endpoint, {
      method: 'POST',
      headers,
      body,
      cache: 'no-store',
      credentials: 'same-origin',
    });
    text = await response.text();
  } catch (failure) {
    return {
      answer: String(failure),
      outcome: { ok: false, message: describeUnreachableHost(failure) },
    };
  }
  if (!response.ok) {
    return {
      answer: text,
      outcome: {
        ok: false,
        message: describeHttpFailure(response.status, text),
        unauthorized: response.status === 401,
      },
    };
  }
  if (response.status === 204 || text === '') {
    return { answer: text, outcome: { ok: false, message: 'the host sent no answer' } };
  }
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    return {
      answer: text,
      outcome: { ok: false, message: 'the host answered with a text that is not JSON' },
    };
  }
  return { answer, outcome: readAnswer(answer) };
}

function readAnswer(answer) {
  if (answer !== null && typeof answer === 'object') {
    if ('error' in answer) {
      return { ok: false, message: describeError(answer.error), error: answer.error };
    }
    if ('result' in answer) {
      return { ok: true, result: answer.result };
    }
  }
  return { ok: false, message: 'the host answered with something that is not a JSON-RPC answer' };
}

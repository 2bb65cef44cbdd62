// The JSON-RPC client of the host's /rpc. Every exchange is reported, secrets masked.

import { describeError, describeHttpFailure, describeUnreachableHost } from './errors.js';
import { maskRequest } from './secrets.js';

export const kApi = 'TALU.Core.Network.USBModem';

// onExchange({request, answer, outcome}) sees each request as logged (masked) with its answer
// (the parsed answer, or a text saying what came back instead). The access token, where the host
// wants one, lives in this closure only: never in the URL, the page's storage or the log.
export function createRpcClient(onExchange) {
  const endpoint = new URL('rpc', document.baseURI);
  let nextId = 1;
  let token = '';

  // Resolves to {ok: true, result} or {ok: false, message, error, unauthorized}; never rejects.
  async function call(method, params) {
    const request = { jsonrpc: '2.0', id: nextId++, method: `${kApi}.${method}` };
    if (params !== undefined) {
      request.params = params;
    }
    const logged = maskRequest(request);
    const { answer, outcome } = await exchange(endpoint, JSON.stringify(request), token);
    onExchange({ request: logged, answer, outcome });
    return outcome;
  }
  call.setToken = (text) => {
    token = text;
  };
  return call;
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

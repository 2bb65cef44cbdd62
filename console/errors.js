// What a failed request means, said plainly.

// What a failure's log lines tell of its cause, where a person would read it otherwise.
const kCauses = [
  // ModemManager's 3GPP connection, and the simulator's network that wants an APN.
  {
    says: /requires APN or profile id setting|the network needs an APN/,
    cause: 'no APN is set for this SIM',
  },
  {
    says: /no modem engine|ModemManager is not running/,
    cause: 'there is no modem engine: ModemManager is not running',
  },
  // ModemManager lives on the system bus: without one there is none to ask.
  {
    says: /cannot open the system bus|no system bus/,
    cause: 'there is no modem engine: the system bus cannot be opened',
  },
  { says: /no modem of that id|has no modem of this id/, cause: 'there is no such modem' },
  // A connect that came halfway: the bearer connected, then was taken down again.
  {
    says: /no right to configure the network/,
    cause: 'the host may not configure the network (it needs root or CAP_NET_ADMIN)',
  },
  {
    says: /the data path did not come up: (.*)$/,
    cause: (why) => `the modem connected, but its data path did not come up (${why})`,
  },
];

const kModuleErrors = {
  4300: (data, lines) => {
    for (const { says, cause } of kCauses) {
      const told = lines.map((line) => says.exec(line)).find(Boolean);
      if (told) {
        return typeof cause === 'function' ? cause(told[1]) : cause;
      }
    }
    return lines.length ? 'the operation failed' : 'the modem refused or the operation failed';
  },
  4302: (data) =>
    `missing or unusable parameter: ${typeof data === 'string' ? data : JSON.stringify(data)}`,
};

const kStandardErrors = {
  '-32700': 'the host could not parse the request',
  '-32600': 'the host did not take it for a JSON-RPC request',
  '-32601': 'the host serves no such method (is the module loaded?)',
  '-32602': 'the parameters are not what the method takes',
  '-32603': 'the method failed inside the host (the host log says why)',
};

// An "error" member of a JSON-RPC answer, and the host's log lines of the request.
export function describeError(error, lines) {
  if (error === null || typeof error !== 'object') {
    return 'the host answered with an error it did not describe';
  }
  const moduleError = kModuleErrors[error.code];
  if (moduleError) {
    return moduleError(error.data, Array.isArray(lines) ? lines : []);
  }
  const standard = kStandardErrors[String(error.code)];
  if (standard) {
    return standard;
  }
  const message = typeof error.message === 'string' && error.message ? `: ${error.message}` : '';
  return `error ${error.code}${message}`;
}

// An HTTP answer that is not a JSON-RPC answer, e.g. 401 or 413 from the host.
export function describeHttpFailure(status, bodyText) {
  const reason = bodyText.trim();
  return `the host answered HTTP ${status}${reason ? `: ${reason}` : ''}`;
}

export function describeUnreachableHost(failure) {
  return `no answer from the host (${failure.message || failure})`;
}

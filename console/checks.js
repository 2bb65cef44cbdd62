// What the page can check before it sends: each check answers a sentence saying what is wrong,
// or null. The device still answers for everything else.

export const kMtuRange = { min: 576, max: 1500, minWithIpv6: 1280 };

export function pinProblem(pin, name = 'A PIN') {
  return /^\d{4,8}$/.test(pin) ? null : `${name} is 4 to 8 digits.`;
}

export function pukProblem(puk) {
  return /^\d{8}$/.test(puk) ? null : 'The PUK is 8 digits.';
}

export function confirmationProblem(pin, confirmation) {
  return pin === confirmation ? null : 'The new PIN and its confirmation differ.';
}

// ipType: the IP type the profile will have ('ipv4', 'ipv6', 'ipv4v6'), as far as known.
export function mtuProblem(mtu, ipType) {
  const { min, max, minWithIpv6 } = kMtuRange;
  if (!/^\d+$/.test(mtu) || Number(mtu) < min || Number(mtu) > max) {
    return `The MTU is a number from ${min} to ${max}.`;
  }
  if (/v6$/.test(String(ipType)) && Number(mtu) < minWithIpv6) {
    return `The MTU is at least ${minWithIpv6} with IPv6.`;
  }
  return null;
}

// The first problem of a list of checks, or null.
export function firstProblem(...problems) {
  return problems.find((problem) => problem) ?? null;
}

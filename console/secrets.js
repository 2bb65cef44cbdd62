// Secrets never reach the log: the request as logged carries a mask in their place.

export const kMask = '••••';

const kSecretParams = ['pin_current', 'pin_new', 'pin_confirm', 'puk'];
const kSecretProfileSettings = ['password'];

function maskMembers(object, names) {
  const masked = { ...object };
  for (const name of names) {
    if (Object.prototype.hasOwnProperty.call(masked, name)) {
      masked[name] = kMask;
    }
  }
  return masked;
}

// The "profile" parameter is a JSON object text; a text that does not parse is masked whole.
function maskProfileText(text) {
  try {
    const profile = JSON.parse(text);
    if (profile !== null && typeof profile === 'object' && !Array.isArray(profile)) {
      return JSON.stringify(maskMembers(profile, kSecretProfileSettings));
    }
    return text;
  } catch {
    return kMask;
  }
}

// A copy of a JSON-RPC request fit for the log.
export function maskRequest(request) {
  const params = request.params;
  if (params === null || typeof params !== 'object' || Array.isArray(params)) {
    return request;
  }
  const masked = maskMembers(params, kSecretParams);
  if (typeof masked.profile === 'string') {
    masked.profile = maskProfileText(masked.profile);
  }
  return { ...request, params: masked };
}

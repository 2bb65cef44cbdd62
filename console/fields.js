// Labelled inputs. Secrets are password fields that no browser fills in or offers to keep.

import { element } from './dom.js';

export function field(labelText, control, hint) {
  return element(
    'label',
    { class: 'field' },
    element('span', { class: 'field-label' }, labelText),
    control,
    hint ? element('span', { class: 'hint' }, hint) : null,
  );
}

export function secretInput(name, { digits = true } = {}) {
  return element('input', {
    type: 'password',
    name,
    autocomplete: 'off',
    autocapitalize: 'off',
    spellcheck: 'false',
    inputmode: digits ? 'numeric' : null,
  });
}

export function textInput(name, attributes = {}) {
  return element('input', {
    type: 'text',
    name,
    autocomplete: 'off',
    autocapitalize: 'off',
    spellcheck: 'false',
    ...attributes,
  });
}

// choices: [[value, text], ...]
export function select(name, choices) {
  return element(
    'select',
    { name },
    choices.map(([value, text]) => element('option', { value }, text)),
  );
}

// Reads the form's secrets and empties their fields at once, so they live no longer than the
// request that carries them.
export function takeSecrets(form) {
  const secrets = {};
  for (const input of form.querySelectorAll('input[type="password"]')) {
    secrets[input.name] = input.value;
    input.value = '';
  }
  return secrets;
}

// The SIM's forms: unlock with the PIN, unblock with the PUK, PIN protection on or off.

import { element } from './dom.js';
import { field, secretInput, takeSecrets } from './fields.js';

function simForm(title, submitText, controls, onSubmit) {
  const form = element(
    'form',
    { autocomplete: 'off', novalidate: true },
    controls,
    element('button', { type: 'submit' }, submitText),
  );
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    onSubmit(form);
  });
  const details = element('details', { class: 'action' }, element('summary', {}, title), form);
  return { details, form };
}

// run(title, method, params, doneText) sends one request and shows its outcome.
export function unlockForm(modemId, run) {
  return simForm(
    'Unlock with PIN',
    'Unlock',
    [field('PIN', secretInput('pin_current'))],
    (form) => {
      const { pin_current } = takeSecrets(form);
      run('Unlock', 'unlocksim', { id: modemId, pin_current }, 'The SIM is unlocked.');
    },
  );
}

export function unblockForm(modemId, run) {
  return simForm(
    'Unblock with PUK',
    'Unblock',
    [
      field('PUK', secretInput('puk')),
      field('New PIN', secretInput('pin_new')),
      field('Confirm new PIN', secretInput('pin_confirm')),
    ],
    (form) => {
      const { puk, pin_new, pin_confirm } = takeSecrets(form);
      run(
        'Unblock',
        'unlockpuk',
        { id: modemId, puk, pin_new, pin_confirm },
        'The SIM is unblocked with its new PIN.',
      );
    },
  );
}

export function pinProtectionForm(modemId, run) {
  const on = element('input', { type: 'radio', name: 'pin_protected', value: 'on', checked: true });
  const off = element('input', { type: 'radio', name: 'pin_protected', value: 'off' });
  const newPin = element(
    'fieldset',
    { class: 'new-pin' },
    element('legend', {}, 'New PIN (optional)'),
    field('New PIN', secretInput('pin_new')),
    field('Confirm new PIN', secretInput('pin_confirm')),
  );
  const protection = element(
    'fieldset',
    { class: 'choice' },
    element('legend', {}, 'PIN protection'),
    element('label', {}, on, ' on'),
    element('label', {}, off, ' off'),
  );
  const syncNewPin = () => {
    newPin.disabled = !on.checked;
  };
  on.addEventListener('change', syncNewPin);
  off.addEventListener('change', syncNewPin);
  return simForm(
    'PIN protection',
    'Apply',
    [protection, field('Current PIN', secretInput('pin_current')), newPin],
    (form) => {
      const protect = on.checked;
      const { pin_current, pin_new, pin_confirm } = takeSecrets(form);
      const params = { id: modemId, pin_current, pin_protected: protect };
      // A new PIN counts only when switching on; empty fields are not sent.
      if (protect && pin_new) {
        params.pin_new = pin_new;
      }
      if (protect && pin_confirm) {
        params.pin_confirm = pin_confirm;
      }
      run(
        'PIN protection',
        'modifypin',
        params,
        protect ? 'PIN protection is on.' : 'PIN protection is off.',
      );
    },
  );
}

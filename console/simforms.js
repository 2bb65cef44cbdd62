// The SIM's forms: unlock with the PIN, unblock with the PUK, PIN protection on or off. Each
// checks what the page can know before it sends, and warns before an attempt that locks the SIM
// further.

import { confirmationProblem, firstProblem, pinProblem, pukProblem } from './checks.js';
import { element } from './dom.js';
import { field, secretInput, takeSecrets } from './fields.js';

// context: {modemId, label (the modem as people name it), run, report}.
// submit(form) answers a problem to show, or sends and answers null.
function simForm(context, title, submitText, controls, submit) {
  const warning = element('p', { class: 'warning', hidden: true });
  const form = element(
    'form',
    { autocomplete: 'off', novalidate: true, 'aria-label': `${title}, ${context.label()}` },
    warning,
    controls,
    element('button', { type: 'submit' }, submitText),
  );
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const problem = submit(form);
    if (problem) {
      context.report(problem, false);
    }
  });
  const details = element('details', { class: 'action' }, element('summary', {}, title), form);
  return {
    details,
    form,
    warn(text) {
      warning.textContent = text ?? '';
      warning.hidden = !text;
    },
  };
}

function valuesOf(form, names) {
  return names.map((name) => form.elements[name].value);
}

export function unlockForm(context) {
  return simForm(
    context,
    'Unlock with PIN',
    'Unlock',
    [field('PIN', secretInput('pin_current'))],
    (form) => {
      const [pin] = valuesOf(form, ['pin_current']);
      const problem = pinProblem(pin, 'The PIN');
      if (problem) return problem;
      const { pin_current } = takeSecrets(form);
      context.run(
        'Unlock',
        'unlocksim',
        { id: context.modemId, pin_current },
        'The SIM is unlocked.',
        { attempts: 'PIN' },
      );
      return null;
    },
  );
}

export function unblockForm(context) {
  return simForm(
    context,
    'Unblock with PUK',
    'Unblock',
    [
      field('PUK', secretInput('puk')),
      field('New PIN', secretInput('pin_new')),
      field('Confirm new PIN', secretInput('pin_confirm')),
    ],
    (form) => {
      const [puk, pinNew, pinConfirm] = valuesOf(form, ['puk', 'pin_new', 'pin_confirm']);
      const problem = firstProblem(
        pukProblem(puk),
        pinProblem(pinNew, 'The new PIN'),
        confirmationProblem(pinNew, pinConfirm),
      );
      if (problem) return problem;
      const secrets = takeSecrets(form);
      context.run(
        'Unblock',
        'unlockpuk',
        { id: context.modemId, ...secrets },
        'The SIM is unblocked with its new PIN.',
        { attempts: 'PUK' },
      );
      return null;
    },
  );
}

// What a PIN protection change changed, told from the SIM's protection before it.
function pinChangeText(context, protect, changesPin) {
  const wasOn = context.pinProtected();
  if (changesPin) {
    return wasOn ? 'The PIN is changed.' : 'The PIN is changed and PIN protection is on.';
  }
  if (protect === wasOn) {
    return `Nothing changed: PIN protection was ${protect ? 'on' : 'off'} already.`;
  }
  return protect ? 'PIN protection is on.' : 'PIN protection is off.';
}

export function pinProtectionForm(context) {
  const on = element('input', { type: 'radio', name: 'pin_protected', value: 'on', checked: true });
  const off = element('input', { type: 'radio', name: 'pin_protected', value: 'off' });
  const newPin = element(
    'fieldset',
    { class: 'new-pin' },
    element('legend', {}, 'New PIN (optional; it turns protection on)'),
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
  // Named for the change people look for as well as for the protection it goes with.
  return simForm(
    context,
    'Change PIN or PIN protection',
    'Apply',
    [protection, field('Current PIN', secretInput('pin_current')), newPin],
    (form) => {
      const protect = on.checked;
      const [current, pinNew, pinConfirm] = valuesOf(form, [
        'pin_current',
        'pin_new',
        'pin_confirm',
      ]);
      // A new PIN counts only when switching on; empty fields are not sent.
      const changesPin = protect && (pinNew || pinConfirm);
      const problem = firstProblem(
        pinProblem(current, 'The current PIN'),
        changesPin ? pinProblem(pinNew, 'The new PIN') : null,
        changesPin ? confirmationProblem(pinNew, pinConfirm) : null,
      );
      if (problem) return problem;
      const { pin_current, pin_new, pin_confirm } = takeSecrets(form);
      const params = { id: context.modemId, pin_current, pin_protected: protect };
      if (changesPin) {
        params.pin_new = pin_new;
        params.pin_confirm = pin_confirm;
      }
      const doneText = pinChangeText(context, protect, changesPin);
      context.run('PIN protection', 'modifypin', params, doneText, { attempts: 'PIN' });
      return null;
    },
  );
}

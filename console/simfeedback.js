// What a failed PIN or PUK did to the SIM, told from its attempts left before and after, and the
// warning that goes before the attempts that lock it further.

// From this many PUK attempts left on, each one is warned of: after the last the SIM is lost.
export const kPukWarningFrom = 3;

const kKinds = {
  PIN: { next: 'before the SIM asks for its PUK', none: 'the SIM now asks for its PUK' },
  PUK: { next: 'before the SIM is blocked for good', none: 'the SIM is blocked for good' },
};

function count(value) {
  return Number.isInteger(value) && value >= 0 ? value : null;
}

function attempts(left) {
  return left === 1 ? '1 attempt' : `${left} attempts`;
}

// kind: 'PIN' or 'PUK'. Null when the counts do not show that an attempt was spent.
export function attemptsMessage(kind, before, after) {
  const words = kKinds[kind];
  const was = count(before);
  const now = count(after);
  if (!words || was === null || now === null || now >= was) {
    return null;
  }
  return now === 0
    ? `Wrong ${kind}: no attempt is left, ${words.none}.`
    : `Wrong ${kind}: ${attempts(now)} left ${words.next}.`;
}

// Null while a wrong attempt still leaves room.
export function attemptsWarning(kind, left) {
  const now = count(left);
  if (now === null || now === 0) {
    return null;
  }
  if (now === 1) {
    return kind === 'PIN'
      ? 'Last PIN attempt: a wrong PIN now makes the SIM ask for its PUK.'
      : 'Last PUK attempt: a wrong PUK now blocks the SIM for good.';
  }
  if (kind === 'PUK' && now <= kPukWarningFrom) {
    return `Only ${attempts(now)} left: after them the SIM is blocked for good.`;
  }
  return null;
}

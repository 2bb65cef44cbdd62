// Card titles that tell modems of the same model apart: two identical dongles differ by their
// IMEI's last digits, else by their id (the port, for the simulator).

// The fewest of an IMEI's last digits that tell it apart.
const kFewestDigits = 4;

export function modelName(modem) {
  return [modem.manufacturer, modem.model].filter(Boolean).join(' ');
}

// The shortest ends, kFewestDigits long at least, that no two IMEIs share; null where an IMEI is
// missing or two are the same.
function distinctEnds(imeis) {
  if (imeis.some((imei) => !imei)) {
    return null;
  }
  const longest = Math.max(...imeis.map((imei) => imei.length));
  for (let digits = kFewestDigits; digits <= longest; digits += 1) {
    const ends = imeis.map((imei) => imei.slice(-digits));
    if (new Set(ends).size === ends.length) {
      return ends;
    }
  }
  return null;
}

// modems: [{id, manufacturer, model, imei}, ...] with distinct ids. Answers a Map of id to title:
// the model's name alone where no other card shows the same, the id where there is no name.
export function cardTitles(modems) {
  const byName = new Map();
  for (const modem of modems) {
    const name = modelName(modem);
    byName.set(name, [...(byName.get(name) ?? []), modem]);
  }
  const titles = new Map();
  for (const [name, twins] of byName) {
    const imeis = twins.map((modem) => String(modem.imei ?? ''));
    const ends = twins.length > 1 ? distinctEnds(imeis) : null;
    twins.forEach((modem, index) => {
      const id = String(modem.id ?? '');
      if (!name) {
        titles.set(id, id);
      } else if (twins.length === 1) {
        titles.set(id, name);
      } else {
        titles.set(id, ends ? `${name} (IMEI …${ends[index]})` : `${name} (${id})`);
      }
    });
  }
  return titles;
}

// The dictionary's entries as the view works on them: the merged list of personal and base terms, the search,
// and adding, editing and switching terms. Every function changes only the lists it is given. No DOM here.

export const DICT_VIEW_MAX_ROWS = 200;

const isText = (value) => typeof value === 'string';

/** Two written forms name the same term when they are equal ignoring letter case. */
export const sameForm = (a, b) => isText(a) && isText(b) && a.toLowerCase() === b.toLowerCase();

/** The heard forms of a stored entry, whatever the store holds. */
export const heardOf = (entry) => (Array.isArray(entry?.heard) ? entry.heard.filter(isText) : []);

export function newPersonalEntry(correct, heard, { source = 'manual', now }) {
  return { correct, heard, source, disabled: false, count: 0, lastUsed: now };
}

/**
 * The base forms the hint leaves out: the switched-off set, and the forms whose only card in the list, a personal
 * override, is switched off (the user sees that one card off, so the base term stays out as well).
 */
export function hintDisabledBase({ base, personal, disabledBase }) {
  const switchedOff = new Set(personal.filter((e) => e?.disabled && isText(e.correct))
    .map((e) => e.correct.toLowerCase()));
  const off = new Set(disabledBase);
  for (const entry of base) {
    if (isText(entry?.correct) && switchedOff.has(entry.correct.toLowerCase())) off.add(entry.correct);
  }
  return off;
}

/** Heard forms typed as one text: split at every comma, trimmed, empty parts dropped. */
export const splitHeard = (text) => String(text ?? '').split(',').map((part) => part.trim()).filter(Boolean);

export const findPersonal = (personal, correct) => personal.find((entry) => sameForm(entry?.correct, correct));

/** Adds to an entry's heard forms those it does not hold yet, each once, in the order given. */
export function mergeHeard(entry, forms) {
  const held = heardOf(entry);
  entry.heard = [...held, ...forms.filter((form, i) => !held.includes(form) && forms.indexOf(form) === i)];
}

/**
 * Personal entries first, in list order, then the base entries no personal entry overrides, in file order.
 * Each item: { correct, heard, badge, disabled, isBase, entry }.
 */
export function getMergedDictView({ base, personal, disabledBase }) {
  const items = [];
  for (const entry of personal) {
    if (!isText(entry?.correct) || entry.correct === '') continue;
    items.push({
      correct: entry.correct, heard: heardOf(entry), badge: entry.source === 'auto' ? 'auto' : 'manual',
      disabled: Boolean(entry.disabled), isBase: false, entry,
    });
  }
  for (const entry of base) {
    if (!isText(entry?.correct) || entry.correct === '' || findPersonal(personal, entry.correct)) continue;
    items.push({
      correct: entry.correct, heard: heardOf(entry), badge: 'base', disabled: disabledBase.has(entry.correct),
      isBase: true, entry,
    });
  }
  return items;
}

/** The items whose written form or any heard form contains the query, ignoring case; all of them without one. */
export function filterDictView(items, search) {
  const query = String(search ?? '').trim().toLowerCase();
  if (!query) return items;
  return items.filter((item) => item.correct.toLowerCase().includes(query)
    || item.heard.some((form) => form.toLowerCase().includes(query)));
}

/** Adds a term typed by hand, or new heard forms to the personal term of that form; an error text key or null. */
export function addPersonalTerm(personal, { correct, heard }, now) {
  const form = String(correct ?? '').trim();
  if (!form) return 'toast.enterCorrect';
  const forms = splitHeard(heard);
  const existing = findPersonal(personal, form);
  if (existing) {
    mergeHeard(existing, forms);
    existing.disabled = false;
  } else {
    personal.unshift(newPersonalEntry(form, forms, { now }));
  }
  return null;
}

/**
 * Saves the edit of a merged-view item. A base term becomes (or updates) its personal override and is switched
 * on again. A personal term renamed to the form of another personal term is merged into that one, so that no two
 * entries name the same term. Returns { error } or { disabledBaseChanged }.
 */
export function saveEditedTerm({ personal, disabledBase }, item, { correct, heard }, now) {
  const forms = splitHeard(heard);
  if (item.isBase) {
    const existing = findPersonal(personal, item.correct);
    if (existing) {
      existing.heard = forms;
      existing.disabled = false;
    } else {
      personal.unshift(newPersonalEntry(item.correct, forms, { now }));
    }
    return { disabledBaseChanged: disabledBase.delete(item.correct) };
  }
  const form = String(correct ?? '').trim();
  if (!form) return { error: 'toast.enterCorrect' };
  const other = personal.find((entry) => entry !== item.entry && sameForm(entry?.correct, form));
  if (other) {
    mergeHeard(other, forms);
    other.disabled = false;
    personal.splice(personal.indexOf(item.entry), 1);
    return { disabledBaseChanged: false };
  }
  item.entry.correct = form;
  item.entry.heard = forms;
  return { disabledBaseChanged: false };
}

/** Switches an item off or on: a base item through the disabled set, a personal one through its own flag. */
export function toggleDictItem({ disabledBase }, item) {
  if (item.isBase) {
    if (!disabledBase.delete(item.correct)) disabledBase.add(item.correct);
  } else {
    item.entry.disabled = !item.entry.disabled;
  }
}

/** Removes a personal item's entry; base items stay. Whether anything was removed. */
export function deleteDictItem(personal, item) {
  const index = item.isBase ? -1 : personal.indexOf(item.entry);
  if (index < 0) return false;
  personal.splice(index, 1);
  return true;
}

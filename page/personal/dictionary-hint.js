// The dictionary hint: one paragraph naming the terms the rewriting should spell as listed, chosen by the
// application context. File order matters, because the list is cut at a fixed number of terms. No DOM here.

export const DICT_MAX_TERMS = 250;
const HEARD_IN_HINT = 3;
const ALL_CATEGORIES = null;

/** Categories per application context; null means every category. Only "code" lets risky terms in. */
export const DICT_CONTEXT_CATEGORIES = Object.freeze({
  code: ALL_CATEGORIES,
  email: Object.freeze(['brand', 'general', 'business']),
  docs: Object.freeze(['brand', 'general', 'business']),
  messenger: Object.freeze(['brand', 'general', 'business']),
  other: Object.freeze(['brand', 'general', 'business']),
});

const TEMPLATES = Object.freeze({
  global: {
    heard: 'heard',
    intro: "If the text contains words that sound phonetically similar to technical terms or product names, replace them with the correct spelling from this list (keep the exact casing and Latin script as listed). For some terms, a parenthetical after \"heard:\" shows how they may have sounded or been transcribed — if you see such a variant in the text, replace it with the form before the parenthesis. Do not change words that are not in the list. List: ",
  },
  ru: {
    heard: 'услышано',
    intro: "Если в тексте встречаются слова, фонетически похожие на технические термины или названия продуктов, замени их на правильное написание из этого списка (сохраняй точный регистр и латиницу, как в списке). У некоторых терминов в скобках после «услышано:» указано, как они могли прозвучать или распознаться — если видишь такой вариант в тексте, заменяй его на форму перед скобкой. Не меняй слова, которых нет в списке. Список: ",
  },
});

const lower = (text) => String(text).toLowerCase();

function renderTerm(entry, heardLabel) {
  const heard = Array.isArray(entry.heard) ? entry.heard : [];
  if (!entry.hard || heard.length === 0) return entry.correct;
  return `${entry.correct} (${heardLabel}: ${heard.slice(0, HEARD_IN_HINT).join(', ')})`;
}

/**
 * The hint for a context: personal terms first, then the base terms marked hard, then the other base terms, up to
 * DICT_MAX_TERMS; "" when no term qualifies.
 */
export function composeDictionaryHint({ base = [], personal = [], disabledBase = new Set(), appContext = 'other',
  region = 'global' }) {
  const isCode = appContext === 'code';
  const categories = Object.hasOwn(DICT_CONTEXT_CATEGORIES, appContext)
    ? DICT_CONTEXT_CATEGORIES[appContext] : DICT_CONTEXT_CATEGORIES.other;
  const risky = new Set(base.filter((e) => e?.correct && e.risky).map((e) => lower(e.correct)));
  const template = region === 'ru' ? TEMPLATES.ru : TEMPLATES.global;
  const taken = new Set();
  const terms = [];
  const full = () => terms.length >= DICT_MAX_TERMS;
  const take = (entry) => {
    taken.add(lower(entry.correct));
    terms.push(renderTerm(entry, template.heard));
  };

  for (const entry of personal) {
    if (full()) break;
    if (!entry?.correct || entry.disabled) continue;
    const form = lower(entry.correct);
    if (taken.has(form) || (!isCode && risky.has(form))) continue;
    // A personal entry is always its written form alone, whatever flags it carries.
    taken.add(form);
    terms.push(entry.correct);
  }
  const baseQualifies = (entry) => entry?.correct && !disabledBase.has(entry.correct)
    && (categories === ALL_CATEGORIES || categories.includes(entry.category))
    && (isCode || !entry.risky) && !taken.has(lower(entry.correct));
  for (const hardOnly of [true, false]) {
    for (const entry of base) {
      if (full()) break;
      if ((!hardOnly || entry?.hard) && baseQualifies(entry)) take(entry);
    }
  }
  if (terms.length === 0) return '';
  return `${template.intro}${terms.join(', ')}.`;
}

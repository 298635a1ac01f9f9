// A list kept in the settings store as JSON text, guarded so that what could not be read is never replaced by what
// the page holds instead. A list whose read failed is not written until a read succeeds; a stored value that is
// not a JSON list is first kept aside under "<key>.damaged", and only then may the key take something new.
import { getSetting, saveSetting } from '../shared/host.js';
import { t } from '../shared/i18n/index.js';
import { showToast } from '../shared/toast.js';

/** The key under which a damaged stored value is kept for the user (or a developer) to recover. */
export const damagedKey = (key) => `${key}.damaged`;

// The user hears once per page life that changes are not being saved; the log says it every time.
let userWarned = false;

function warnUser() {
  if (userWarned) return;
  userWarned = true;
  showToast(t('toast.storedUnreadable'), 'error');
}

/**
 * A guarded list under `key`. read() resolves to the stored list ([] when absent or set aside as damaged) or
 * null when it could not be read; write(list) stores it only while the last read succeeded, resolving to whether
 * it did.
 */
export function storedList(key, tag) {
  let writable = false;

  async function setAside(text, why) {
    try {
      await saveSetting(damagedKey(key), text);
      console.warn(`${tag} ${key}: сохранённое значение повреждено (${why}), отложено в ${damagedKey(key)}`);
      return true;
    } catch (err) {
      console.warn(`${tag} ${key}: повреждённое значение не удалось отложить:`, err);
      return false;
    }
  }

  async function read() {
    let text;
    try {
      text = await getSetting(key);
    } catch (err) {
      console.warn(`${tag} ${key}: не прочитан, запись отключена до удачного чтения:`, err);
      writable = false;
      return null;
    }
    if (text === null || text === undefined || text === '') {
      writable = true;
      return [];
    }
    let parsed;
    try {
      parsed = JSON.parse(text);
    } catch {
      parsed = undefined;
    }
    if (Array.isArray(parsed)) {
      writable = true;
      return parsed;
    }
    writable = await setAside(text, parsed === undefined ? 'не JSON' : 'не список');
    return writable ? [] : null;
  }

  async function write(list) {
    if (!writable) {
      console.warn(`${tag} ${key}: не записан — сохранённый список не прочитан`);
      warnUser();
      return false;
    }
    await saveSetting(key, JSON.stringify(list));
    return true;
  }

  return { read, write };
}

/**
 * The one load of lists that every change waits for: `read` runs once and each caller gets its promise, until a
 * read finds the store unreadable (resolves false) or fails; the next caller then reads again.
 */
export function loadUntilRead(read, what) {
  let load = null;
  return () => {
    load ??= read().then((complete) => {
      if (!complete) load = null;
    }, (err) => {
      console.warn(`${what} не загружен:`, err);
      load = null;
    });
    return load;
  };
}

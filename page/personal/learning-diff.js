// Comparing a pasted text with the user's corrected copy, word by word, to find one-for-one replacements that look
// like terms. No DOM here.

export const LEARNABLE_MAX_LENGTH = 40;

// Letters and numbers of any script, and the two symbols that end names such as C++ and F#.
const KEPT = '\\p{L}\\p{N}+#';
const LEADING = new RegExp(`^[^${KEPT}]+`, 'u');
// A final full stop goes too: a term closing a sentence is the same word as inside one. Inner dots stay (Node.js).
const TRAILING = new RegExp(`[^${KEPT}]+$`, 'u');
const LATIN_OR_DIGIT = /[A-Za-z0-9]/;

/** The words of a text without the punctuation around them, letter case kept. */
export function tokenizeForDiff(text) {
  return String(text ?? '')
    .split(/\s+/u)
    .map((word) => word.replace(LEADING, '').replace(TRAILING, ''))
    .filter((token) => token !== '');
}

/**
 * The matched positions [i, j] of a longest common subsequence of two token lists, compared in lower case, in
 * increasing order. On a tie the walk skips a token of the first (pasted) list first.
 */
export function lcsMatches(a, b) {
  const x = a.map((token) => token.toLowerCase());
  const y = b.map((token) => token.toLowerCase());
  const n = x.length;
  const m = y.length;
  const width = m + 1;
  const table = new Int32Array((n + 1) * width);
  for (let i = n - 1; i >= 0; i -= 1) {
    for (let j = m - 1; j >= 0; j -= 1) {
      table[i * width + j] = x[i] === y[j]
        ? table[(i + 1) * width + j + 1] + 1
        : Math.max(table[(i + 1) * width + j], table[i * width + j + 1]);
    }
  }
  const matches = [];
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (x[i] === y[j]) {
      matches.push([i, j]);
      i += 1;
      j += 1;
    } else if (table[(i + 1) * width + j] >= table[i * width + j + 1]) {
      i += 1;
    } else {
      j += 1;
    }
  }
  return matches;
}

/** Word pairs { heard, correct }: wherever exactly one pasted token stands against exactly one corrected token. */
export function diffPairs(pasted, corrected) {
  const a = tokenizeForDiff(pasted);
  const b = tokenizeForDiff(corrected);
  const bounds = [...lcsMatches(a, b), [a.length, b.length]];
  const pairs = [];
  let startA = 0;
  let startB = 0;
  for (const [i, j] of bounds) {
    if (i - startA === 1 && j - startB === 1) pairs.push({ heard: a[startA], correct: b[startB] });
    startA = i + 1;
    startB = j + 1;
  }
  return pairs;
}

const length = (text) => [...text].length;

/** Whether a pair names a term worth learning: a real change, a Latin letter or digit in the fix, short forms. */
export function isLearnablePair(pair) {
  const heard = typeof pair?.heard === 'string' ? pair.heard : '';
  const correct = typeof pair?.correct === 'string' ? pair.correct : '';
  return heard !== '' && correct !== ''
    && heard.toLowerCase() !== correct.toLowerCase()
    && LATIN_OR_DIGIT.test(correct)
    && length(heard) <= LEARNABLE_MAX_LENGTH && length(correct) <= LEARNABLE_MAX_LENGTH;
}

/** The learnable word pairs between a pasted and a corrected text, in text order. */
export const learnablePairs = (pasted, corrected) => diffPairs(pasted, corrected).filter(isLearnablePair);

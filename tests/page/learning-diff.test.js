// Comparing a pasted text with its corrected copy: tokens, the longest common subsequence with its tie rule, the
// one-for-one word pairs and which of them are worth learning.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  diffPairs, isLearnablePair, lcsMatches, learnablePairs, tokenizeForDiff,
} from '../../page/personal/learning-diff.js';

describe('tokenizeForDiff', () => {
  const cases = [
    ['splits at runs of white space of any kind', 'a  b\tc\nd', ['a', 'b', 'c', 'd']],
    ['cuts leading quotation marks and brackets', '«докер (Docker "Git', ['докер', 'Docker', 'Git']],
    ['cuts trailing punctuation, the final full stop too', 'Docker. Git, Vite!) «CUDA»…', ['Docker', 'Git', 'Vite', 'CUDA']],
    ['keeps a trailing plus or hash and inner dots', 'C++ C# F#. Node.js, v1.2.3', ['C++', 'C#', 'F#', 'Node.js', 'v1.2.3']],
    ['never cuts a leading plus or hash', '+7 #tag', ['+7', '#tag']],
    ['keeps letters and numbers of any script', 'ёжик 東京 ٣٤', ['ёжик', '東京', '٣٤']],
    ['drops words of punctuation only', '— ... «» ok', ['ok']],
    ['keeps letter case and inner characters', 'Pull-Request e-mail', ['Pull-Request', 'e-mail']],
    ['gives nothing for an empty text', '   ', []],
  ];
  for (const [name, text, tokens] of cases) it(name, () => assert.deepEqual(tokenizeForDiff(text), tokens));

  it('makes «докер and докер the same token', () => {
    assert.deepEqual(tokenizeForDiff('«докер'), tokenizeForDiff('докер'));
  });
});

describe('lcsMatches', () => {
  const cases = [
    ['matches equal tokens ignoring case', ['A', 'b', 'c'], ['a', 'X', 'C'], [[0, 0], [2, 2]]],
    ['a tie skips a pasted token first', ['x', 'y'], ['y', 'x'], [[1, 0]]],
    ['a longer run wins over an early match', ['a', 'b', 'c', 'd'], ['b', 'c', 'd', 'a'], [[1, 0], [2, 1], [3, 2]]],
    ['no common token', ['a'], ['b'], []],
    ['an empty list', [], ['a'], []],
  ];
  for (const [name, a, b, matches] of cases) it(name, () => assert.deepEqual(lcsMatches(a, b), matches));
});

describe('diffPairs and isLearnablePair', () => {
  const long = (n) => 'a'.repeat(n);
  const cases = [
    ['a Russian-heard term corrected to Latin', 'запусти докер контейнер', 'запусти Docker контейнер',
      [{ heard: 'докер', correct: 'Docker' }], 1],
    ['two separate replacements, in text order', 'поставь реакт и некст', 'поставь React и Next.js',
      [{ heard: 'реакт', correct: 'React' }, { heard: 'некст', correct: 'Next.js' }], 2],
    ['a replacement at either end', 'докер запусти кубер', 'Docker запусти Kubernetes',
      [{ heard: 'докер', correct: 'Docker' }, { heard: 'кубер', correct: 'Kubernetes' }], 2],
    ['a case-only change matches and gives nothing', 'docker run', 'Docker run', [], 0],
    ['two words replaced by one give nothing', 'открой гит хаб', 'открой GitHub', [], 0],
    ['one word replaced by two gives nothing', 'открой гитхаб', 'открой Git Hub', [], 0],
    ['a word added or removed gives nothing', 'запусти контейнер', 'запусти Docker контейнер', [], 0],
    ['a Cyrillic-only correction is not learnable', 'запусти докер', 'запусти докерр',
      [{ heard: 'докер', correct: 'докерр' }], 0],
    ['a digit alone makes the form learnable', 'версия три', 'версия 3', [{ heard: 'три', correct: '3' }], 1],
    ['punctuation and a final full stop are no change', 'запусти «докер».', 'запусти докер', [], 0],
    ['exactly 40 characters is accepted', `x ${long(40)}`, `x B${long(39)}`,
      [{ heard: long(40), correct: `B${long(39)}` }], 1],
    ['41 characters in either form is not', `x ${long(41)}`, 'x B', [{ heard: long(41), correct: 'B' }], 0],
  ];
  for (const [name, pasted, corrected, pairs, learnable] of cases) {
    it(name, () => {
      assert.deepEqual(diffPairs(pasted, corrected), pairs);
      assert.equal(learnablePairs(pasted, corrected).length, learnable);
    });
  }

  it('rejects empty or missing forms and case-only changes', () => {
    const pairs = [{ heard: '', correct: 'A' }, { heard: 'a', correct: '' }, {}, null, { heard: 'dOcker', correct: 'Docker' }];
    for (const pair of pairs) {
      assert.equal(isLearnablePair(pair), false, JSON.stringify(pair));
    }
  });
});

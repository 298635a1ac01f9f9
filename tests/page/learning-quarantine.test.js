// Learnt pairs and the dictionary: a known term gains a heard form, a new pair waits in the quarantine until its
// second sighting promotes it, and entries age out after 90 days at start-up.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { QUARANTINE_TTL_MS, ageQuarantine, applyLearntPairs } from '../../page/personal/learning-quarantine.js';

const DAY = 24 * 60 * 60 * 1000;
const NOW = 1_800_000_000_000;
const docker = { heard: 'докер', correct: 'Docker' };

describe('applyLearntPairs', () => {
  it('quarantines a first sighting and promotes the second to an auto term at the front', () => {
    const personal = [{ correct: 'Vite', heard: [], source: 'manual', disabled: false, count: 0, lastUsed: 1 }];
    const quarantine = [];
    assert.deepEqual(applyLearntPairs({ personal, quarantine, pairs: [docker], now: NOW }), { promoted: 0, queued: 1 });
    assert.deepEqual(quarantine, [{ heard: 'докер', correct: 'Docker', count: 1, lastSeen: NOW }]);

    const later = NOW + 1000;
    const again = { heard: 'ДОКЕР', correct: 'docker' };
    assert.deepEqual(applyLearntPairs({ personal, quarantine, pairs: [again], now: later }), { promoted: 1, queued: 0 });
    assert.deepEqual(quarantine, []);
    // The forms first seen are the ones kept.
    assert.deepEqual(personal[0], {
      correct: 'Docker', heard: ['докер'], source: 'auto', disabled: false, count: 0, lastUsed: later,
    });
    assert.equal(personal[1].correct, 'Vite');
  });

  it('promotes at once a replacement seen twice in one text', () => {
    const personal = [];
    const quarantine = [];
    const result = applyLearntPairs({ personal, quarantine, pairs: [docker, { ...docker }], now: NOW });
    assert.deepEqual(result, { promoted: 1, queued: 1 });
    assert.equal(personal.length, 1);
    assert.deepEqual(quarantine, []);
  });

  it('adds a heard form to a personal term of that written form and leaves the quarantine alone', () => {
    const term = { correct: 'docker', heard: ['доккер'], source: 'manual', disabled: true, count: 3, lastUsed: 5 };
    const personal = [term];
    const waiting = { heard: 'кубер', correct: 'Kubernetes', count: 1, lastSeen: 7 };
    const quarantine = [waiting];
    const result = applyLearntPairs({ personal, quarantine, pairs: [docker, { heard: 'доккер', correct: 'Docker' }], now: NOW });
    assert.deepEqual(result, { promoted: 0, queued: 0 });
    assert.deepEqual(term, { correct: 'docker', heard: ['доккер', 'докер'], source: 'manual', disabled: true, count: 3, lastUsed: NOW });
    assert.deepEqual(quarantine, [waiting]);
  });

  it('keeps two pairs apart when only their heard forms differ', () => {
    const quarantine = [];
    applyLearntPairs({ personal: [], quarantine, pairs: [docker, { heard: 'доккер', correct: 'Docker' }], now: NOW });
    assert.deepEqual(quarantine.map((e) => [e.heard, e.count]), [['докер', 1], ['доккер', 1]]);
  });
});

describe('ageQuarantine', () => {
  it('drops entries seen 90 days ago or more, and those without a time; keeps the order of the rest', () => {
    const entry = (heard, lastSeen) => ({ heard, correct: 'X1', count: 1, lastSeen });
    const list = [
      entry('a', NOW - 89 * DAY), entry('b', NOW - 91 * DAY), entry('c', NOW - QUARANTINE_TTL_MS),
      entry('d', NOW - QUARANTINE_TTL_MS + 1), { heard: 'e', correct: 'E1', count: 1 }, null, 'text',
    ];
    const { kept, dropped } = ageQuarantine(list, NOW);
    assert.deepEqual(kept.map((e) => e.heard), ['a', 'd']);
    assert.equal(dropped, 5);
  });

  it('reports nothing dropped for a fresh list', () => {
    assert.deepEqual(ageQuarantine([{ heard: 'a', correct: 'A', count: 1, lastSeen: NOW }], NOW).dropped, 0);
  });
});

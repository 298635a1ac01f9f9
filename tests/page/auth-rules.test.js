import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import {
  accountUrl, cellAfterFill, fillDigits, isCodeComplete, isRateLimited, isValidEmail, lastDigit, normalizeEmail,
  serviceMessage,
} from '../../page/personal/auth-rules.js';

describe('the e-mail rule', () => {
  const cases = [
    ['a plain address', 'anna@example.com', true],
    ['sub-domains and plus', 'a.b+tag@mail.example.co.uk', true],
    ['no dot after the at sign', 'anna@localhost', false],
    ['no at sign', 'anna.example.com', false],
    ['two at signs', 'an@na@example.com', false],
    ['nothing before the at sign', '@example.com', false],
    ['nothing after the last dot', 'anna@example.', false],
    ['a space inside', 'an na@example.com', false],
    ['an empty text', '', false],
  ];
  for (const [name, text, valid] of cases) {
    it(`${valid ? 'accepts' : 'refuses'} ${name}`, () => assert.equal(isValidEmail(text), valid));
  }

  it('sends an address typed with spaces and capitals trimmed and in lower case', () => {
    const typed = '  Anna.Berg@Example.COM \t';
    assert.equal(isValidEmail(typed), false);
    assert.equal(normalizeEmail(typed), 'anna.berg@example.com');
    assert.equal(isValidEmail(normalizeEmail(typed)), true);
  });
});

describe('the code cells', () => {
  const empty = ['', '', '', '', '', ''];
  const full = ['9', '9', '9', '9', '9', '9'];
  const fills = [
    ['digits separated by a space and a dash', empty, '12 3-456', ['1', '2', '3', '4', '5', '6']],
    ['two digits over six filled cells', full, '12', ['1', '2', '9', '9', '9', '9']],
    ['more digits than cells', empty, '12345678', ['1', '2', '3', '4', '5', '6']],
    ['a text without digits', full, 'abc', full],
    ['three digits into empty cells', empty, 'code: 4 0 7', ['4', '0', '7', '', '', '']],
  ];
  for (const [name, before, text, after] of fills) {
    it(`fills from the first cell: ${name}`, () => {
      const kept = [...before];
      assert.deepEqual(fillDigits(before, text, 0), after);
      assert.deepEqual(before, kept, 'the cells given stay untouched');
    });
  }

  it('fills from a later cell and stops at the last one', () => {
    assert.deepEqual(fillDigits(empty, '789', 4), ['', '', '', '', '7', '8']);
  });

  it('moves the focus to the first empty cell, or the last when all are filled', () => {
    assert.equal(cellAfterFill(['4', '0', '7', '', '', '']), 3);
    assert.equal(cellAfterFill(full), 5);
  });

  it('keeps only the last digit typed into a cell', () => {
    assert.deepEqual(['7', '37', 'x', '', '5a', '٣'].map(lastDigit), ['7', '7', '', '', '5', '']);
  });

  it('counts the code complete only with a digit in each of the six cells', () => {
    assert.equal(isCodeComplete(['1', '2', '3', '4', '5', '6']), true);
    assert.equal(isCodeComplete(['1', '2', '3', '4', '5', '']), false);
    assert.equal(isCodeComplete(['1', '2', '3', '4', '5']), false);
  });
});

describe('the service errors', () => {
  const messages = [
    ['error_description first', { error: 'e', msg: 'm', error_description: 'd' }, 'd'],
    ['then msg', { error: 'e', msg: 'm', error_description: '' }, 'm'],
    ['then error', { error: 'e' }, 'e'],
    ['the fallback without them', { code: 400 }, 'otp_failed'],
    ['the fallback for no JSON', null, 'otp_failed'],
    ['the fallback for a non-text field', { error_description: 7 }, 'otp_failed'],
  ];
  for (const [name, body, expected] of messages) {
    it(`takes ${name}`, () => assert.equal(serviceMessage(body, 'otp_failed'), expected));
  }

  it('tells the rate limit by status 429 or by "rate" in the message', () => {
    assert.equal(isRateLimited({ status: 429, message: 'x' }), true);
    assert.equal(isRateLimited({ status: 400, message: 'Email RATE limit exceeded' }), true);
    assert.equal(isRateLimited({ status: 400, message: 'Token has expired or is invalid' }), false);
    assert.equal(isRateLimited(new TypeError('Failed to fetch')), false);
  });
});

describe('the account page', () => {
  it('puts exactly one slash in front of /account', () => {
    assert.equal(accountUrl('https://murmelo.app'), 'https://murmelo.app/account');
    assert.equal(accountUrl('https://murmelo.app/'), 'https://murmelo.app/account');
  });
});

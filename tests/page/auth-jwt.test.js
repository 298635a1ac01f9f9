import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { emailOfToken, sbDecodeJwt } from '../../page/personal/auth-jwt.js';

/** A token whose middle part is the claims in base64url without padding, as services send it. */
const tokenOf = (claims) => `eyJhbGciOiJIUzI1NiJ9.${Buffer.from(JSON.stringify(claims)).toString('base64url')}.sig`;

describe('sbDecodeJwt', () => {
  it('reads claims whose base64url holds "-" and "_" and lacks its padding', () => {
    // "?>" and "~~" in the address make the encoding use the two url-safe characters.
    const claims = { email: 'a?>b~~@example.com', exp: 1700000000, sub: 'u1' };
    const token = tokenOf(claims);
    const middle = token.split('.')[1];
    assert.match(middle, /[-_]/);
    assert.notEqual(middle.length % 4, 0);
    assert.deepEqual(sbDecodeJwt(token), claims);
  });

  it('reads an address outside ASCII as UTF-8', () => {
    assert.equal(emailOfToken(tokenOf({ email: 'анна@пример.рф' })), 'анна@пример.рф');
  });

  const broken = [
    ['nothing at all', undefined],
    ['no dots', 'abcdef'],
    ['an empty middle part', 'a..c'],
    ['a middle part that is not base64', 'a.!!!!.c'],
    ['base64 that is not JSON', `a.${Buffer.from('not json').toString('base64url')}.c`],
    ['JSON that is not an object', `a.${Buffer.from('[1,2]').toString('base64url')}.c`],
    ['bytes that are not UTF-8', `a.${Buffer.from([0x22, 0xff, 0xfe, 0x22]).toString('base64url')}.c`],
  ];
  for (const [name, token] of broken) {
    it(`gives nothing for ${name}`, () => {
      assert.equal(sbDecodeJwt(token), null);
      assert.equal(emailOfToken(token), '');
    });
  }

  it('gives an empty address when the claim is missing or not a text', () => {
    assert.equal(emailOfToken(tokenOf({ sub: 'u1' })), '');
    assert.equal(emailOfToken(tokenOf({ email: 42 })), '');
  });
});

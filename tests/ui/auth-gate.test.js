// The sign-in gate against the real sign-in service: the e-mail step, the code step, errors, resend, and the
// account block's sign-in and sign-out.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { forgiveRefusals } from './helpers/auth-server.js';
import { hostCalls } from './helpers/browser.js';
import { callPage, pageState } from './helpers/page-hooks.js';
import { useServiceStack } from './helpers/service-stack.js';

let auth;
let harness;
useServiceStack({}, (started) => {
  ({ auth, harness } = started);
});

const stored = (page) => page.evaluate(() => ({ ...window.__fakeHost.store }));
const visibleText = (page, id) => page.locator(`#${id}:not([hidden])`).textContent();
const cellValues = (page) => page.$$eval('#authOtp .otp-cell', (cells) => cells.map((c) => c.value));
const focusedCell = (page) => page.evaluate(() => [...document.querySelectorAll('#authOtp .otp-cell')]
  .indexOf(document.activeElement));

/** Opens the page as a guest with its console kept, then the gate through the account block. */
async function openGate(hostOptions = auth.hostOptions()) {
  const page = await harness.open(hostOptions);
  page.consoleLines = [];
  page.on('console', (msg) => page.consoleLines.push(msg.text()));
  await page.click('#capsule');
  await page.click('#btnSettings');
  await page.locator('#accGuest:not([hidden])').waitFor();
  await page.click('#btnAccSignIn');
  await page.locator('#view-auth.show #auth-step-email:not([hidden])').waitFor();
  return page;
}

async function sendCode(page, typed) {
  await page.fill('#authEmail', typed);
  await page.press('#authEmail', 'Enter');
  await page.locator('#auth-step-code:not([hidden])').waitFor();
}

/** A six-digit code that is surely not the right one. */
const wrongCode = (code) => code.replace(/^\d/, (d) => String((Number(d) + 1) % 10));

describe('signing in by e-mail code', () => {
  it('sends to the trimmed lower-case address, refuses a wrong code, resends, and signs in by paste', async () => {
    const page = await openGate();
    assert.equal(await page.evaluate(() => document.activeElement.id), 'authEmail');
    assert.equal((await hostCalls(page, 'focus_modal_on')).length >= 1, true);

    await sendCode(page, '  Gate.User@Example.COM ');
    const code = await auth.nextCode('gate.user@example.com');
    assert.equal(await page.textContent('#authSubCode'), 'Code sent to gate.user@example.com');
    await page.waitForFunction(() => document.activeElement?.classList.contains('otp-cell'));
    assert.equal(await focusedCell(page), 0);

    // Typing the last digit verifies by itself.
    await page.keyboard.type(wrongCode(code));
    assert.equal(await visibleText(page, 'authErrCode'), 'Invalid or expired code');
    assert.deepEqual(await cellValues(page), ['', '', '', '', '', '']);
    assert.equal(await page.locator('#authOtp.error').count(), 1);
    await page.locator('#authOtp:not(.error)').waitFor();
    assert.equal(await focusedCell(page), 0);
    assert.equal(await page.isEnabled('#btnAuthVerify'), true);

    // The service allows one code a minute: the resend is refused, locked for the request and 2 s after it.
    await page.click('#btnAuthResend');
    assert.equal(await page.isDisabled('#btnAuthResend'), true);
    await page.locator('#authErrCode:not([hidden])', { hasText: "Couldn't send the code. Try again later" }).waitFor();
    assert.equal(await page.isDisabled('#btnAuthResend'), true);
    await page.locator('#btnAuthResend:not([disabled])').waitFor({ timeout: 4000 });

    // Pasting into a later cell still fills from the first and verifies.
    await page.focus('#authOtp .otp-cell:nth-child(4)');
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text', text);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true,
        cancelable: true }));
    }, `${code.slice(0, 3)} -${code.slice(3)}`);
    await page.locator('#view-auth:not(.show)').waitFor();
    assert.equal(await page.textContent('#toast'), 'Sign in to Tolvar');
    assert.equal(await page.locator('#toast.success').count(), 1);
    assert.equal(await page.textContent('#accEmail'), 'gate.user@example.com');
    assert.deepEqual(await page.$$eval('#accGuest, #accUser', (els) => els.map((el) => el.hidden)), [true, false]);

    const store = await stored(page);
    const session = await pageState(page, 'session');
    assert.equal(store.sb_email, 'gate.user@example.com');
    assert.equal(store.sb_access, session.access_token);
    assert.equal(store.sb_refresh, session.refresh_token);
    assert.equal(Number(store.sb_expires), session.expires_at);
    const saves = (await hostCalls(page, 'save_setting')).map((c) => c.args.key);
    assert.deepEqual(saves, ['sb_access', 'sb_refresh', 'sb_expires', 'sb_email']);
    // The address may be logged, the tokens never.
    assert.ok(page.consoleLines.some((line) => line.includes('gate.user@example.com')));
    for (const line of page.consoleLines) {
      assert.ok(!line.includes(session.access_token) && !line.includes(session.refresh_token), line);
    }

    // Asking again at once meets the rate limit on the e-mail step.
    await page.click('#btnSettings');
    await page.click('#btnAccSignOut');
    await page.click('#btnAccSignIn');
    await page.fill('#authEmail', 'gate.user@example.com');
    await page.click('#btnAuthSend');
    assert.equal(await visibleText(page, 'authErrEmail'), 'Too many attempts. Wait a minute');
    assert.equal(await page.textContent('#btnAuthSend'), 'Get code');
    assert.equal(await page.isEnabled('#btnAuthSend'), true);
    forgiveRefusals(page, [403, 429]);
  });

  it('redraws the code step and the held send button in a language chosen meanwhile', async () => {
    const page = await openGate();
    await sendCode(page, 'gate.lang@example.com');
    await auth.nextCode('gate.lang@example.com');
    // The tray's settings item opens the settings over the gate.
    await page.evaluate(() => window.__fakeHost.emit('open-settings'));
    await page.locator('#view-settings.show').waitFor();
    await page.selectOption('#uiLangSelect', 'ru');
    assert.equal(await page.textContent('#authSubCode'), 'Код отправлен на gate.lang@example.com');
    assert.equal(await page.textContent('#btnAuthVerify'), 'Войти');
    assert.equal(await page.textContent('#btnAuthSend'), 'Отправляем…');
  });

  it('refuses an address without a dot after the at sign, sending nothing', async () => {
    const page = await openGate();
    const linesBefore = auth.lines.length;
    await page.fill('#authEmail', 'anna@localhost');
    await page.click('#btnAuthSend');
    assert.equal(await visibleText(page, 'authErrEmail'), 'Enter a valid email');
    assert.equal(await page.isVisible('#auth-step-email'), true);
    await page.fill('#authEmail', 'anna@example.org');
    await page.click('#btnAuthSend');
    await page.locator('#auth-step-code:not([hidden])').waitFor();
    assert.equal(await page.isHidden('#authErrEmail'), true);
    assert.deepEqual(auth.lines.slice(linesBefore).filter((l) => l.startsWith('otp ')).map((l) => l.split(' ')[1]),
      ['anna@example.org']);

    // An empty code is not sent; the back link keeps what was typed; the gate reopens on the e-mail step.
    await page.click('#btnAuthVerify');
    assert.equal(await visibleText(page, 'authErrCode'), 'Enter the code from the email');
    await page.click('#btnAuthBack');
    assert.equal(await page.inputValue('#authEmail'), 'anna@example.org');
    assert.equal(await page.isEnabled('#btnAuthSend'), true);
    await page.keyboard.press('Escape');
    await page.locator('#view-auth:not(.show)').waitFor();
    assert.equal(await page.locator('#capsule.expanded').count(), 1);
  });
});

describe('opening the gate', () => {
  it('from the collapsed pill expands the capsule first, and always opens on the e-mail step', async () => {
    const page = await harness.open(auth.hostOptions());
    await callPage(page, 'personal/auth.js', 'showAuthGate');
    assert.equal(await page.locator('#capsule.expanded').count(), 1);
    assert.equal(await page.isVisible('#view-auth.show #authEmail'), true);
    await page.waitForFunction(() => document.activeElement?.id === 'authEmail');
    assert.ok((await hostCalls(page, 'focus_modal_on')).length >= 1);

    await page.evaluate(async () => (await import('/personal/auth-gate.js')).authShowCodeStep('x@example.com'));
    await page.click('#btnAuthClose');
    await page.locator('#view-auth:not(.show)').waitFor();
    await callPage(page, 'personal/auth.js', 'showAuthGate');
    assert.deepEqual(await page.$$eval('#auth-step-email, #auth-step-code', (els) => els.map((el) => el.hidden)),
      [false, true]);
  });
});

describe('the code cells', () => {
  async function codeStep() {
    const page = await openGate();
    await page.evaluate(async () => {
      const gate = await import('/personal/auth-gate.js');
      gate.authShowCodeStep('cells@example.com');
    });
    await page.waitForFunction(() => document.activeElement?.classList.contains('otp-cell'));
    return page;
  }

  it('type digits only, move with Backspace and the arrows, and keep the focus on a letter', async () => {
    const page = await codeStep();
    await page.keyboard.type('1x2');
    assert.deepEqual(await cellValues(page), ['1', '2', '', '', '', '']);
    assert.equal(await focusedCell(page), 2);
    assert.equal(await page.locator('#authOtp .otp-cell.filled').count(), 2);

    // Backspace in the empty third cell empties the second and moves there.
    await page.keyboard.press('Backspace');
    assert.deepEqual(await cellValues(page), ['1', '', '', '', '', '']);
    assert.equal(await focusedCell(page), 1);
    assert.equal(await page.locator('#authOtp .otp-cell.filled').count(), 1);

    // The arrow selects the cell it moves to, so a digit replaces what it held.
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focusedCell(page), 0);
    await page.keyboard.type('7');
    assert.deepEqual(await cellValues(page), ['7', '', '', '', '', '']);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await focusedCell(page), 0);
    await page.click('#authOtp .otp-cell:nth-child(6)');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focusedCell(page), 5);
    assert.equal(await page.isEnabled('#btnAuthVerify'), true, 'nothing was verified');
  });

  it('pasting two digits over six filled cells replaces the first two and verifies', async () => {
    const page = await codeStep();
    const sentCodes = [];
    page.on('request', (request) => {
      if (request.url().endsWith('/auth/v1/verify')) sentCodes.push(request.postDataJSON().token);
    });
    await page.evaluate(async () => (await import('/personal/auth-otp.js')).otpFill('999999', 0));
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text', '12');
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true,
        cancelable: true }));
    });
    // All six are still full, so the code goes out (and is refused: 400, as this gate was opened straight on the
    // code step and so has no pending address to send with it).
    await page.locator('#authErrCode:not([hidden])').waitFor();
    assert.deepEqual(sentCodes, ['129999']);
    assert.equal(await page.textContent('#authErrCode'), 'Invalid or expired code');
    forgiveRefusals(page, [400, 403]);
  });
});

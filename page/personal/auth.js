// The page's account layer: what other pieces use, and its seams in the interface.
import { plugIn } from '../plug.js';
import { setupAccountBlock, updateAccountUI } from './auth-account.js';
import { diagnosticsOn } from './auth-debug.js';
import { redrawAuthGate, setupAuthGate } from './auth-gate.js';
import {
  getAccessToken, restoreSession, sbRefresh, sbSendOtp, sbSignOut, sbVerifyOtp,
} from './auth-session.js';
import { startTokenWarmup } from './auth-warmup.js';

export { showAuthGate } from './auth-gate.js';
export { authHeader, authReady, getAccessToken, sbRefresh } from './auth-session.js';
export { updateAccountUI } from './auth-account.js';

plugIn('restoreSession', restoreSession);
plugIn('startTokenWarmup', startTokenWarmup);
plugIn('updateAccountUI', updateAccountUI);
plugIn('redrawAuthGate', redrawAuthGate);
plugIn('setupAuthListeners', () => {
  setupAuthGate();
  setupAccountBlock();
});

// For the developer's console, with the diagnostic switch on at page load.
if (diagnosticsOn()) Object.assign(globalThis, { sbSendOtp, sbVerifyOtp, sbRefresh, getAccessToken, sbSignOut });

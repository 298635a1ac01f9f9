// Reading the claims of an access token. No signature is checked: the claims only give the address to show,
// and every trust decision rests with the services. No DOM here, so Node can test it.

/** The token's claims (its second part, base64url with or without padding, as UTF-8 JSON), or null. */
export function sbDecodeJwt(token) {
  try {
    const part = String(token).split('.')[1];
    if (!part) return null;
    const binary = atob(part.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    const claims = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return claims !== null && typeof claims === 'object' && !Array.isArray(claims) ? claims : null;
  } catch {
    return null;
  }
}

/** The token's `email` claim, or an empty text. */
export function emailOfToken(token) {
  const email = sbDecodeJwt(token)?.email;
  return typeof email === 'string' ? email : '';
}

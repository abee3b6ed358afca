// A small W3C WebDriver client over Node's fetch, for the endpoints the
// end-to-end tests use. Every call is bounded by AbortSignal.timeout, so a
// hung driver fails the test instead of stalling it.

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ''} ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

export async function request(base, method, path, body, timeoutMs = 15_000) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(method, path, response.status, { message: text });
  }
  if (!response.ok) {
    throw new WebDriverError(method, path, response.status, parsed.value);
  }
  return parsed.value;
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecc';

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async open(base, capabilities, timeoutMs = 30_000) {
    const value = await request(base, 'POST', '/session', { capabilities }, timeoutMs);
    return new Session(base, value.sessionId);
  }

  call(method, path, body, timeoutMs) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs);
  }

  close(timeoutMs = 15_000) {
    return this.call('DELETE', '', undefined, timeoutMs);
  }
  setTimeouts(timeouts) {
    return this.call('POST', '/timeouts', timeouts);
  }
  // Runs `script` (a function body) in the page; its return value, promises awaited.
  execute(script, args = [], timeoutMs) {
    return this.call('POST', '/execute/sync', { script, args }, timeoutMs);
  }
  // The last argument of `script` is the callback that ends it.
  executeAsync(script, args = [], timeoutMs) {
    return this.call('POST', '/execute/async', { script, args }, timeoutMs);
  }
  url() {
    return this.call('GET', '/url');
  }
  title() {
    return this.call('GET', '/title');
  }
  windowHandles() {
    return this.call('GET', '/window/handles');
  }
  windowRect() {
    return this.call('GET', '/window/rect');
  }
  setWindowRect(rect) {
    return this.call('POST', '/window/rect', rect);
  }
  screenshot() {
    return this.call('GET', '/screenshot', undefined, 30_000);
  }
  async findElement(css) {
    const value = await this.call('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT] ?? Object.values(value)[0];
  }
  click(element) {
    return this.call('POST', `/element/${element}/click`, {});
  }
}

// A minimal classic WebDriver client over fetch: only what the desktop tests use.

export class WebDriverError extends Error {}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  static async create(base, capabilities) {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId);
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  title() {
    return this.command('GET', '/title');
  }
  url() {
    return this.command('GET', '/url');
  }
  windowRect() {
    return this.command('GET', '/window/rect');
  }
  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }
  // The script's last argument is the callback that finishes it.
  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }
  async click(css) {
    const element = await this.command('POST', '/element', { using: 'css selector', value: css });
    const id = element['element-6066-11e4-a52e-4f735466cecf'];
    return this.command('POST', `/element/${id}/click`, {});
  }
  setScriptTimeout(ms) {
    return this.command('POST', '/timeouts', { script: ms });
  }
  delete() {
    return request(this.base, 'DELETE', `/session/${this.id}`);
  }
}

async function request(base, method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}: HTTP ${response.status}: ${text.slice(0, 200)}`);
  }
  if (!response.ok) {
    const v = parsed.value ?? {};
    throw new WebDriverError(`${method} ${path}: ${v.error ?? response.status}: ${v.message ?? text.slice(0, 200)}`);
  }
  return parsed.value;
}

// Serves the page's files to headless Chromium (Debian's, driven by playwright-core) as the
// plug-in would, optionally inside a fake plug-in backend that records what the page sends.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const fonts = {
  'Italiana-n400.woff2': 'node_modules/@fontsource/italiana/files/italiana-latin-400-normal.woff2',
  'Montserrat-n400.woff2': 'node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2',
  'Montserrat-n500.woff2': 'node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2',
  'Montserrat-n600.woff2': 'node_modules/@fontsource-variable/montserrat/files/montserrat-latin-wght-normal.woff2',
};
const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.woff2': 'font/woff2' };
const ORIGIN = 'http://brelm.page/';

// Nothing leaves the machine: only the page's own origin is answered.
function fileFor(name) {
  if (fonts[name]) return path.join(root, fonts[name]);
  for (const dir of ['web', 'Shared/web']) {
    const p = path.join(root, dir, name);
    if (fs.existsSync(p)) return p;
  }
  return null;
}

// With `clock`, the page's time (timers, animation frames, performance.now) only moves when the
// test moves it through context.clock; `storage` is what the browser's local storage holds when
// the page starts. The face hands its insides to the tests' own hook, kept as window.__brm; its
// public global stays window.BRM.
export async function openPage(browser, { width = 1300, height = 900, scale = 1, hosted = false, scripts = true, clock = false,
  storage = null } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale });
  await context.addInitScript(() => { window.__brmProbe = (face) => { window.__brm = face; }; });
  if (storage) {
    await context.addInitScript((s) => { for (const k of Object.keys(s)) window.localStorage.setItem(k, s[k]); }, storage);
  }
  if (clock) { await context.clock.install({ time: 1e6 }); await context.clock.pauseAt(1e6 + 500); }
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.origin + '/' !== ORIGIN) return route.abort();
    const name = decodeURIComponent(url.pathname.slice(1)) || 'index.html';
    const file = fileFor(name);
    if (!file || (!scripts && name.endsWith('.js'))) return route.fulfill({ status: 404, body: '' });
    return route.fulfill({ status: 200, contentType: types[path.extname(name)] || 'application/octet-stream',
                           body: fs.readFileSync(file) });
  });
  if (hosted) {
    await context.addInitScript(() => {
      const handlers = [];
      window.__sent = [];
      window.__JUCE__ = { backend: {
        emitEvent: (id, o) => window.__sent.push([id, JSON.parse(JSON.stringify(o))]),
        addEventListener: (id, f) => { handlers.push([id, f]); return [id, handlers.length]; },
        removeEventListener() {},
      } };
      window.__deliver = (id, d) => handlers.filter((h) => h[0] === id).forEach((h) => h[1](d));
    });
  }
  const page = await context.newPage();
  await page.goto(ORIGIN);
  await page.evaluate(() => document.fonts.ready);
  return { context, page };
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.BRELM_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
}

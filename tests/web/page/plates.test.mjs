// The cases' brass plates with all twelve Lites in the cabinet, in headless Chromium: every text
// of every plate (numeral, world, name, read-out) keeps to one line, inside its plate and clear
// of the plate's buttons, at the window sizes, scales and pixel densities the page allows, for the
// read-outs of silence, of hard work and of dormant modules. Screenshots go to artifacts/.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { root, launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

// Brings in every Lite the cabinet does not hold yet, and waits until each plate has a read-out.
async function twelve(page) {
  await page.evaluate(() => {
    for (const m of document.querySelectorAll('.medal:not(.in)')) m.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
  });
  await settle(page);
}
const settle = (page) => page.waitForFunction(() => {
  const r = [...document.querySelectorAll('#rackList .unit .readout')];
  return r.length === 12 && r.every((e) => e.textContent) && new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
});

// Every module working its hardest, so that each read-out takes its longest form.
async function working(page) {
  await page.evaluate(() => {
    const B = window.__brm;
    B.setParam('eq_hsgain', -15, 'ui');
    for (const p of ['chOn', 'phOn', 'trOn']) B.setParam('fxboard_' + p, 1, 'ui');
    const m = (o) => ({ type: 'meter', outPk: 0.5, inPk: 0.5, ...o });
    window.BRM.feed({ mods: {
      gate: m({ open: 0, red: -80 }), denoise: m({ reduction: 40 }), comp: m({ gr: -40 }), deess: m({ reduction: 24 }),
      sat: m({ heat: -12.5 }), tape: m({ wf: 0.1234, wfR: 0.05 }), afilter: m({ cutL: 12345 }), delay: m({ tL: 1234 }),
      verb: m({ rt: 12.3 }), limit: m({ gr: -24, clip: 2 }), fxboard: m({ act: 0.8 }),
    } });
  });
  await settle(page);
}
async function dormant(page) {
  await page.evaluate(() => { for (const m of window.BRM_CATALOG) window.__brm.setParam(m.id + '_bypass', 1, 'ui'); });
  await settle(page);
}

// What is wrong with each plate: a text on more than one line, outside its plate, cut short
// (clipped or ellipsised) or running under one of the plate's buttons.
const faults = (page) => page.evaluate(() => {
  const eps = 0.5;
  const meets = (a, b) => a.left < b.right - eps && b.left < a.right - eps && a.top < b.bottom - eps && b.top < a.bottom - eps;
  const out = [];
  for (const u of document.querySelectorAll('#rackList .unit')) {
    const plate = u.querySelector('.plate').getBoundingClientRect();
    const buttons = [...u.querySelectorAll('.plate button')].map((b) => b.getBoundingClientRect());
    for (const e of u.querySelectorAll('.plate > span')) {
      const range = document.createRange();
      range.selectNodeContents(e);
      const lines = [...range.getClientRects()].filter((r) => r.width > 0);
      const box = e.getBoundingClientRect();
      const say = (what) => out.push(`${u.dataset.id} ${e.className} "${e.textContent}": ${what}`);
      if (!lines.length) { say('no text'); continue; }
      const mid = (r) => (r.top + r.bottom) / 2;
      if (lines.some((r) => Math.abs(mid(r) - mid(lines[0])) > 2)) say(`${lines.length} lines`);
      for (const r of lines) {
        if (r.left < plate.left - eps || r.right > plate.right + eps || r.top < plate.top - eps || r.bottom > plate.bottom + eps) {
          say('outside the plate');
        }
        if (r.left < box.left - eps || r.right > box.right + eps) say('cut short');
        if (buttons.some((b) => meets(r, b))) say('under a button');
      }
    }
  }
  return out;
});
const readouts = (page) => page.locator('#rackList .unit .readout').allTextContents();

// Window sizes and densities, with the size menu's choice: 100 % (shrunk to fit a window smaller
// than the face), the smallest and largest "Fit", 75 % and 150 %, and inside the plug-in's window.
const SIZES = [
  { width: 1240, height: 820 },
  { width: 1280, height: 800, scale: 2 },
  { width: 1920, height: 1080, menu: 'fit' },
  { width: 1600, height: 1000, scale: 2, menu: '0.75' },
  { width: 2600, height: 1700, menu: 'fit' },
  { width: 640, height: 430, menu: 'fit' },
  { width: 1920, height: 1300, menu: '1.5' },
  { width: 1550, height: 1025, hosted: true },
];

test('every text of every plate keeps to one line, inside its plate and clear of its buttons', async () => {
  for (const size of SIZES) {
    const { context, page } = await openPage(browser, size);
    if (size.menu) await page.selectOption('#winSize', size.menu);
    const at = `${size.width} x ${size.height} at ${size.scale || 1}x, ${size.hosted ? 'hosted' : size.menu || '1'}, zoom ${
      await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom)}`;
    await twelve(page);
    assert.deepEqual(await faults(page), [], `${at}: waiting for sound`);
    await working(page);
    assert.deepEqual(await faults(page), [], `${at}: working`);
    await dormant(page);
    assert.deepEqual(await faults(page), [], `${at}: dormant`);
    await context.close();
  }
});

test('the read-outs the plates were checked with, and their units in their own case', async () => {
  const { context, page } = await openPage(browser, { width: 1240, height: 820 });
  await twelve(page);
  const waiting = await readouts(page);
  assert.equal(waiting.filter((t) => t === 'Waiting for sound').length, 11);
  assert.ok(waiting.includes('Layers level'));
  await working(page);
  const busy = await readouts(page);
  for (const t of ['High Shelf \u221215.0 dB', 'Gate shut \u00b7 \u221280 dB', '\u221240.0 dB lifted', 'Tide 12.3 kHz',
    'Repeat 1.23 s', 'Tail 12.3 s', '3 flowers open']) assert.ok(busy.includes(t), `${t} in ${busy.join(' | ')}`);
  // What the user reads is the text itself: no upper-casing turns dB into DB.
  const [text, shown] = await page.locator('#rackList .unit .readout').evaluateAll((all) =>
    [all.map((e) => e.textContent), all.map((e) => e.innerText)]);
  assert.deepEqual(shown, text);
  await page.screenshot({ path: path.join(root, 'artifacts', 'cabinet-twelve-1240x820.png') });
  await context.close();
});

test('one plate at twice the pixel density, as a picture', async () => {
  const { context, page } = await openPage(browser, { width: 1280, height: 800, scale: 2 });
  await twelve(page);
  await working(page);
  const unit = page.locator('.unit[data-id="fxboard"]');
  await unit.scrollIntoViewIfNeeded();
  await unit.locator('.plate').screenshot({ path: path.join(root, 'artifacts', 'plate-fxboard-2x.png') });
  await context.close();
});

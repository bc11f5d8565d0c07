// Flavours and the view state in headless Chromium: inside a fake plug-in (what a flavour sends,
// the " · edited" mark, the arrows, the view-state text and its checks on the way back in) and in
// a plain browser (the view state kept in local storage across a reload).
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

async function hostedFace() {
  const o = await openPage(browser, { hosted: true });
  await o.page.evaluate(() => { window.__deliver('ovState', { p: {} }); window.__sent.length = 0; });
  return o;
}
const sent = (page) => page.evaluate(() => { const s = window.__sent.map((x) => x[1]); window.__sent.length = 0; return s; });
const cases = (page) => page.locator('#rackList .unit').evaluateAll((u) => u.map((e) => e.dataset.id));
const shown = (page) => page.locator('#flavour').evaluate((s) => s.options[s.selectedIndex].textContent);
const deliverUi = (page, ui) => page.evaluate((u) => window.__deliver('ovState', { ui: u, p: {} }), ui);

test('choosing Drums sends its chain, its values, every other value of its modules at default, and its blend', async () => {
  const { context, page } = await hostedFace();
  // Values a flavour must put back, one outside its chain it must leave, and the rack's own.
  await page.evaluate(() => {
    const B = window.__brm;
    B.setParam('eq_lcon', 1, 'host'); B.setParam('eq_hmgain', 7, 'host'); B.setParam('verb_bypass', 1, 'host');
    B.setParam('gate_range', 12, 'host'); B.setParam('in', -3, 'host');
  });
  await page.locator('#flavour').selectOption('2');
  const msgs = await sent(page);
  const sets = Object.fromEntries(msgs.filter((m) => m.t === 'set').map((m) => [m.id, m.v]));
  assert.deepEqual(sets, { eq_lcon: false, eq_hmgain: 0, verb_bypass: false, blend: 75,
    eq_lsgain: 3, eq_lsfreq: 80, eq_lmgain: -3, eq_lmfreq: 400, eq_hsgain: 2.5, // eq_hsfreq 9000 is already its default
    comp_thr: -26, comp_ratio: 5, comp_att: 15, comp_rel: 80, comp_out: 2, sat_drive: 12, sat_tone: 10, sat_mix: 70,
    verb_decay: 0.9, verb_size: 30, verb_damping: 45, verb_mix: 12, limit_gain: 4, limit_ceiling: -0.8 });
  assert.deepEqual(msgs.filter((m) => m.t === 'msg').map((m) => m.v.order), [['eq', 'comp', 'sat', 'verb', 'limit']]);
  assert.deepEqual(await page.evaluate(() => [window.__brm.V.gate_range, window.__brm.V.in]), [12, -3]);
  assert.equal(await page.locator('#status').textContent(), 'Flavour \u00b7 Drums \u00b7 EQ \u2192 Comp \u2192 Saturator \u2192 Verb \u2192 Limit');
  assert.deepEqual(JSON.parse(msgs.find((m) => m.t === 'ui').v), { exp: [], flavour: 2, edited: false });

  // A knob turned by hand marks the flavour edited; a chain edit does not, and choosing
  // "Your own chain" only clears the mark.
  await page.locator('.medal[data-id="tape"]').click();
  assert.equal(await shown(page), 'Drums');
  await page.locator('#mKnobs .knob').first().hover();
  await page.mouse.wheel(0, -100);
  assert.equal(await shown(page), 'Drums \u00b7 edited');
  assert.deepEqual(JSON.parse((await sent(page)).filter((m) => m.t === 'ui').pop().v), { exp: [], flavour: 2, edited: true });
  await page.locator('#flavour').selectOption('-1');
  assert.equal(await shown(page), 'Your own chain');
  assert.deepEqual(await cases(page), ['eq', 'comp', 'sat', 'verb', 'tape', 'limit']);
  assert.equal(await page.locator('#flavour option').nth(3).textContent(), 'Drums');
  const last = await sent(page);
  assert.deepEqual(last.filter((m) => m.t !== 'ui'), []);
  assert.deepEqual(JSON.parse(last.pop().v), { exp: [], flavour: -1, edited: false });
  await context.close();
});

test('the arrows wrap through the eleven flavours, each applying its chain', async () => {
  const { context, page } = await hostedFace();
  const steps = [['#flPrev', 10, ['eq', 'afilter', 'fxboard', 'delay', 'verb']], ['#flNext', 0, ['eq', 'comp', 'deess', 'sat', 'delay', 'verb', 'limit']],
    ['#flPrev', 10], ['#flNext', 0], ['#flNext', 1, ['gate', 'denoise', 'eq', 'comp', 'deess', 'limit']]];
  // From nothing shown, each arrow starts over.
  for (const [i, [btn, want, chain]] of steps.entries()) {
    if (i === 2) await page.evaluate(() => window.__brm.restoreUi('{"flavour":-1}'));
    if (i === 3) await page.evaluate(() => window.__brm.restoreUi('{"flavour":-1}'));
    await page.locator(btn).click();
    assert.equal(await page.evaluate(() => window.__brm.UI.flavour), want, `${btn} step ${i}`);
    if (chain) assert.deepEqual(await cases(page), chain);
  }
  assert.equal(await shown(page), 'Podcast Voice');
  const w = await page.evaluate(() => ['gate_threshold', 'denoise_reduction', 'eq_lmq', 'afilter_div', 'fxboard_phOn'].map((id) => window.__brm.V[id]));
  assert.deepEqual(w, [-48, 10, 1.2, 2, 1]); // the last two from Wide & Moving, outside this chain
  await context.close();
});

test('a view state saved then restored gives the same face, and a bad one is checked before use', async () => {
  const { context, page } = await hostedFace();
  await page.locator('.unit[data-id="verb"] .expand').click();
  await page.locator('.unit[data-id="eq"] .expand').click();
  await page.locator('#flNext').click();
  await page.locator('.unit[data-id="comp"] .expand').click();
  await page.locator('.unit[data-id="comp"] .controls .knob').first().hover();
  await page.mouse.wheel(0, 100);
  const text = (await sent(page)).filter((m) => m.t === 'ui').pop().v;
  assert.deepEqual(JSON.parse(text), { exp: ['verb', 'eq', 'comp'], flavour: 0, edited: true });
  const open = () => page.locator('#rackList .unit.open').evaluateAll((u) => u.map((e) => e.dataset.id).sort());
  assert.deepEqual(await open(), ['comp', 'eq', 'verb']);

  // Another project's view state, then this one again.
  await deliverUi(page, JSON.stringify({ exp: ['sat'], flavour: 7, edited: false }));
  assert.deepEqual([await open(), await shown(page)], [['sat'], 'Master']);
  assert.deepEqual(await cases(page), ['eq', 'comp', 'deess', 'sat', 'delay', 'verb', 'limit']); // shown, not applied
  await deliverUi(page, text);
  assert.deepEqual([await open(), await shown(page)], [['comp', 'eq', 'verb'], 'Vocal \u00b7 edited']);
  assert.deepEqual((await sent(page)).filter((m) => m.t !== 'ui'), []);

  const cases_ = [
    [{ exp: ['verb', 'nope', '__proto__', 3, 'Verb'], flavour: 11, edited: 0 }, { exp: ['verb'], flavour: -1, edited: false }],
    [{ exp: 'verb', flavour: 2.5, edited: 'yes' }, { exp: [], flavour: -1, edited: true }],
    [{ flavour: 10, extra: { x: 1 } }, { exp: [], flavour: 10, edited: false }],
    [{ flavour: -2 }, { exp: [], flavour: -1, edited: false }],
  ];
  for (const [given, want] of cases_) {
    await deliverUi(page, JSON.stringify(given));
    const ui = await page.evaluate(() => JSON.parse(JSON.stringify(window.__brm.UI)));
    assert.deepEqual({ exp: Object.keys(ui.exp), flavour: ui.flavour, edited: ui.edited }, want, JSON.stringify(given));
  }
  // What is not a JSON object leaves the view state as it was.
  for (const bad of ['[1,2]', 'null', '{"exp":', '<b>x</b>', '7']) await deliverUi(page, bad);
  assert.deepEqual(await page.evaluate(() => window.__brm.UI.flavour), -1);
  await context.close();
});

test('in a browser the view state is kept in local storage across a reload', async () => {
  const { context, page } = await openPage(browser);
  await page.locator('.unit[data-id="sat"] .expand').click();
  await page.locator('#flavour').selectOption('3');
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('verdane-brelm.ui'))), { exp: ['sat'], flavour: 3, edited: false });
  await page.reload();
  assert.equal(await shown(page), 'Bass');
  assert.deepEqual(await page.locator('#rackList .unit.open').evaluateAll((u) => u.map((e) => e.dataset.id)), ['sat']);
  await context.close();
});

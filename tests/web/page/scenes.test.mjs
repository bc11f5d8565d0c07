// The worlds in headless Chromium: each painter's picture follows the values and report fields
// it is driven by and keeps its decorations in place; how hard a module works and what its case
// reads out, from report fields as the engines send them; medallions and main knobs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());
const { page } = await openPage(browser);

// Paints one scene on a 160 x 90 canvas and returns a digest of its pixels.
const paint = (id, st = {}, vals = {}, t = 3) => page.evaluate(([id, st, vals, t]) => {
  const B = window.__brm;
  const c = document.createElement('canvas');
  c.width = 160; c.height = 90;
  const g = c.getContext('2d');
  const s = { lvl: 0.5, inL: 0.5, work: 0.5, t, r: {}, fresh: true, grShow: 0, ...st };
  B.SCENE[id](g, 160, 90, t, s, { ...B.MV[id], ...vals });
  const d = g.getImageData(0, 0, 160, 90).data;
  let sum = 0, lit = 0, h = 0;
  for (let i = 0; i < d.length; i += 4) {
    sum += d[i] + d[i + 1] + d[i + 2];
    if (d[i + 3] > 0) lit++;
    h = (Math.imul(h, 31) + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) | 0;
  }
  return { sum, lit, h };
}, [id, st, vals, t]);

test('every painter covers its canvas and paints the same picture for the same inputs', async () => {
  const ids = await page.evaluate(() => window.BRM_CATALOG.map((m) => m.id));
  assert.equal(ids.length, 12);
  for (const id of ids) {
    const a = await paint(id, { lvl: 0.8, work: 0.7 }), b = await paint(id, { lvl: 0.8, work: 0.7 });
    assert.equal(a.lit, 160 * 90, id);
    assert.deepEqual(a, b, id);
  }
});

// A frame repaints a scene only when the report fields its painter is listed as reading change;
// a field read but not listed would leave its picture stale.
test('every painter reads only the report fields it is listed as reading', async () => {
  const bad = await page.evaluate(() => {
    const B = window.__brm, out = [];
    const c = document.createElement('canvas');
    c.width = 160; c.height = 90;
    for (const m of window.BRM_CATALOG) {
      const read = new Set();
      const r = new Proxy({ tL: 300, hiss: -60, lfoL: 0.3, lfoPh: 0.2, chPh: 0.1, phPh: 0.4, trPh: 0.6, trL: 0.5 }, {
        get(o, k) { if (typeof k === 'string') read.add(k); return o[k]; },
      });
      B.SCENE[m.id](c.getContext('2d'), 160, 90, 3, { lvl: 0.6, inL: 0.5, work: 0.5, t: 3, r, fresh: true, grShow: 2 }, B.MV[m.id]);
      const listed = B.SCENE_READS[m.id] || [];
      read.forEach((k) => { if (!listed.includes(k)) out.push(`${m.id} reads ${k}`); });
    }
    return out;
  });
  assert.deepEqual(bad, []);
});

test('each scene changes with what drives it', async () => {
  const table = [
    ['gate', { work: 0 }, { work: 1 }], // the portcullis rises, the fog pours
    ['denoise', { work: 0 }, { work: 1 }],
    ['denoise', { inL: 0 }, { inL: 1 }, {}, {}],
    ['eq', {}, {}, { lsgain: 0 }, { lsgain: 12 }],
    ['eq', {}, {}, { lcon: 0 }, { lcon: 1 }],
    ['comp', { work: 0 }, { work: 1 }],
    ['comp', { lvl: 0 }, { lvl: 1 }],
    ['deess', { lvl: 0 }, { lvl: 1 }],
    ['sat', {}, {}, { drive: 0 }, { drive: 36 }],
    ['tape', { r: { hiss: -90 } }, { r: { hiss: -40 } }],
    ['tape', {}, {}, { age: 0 }, { age: 400 }],
    ['afilter', { work: 0.1 }, { work: 0.9 }],
    ['afilter', { r: { lfoL: -1 } }, { r: { lfoL: 1 } }],
    ['fxboard', {}, {}, { chOn: 0 }, { chOn: 1 }],
    ['fxboard', { r: { chPh: 0 } }, { r: { chPh: 0.25 } }],
    ['delay', {}, {}, { feedback: 0 }, { feedback: 100 }],
    ['delay', { lvl: 0 }, { lvl: 1 }],
    ['verb', {}, {}, { size: 0 }, { size: 100 }],
    ['verb', {}, {}, { decay: 0.2 }, { decay: 20 }],
    ['limit', {}, {}, { ceiling: 0 }, { ceiling: -12 }],
    ['limit', { lvl: 0.1 }, { lvl: 0.9 }],
  ];
  for (const [id, s0, s1, v0 = {}, v1 = {}] of table) {
    const a = await paint(id, s0, v0), b = await paint(id, s1, v1);
    assert.notEqual(a.h, b.h, `${id} ${JSON.stringify([s0, s1, v0, v1])}`);
  }
  // Brighter as it works: more heat in the forge, more glow on the rod.
  assert.ok((await paint('sat', { work: 1, lvl: 1 })).sum > (await paint('sat', { work: 0, lvl: 0 })).sum);
  assert.ok((await paint('limit', { work: 1, lvl: 0 })).sum > (await paint('limit', { work: 0, lvl: 0 })).sum);
  // The limiter's lightning changes six times a world second, and only then.
  const at = async (t) => (await paint('limit', { lvl: 0.9 }, {}, t)).h;
  assert.equal(await at(1.01), await at(1.15));
  assert.notEqual(await at(1.15), await at(1.2));
});

test('work follows the report fields each engine sends', async () => {
  const cases = [
    ['gate', { r: { open: 1 } }, 1], ['gate', { r: { open: 0 } }, 0],
    ['denoise', { r: { reduction: 6 } }, 0.5], // against its reduction value of 12
    ['comp', { gr: 7 }, 0.5], ['comp', { gr: 30 }, 1],
    ['deess', { r: { reduction: -3 }, mx: { reduction: 4.5 } }, 0.5], ['deess', { r: { reduction: -4.5 } }, 0.5],
    ['sat', { r: { heat: 5 } }, 0.5],
    ['tape', { r: { wf: 0.05, wfR: -0.1 } }, 0.6],
    ['afilter', { r: { cutL: 632.455532 } }, 0.5], ['afilter', { r: { cutL: 5 } }, 0],
    ['fxboard', { r: {} }, 0.5], ['fxboard', { r: { act: 0.2 } }, 0.2],
    ['delay', { mx: { wetL: 0.1, wetR: 0.05 } }, 46 / 60], // -20 dB + 6 dB on the -60 ... 0 dB scale
    ['verb', { r: { wet: 0.1 } }, 0.8333333],
    ['limit', { gr: 2 }, 0.25], ['eq', { gr: 5 }, 0],
  ];
  for (const [id, L, want] of cases) {
    const got = await page.evaluate(([id, L]) => window.__brm.work(id, { r: {}, mx: {}, gr: 0, ...L }), [id, L]);
    assert.ok(Math.abs(got - want) < 1e-6, `${id} ${JSON.stringify(L)}: ${got}`);
  }
});

test('each case reads out its module\'s state, and "Dormant" when switched off', async () => {
  const read = (id, s, vals = {}) => page.evaluate(([id, s, vals]) => {
    const B = window.__brm;
    Object.keys(vals).forEach((k) => B.setParam(k, vals[k], 'host'));
    Object.assign(B.SC[id], { fresh: true, r: {}, grShow: 0 }, s);
    return B.readout(id);
  }, [id, s, vals]);
  const cases = [
    ['gate', { r: { open: 1, red: 0 } }, {}, 'Gate open'],
    ['gate', { r: { open: 0, red: 38.6 } }, {}, 'Gate shut \u00b7 \u221239 dB'],
    ['denoise', { r: { reduction: 7.26 } }, {}, '\u22127.3 dB lifted'],
    ['comp', { grShow: 4.44 }, {}, 'Press \u22124.4 dB'],
    ['deess', { r: { reduction: 2 } }, {}, 'Hush \u22122.0 dB'],
    ['sat', { r: { heat: 3.26 } }, {}, 'Heat 3.3 dB'],
    // The engine reports wf in percent: what a studio deck and a cassette read at their defaults.
    ['tape', { r: { wf: -0.0539 } }, {}, 'Wow 0.05 %'],
    ['tape', { r: { wf: 0.428 } }, {}, 'Wow 0.43 %'],
    ['afilter', { r: { cutL: 1500 } }, {}, 'Tide 1.50 kHz'],
    ['afilter', { r: {} }, { afilter_freq: 440 }, 'Tide 440 Hz'],
    ['fxboard', { r: {} }, { fxboard_chOn: 1, fxboard_phOn: 0, fxboard_trOn: 0, fxboard_chMix: 0 }, '1 flower open'],
    ['fxboard', { r: {} }, { fxboard_phOn: 1, fxboard_trOn: 1 }, '3 flowers open'],
    ['delay', { r: { tL: 250 } }, {}, 'Repeat 250 ms'],
    ['delay', { r: {} }, { delay_div: 1 }, 'Repeat 577 ms'], // a quarter at 104 BPM
    ['verb', { r: { rt: 2.34 } }, {}, 'Tail 2.3 s'],
    ['verb', { r: { rt: 0 } }, { verb_decay: 4 }, 'Tail 4.0 s'],
    ['limit', { grShow: 1.25 }, {}, 'Held \u22121.3 dB'],
    ['comp', { fresh: false, grShow: 3 }, {}, 'Waiting for sound'],
    ['gate', { r: { open: 1 } }, { gate_bypass: 1 }, 'Dormant'],
    ['eq', { fresh: false }, {}, 'Layers level'],
    ['eq', { fresh: false }, { eq_lmgain: -3, eq_hsgain: 3 }, 'Low Mid \u22123.0 dB'], // the first of a tie
    ['eq', { fresh: false }, { eq_lmgain: 0.04, eq_hsgain: -0.04 }, 'Layers level'],
    ['eq', { fresh: true }, { eq_bypass: 1 }, 'Dormant'],
  ];
  for (const [id, s, vals, want] of cases) assert.equal(await read(id, s, vals), want, `${id} ${JSON.stringify([s, vals])}`);
});

test('the vault\'s medallions show their worlds and each case its main knobs', async () => {
  const medals = await page.locator('.medal canvas').evaluateAll((cs) => cs.map((c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) lit++;
    return [c.width, lit / (c.width * c.height)];
  }));
  assert.equal(medals.length, 12);
  for (const [w, share] of medals) { assert.ok(w >= 48, String(w)); assert.ok(share > 0.99, String(share)); }
  const knobs = await page.locator('.unit[data-id="comp"] > .controls .knob').evaluateAll((k) => k.map((e) => e.dataset.id));
  assert.deepEqual(knobs, ['comp_thr', 'comp_ratio', 'comp_att', 'comp_rel', 'comp_out']);
  assert.equal(await page.locator('.unit[data-id="verb"]').evaluate((e) => e.style.getPropertyValue('--wc')), '#ae9fe6');
  assert.equal(await page.locator('.unit[data-id="verb"] .note h4').textContent(), 'Temples and catacombs');
});

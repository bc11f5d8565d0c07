// The face's parameter model and controls in headless Chromium: value texts and labels, setParam
// and what reaches the plug-in, and the knobs, studs and master section under a real mouse,
// wheel and keyboard.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

// Inside a fake plug-in that has sent its first state, so the bridge passes values on.
async function hostedFace(opts = {}) {
  const o = await openPage(browser, { hosted: true, ...opts });
  await o.page.evaluate(() => { window.__deliver('ovState', { p: {} }); window.__sent.length = 0; });
  return o;
}
const sent = (page) => page.evaluate(() => { const s = window.__sent.map((x) => x[1]); window.__sent.length = 0; return s; });
const value = (page, id) => page.evaluate((i) => window.__brm.V[i], id);
const text = (loc) => loc.locator('.kv').textContent();

// Adds a control for a parameter to the page (the cabinet's cases will hold them).
async function place(page, make, id) {
  await page.evaluate(([m, i]) => {
    const box = document.createElement('div');
    box.id = 'probe';
    box.style.cssText = 'position:fixed;left:400px;top:300px;z-index:50';
    box.appendChild(window.__brm[m](i));
    document.body.appendChild(box);
  }, [make, id]);
  return page.locator('#probe > *');
}

async function dragBy(page, loc, dy, { shiftAt = null, shiftDy = 0 } = {}) {
  const b = await loc.locator('svg').boundingBox();
  const x = b.x + b.width / 2, y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - dy, { steps: 4 });
  if (shiftAt !== null) {
    await page.keyboard.down('Shift');
    await page.mouse.move(x, y - dy - 1, { steps: 1 });
    await page.mouse.move(x, y - dy - 1 - shiftDy, { steps: 3 });
    await page.keyboard.up('Shift');
  }
  await page.mouse.up();
}

test('the parameter table follows the catalog, with the rack first and title-cased labels', async () => {
  const { context, page } = await openPage(browser);
  const t = await page.evaluate(() => {
    const S = window.__brm.SPEC;
    const ids = Object.keys(S);
    return { ids, labels: Object.fromEntries(ids.map((i) => [i, S[i].label])), lmq: S.eq_lmq, blend: S.blend };
  });
  assert.equal(t.ids.length, 75);
  assert.deepEqual(t.ids.slice(0, 6), ['in', 'blend', 'out', 'bypass', 'gate_threshold', 'gate_range']);
  assert.equal(t.ids.at(-1), 'limit_bypass');
  const labels = {
    gate_threshold: 'Threshold', limit_gain: 'Gain', eq_lmq: 'Low Mid Q', eq_hmq: 'High Mid Q',
    fxboard_chMix: 'Chorus Mix', denoise_threshold: 'Sensitivity', eq_lsfreq: 'Shelf Freq', eq_hsfreq: 'Shelf Freq',
    eq_lcslope: 'Slope', eq_lcon: 'Low Cut', eq_hcfreq: 'High Cut Freq', fxboard_trDepth: 'Trem Depth',
    in: 'Input', blend: 'Blend', bypass: 'Bypass', afilter_div: 'Note',
  };
  for (const [id, label] of Object.entries(labels)) assert.equal(t.labels[id], label, id);
  assert.deepEqual(t.lmq, { id: 'eq_lmq', mod: 'eq', pid: 'lmq', kind: 'number', min: 0.3, max: 8, def: 1, unit: '',
    log: true, choices: null, label: 'Low Mid Q' });
  assert.equal(t.blend.mod, null);
  // Every value starts at its default, and each module's values are also kept by module.
  const start = await page.evaluate(() => [window.__brm.V.blend, window.__brm.V.fxboard_chOn, window.__brm.MV.verb.decay, window.__brm.MV.delay.div]);
  assert.deepEqual(start, [100, 1, 2.2, 2]);
  await context.close();
});

test('value texts by kind, unit and range', async () => {
  const { context, page } = await openPage(browser);
  const cases = [
    ['in', -0.04, '\u22120.0 dB'], ['in', 0.06, '+0.1 dB'], ['in', 0.05, '0.1 dB'], ['out', -12, '\u221212.0 dB'],
    ['eq_lcfreq', 141.42, '141 Hz'], ['eq_hmfreq', 2800, '2.80 kHz'], ['eq_hcfreq', 18000, '18.0 kHz'],
    ['eq_lsfreq', 999.6, '1000 Hz'],
    ['gate_release', 180, '180 ms'], ['gate_release', 4000, '4.00 s'], ['comp_att', 0.05, '0.05 ms'],
    ['comp_att', 2.5, '2.5 ms'], ['comp_rel', 1250, '1.25 s'],
    ['verb_decay', 2.2, '2.2 s'], ['verb_decay', 12.4, '12 s'],
    ['sat_tone', -35.4, '\u221235 %'], ['blend', 99.6, '100 %'],
    ['afilter_depth', 2, '2.0 oct'],
    ['comp_ratio', 3, '3.0 : 1'], ['comp_ratio', 12.4, '12 : 1'],
    ['eq_lmq', 1, '1.00'], ['tape_sat', 49.6, '50'],
    ['delay_div', 3, '1/8 D'], ['delay_div', 9, '1/16'], ['afilter_div', 0.4, '4 bars'],
    ['eq_lcon', 1, 'On'], ['fxboard_chOn', 0, 'Off'],
  ];
  const got = await page.evaluate((c) => c.map(([id, v]) => window.__brm.fmt(window.__brm.SPEC[id], v)), cases);
  assert.deepEqual(got, cases.map((c) => c[2]));
  await context.close();
});

test('positions: a log range meets in its geometric middle, choices in whole steps', async () => {
  const { context, page } = await openPage(browser);
  const r = await page.evaluate(() => {
    const { SPEC, toN, fromN } = window.__brm;
    return {
      mid: fromN(SPEC.eq_lcfreq, 0.5), back: toN(SPEC.eq_lcfreq, fromN(SPEC.eq_lcfreq, 0.3)),
      lin: fromN(SPEC.in, 0.25), over: fromN(SPEC.in, 1.7), under: fromN(SPEC.verb_decay, -1),
      steps: [0, 0.07, 0.08, 0.5, 0.99, 1].map((n) => fromN(SPEC.afilter_div, n)),
      choiceN: toN(SPEC.delay_div, 5),
    };
  });
  assert.ok(Math.abs(r.mid - Math.sqrt(20 * 1000)) < 1e-9, String(r.mid));
  assert.ok(Math.abs(r.back - 0.3) < 1e-12);
  assert.equal(r.lin, -12);
  assert.equal(r.over, 24);
  assert.ok(Math.abs(r.under - 0.2) < 1e-12);
  assert.deepEqual(r.steps, [0, 0, 1, 4, 7, 7]);
  assert.equal(r.choiceN, 1);
  await context.close();
});

test('setParam clamps and rounds, repaints, and sends only real changes to the plug-in', async () => {
  const { context, page } = await hostedFace();
  const run = (calls) => page.evaluate((c) => c.forEach(([id, v, src]) => window.__brm.setParam(id, v, src)), calls);

  await run([['in', 30, 'ui'], ['in', 24, 'ui'], ['out', -7.25, 'ui']]);
  assert.deepEqual(await sent(page), [{ t: 'set', id: 'in', v: 24 }, { t: 'set', id: 'out', v: -7.25 }]);
  assert.equal(await text(page.locator('#mKnobs .knob').first()), '+24.0 dB');

  // Choices round and stay in their list; toggles go out as booleans.
  await run([['delay_div', 2.6, 'ui'], ['delay_div', -4, 'ui'], ['afilter_div', 99, 'flavour'],
    ['eq_lcon', 0.3, 'ui'], ['eq_lcon', 5, 'ui'], ['fxboard_chOn', 0, 'ui']]);
  assert.deepEqual(await sent(page), [
    { t: 'set', id: 'delay_div', v: 3 }, { t: 'set', id: 'delay_div', v: 0 }, { t: 'set', id: 'afilter_div', v: 7 },
    { t: 'set', id: 'eq_lcon', v: true }, { t: 'set', id: 'fxboard_chOn', v: false },
  ]);
  assert.deepEqual(await page.evaluate(() => [window.__brm.MV.delay.div, window.__brm.MV.afilter.div, window.__brm.V.eq_lcon]), [0, 7, 1]);

  // Unknown ids and anything but a number change nothing.
  await run([['nope', 1, 'ui'], ['in', NaN, 'ui'], ['in', '3', 'ui'], ['in', null, 'ui'], ['bypass', true, 'ui']]);
  assert.deepEqual(await sent(page), []);
  assert.equal(await value(page, 'in'), 24);

  // A value from the plug-in is shown but never echoed back.
  await run([['in', -3, 'host'], ['bypass', 1, 'host']]);
  assert.deepEqual(await sent(page), []);
  assert.equal(await text(page.locator('#mKnobs .knob').first()), '\u22123.0 dB');
  assert.equal(await page.locator('#power').textContent(), 'Off');
  await context.close();
});

test('a knob follows a vertical drag, finer with Shift, as one gesture, at any window scale', async () => {
  // Inside the plug-in at 930 x 615 the face is scaled by 0.75: 37.5 window pixels are 50 face pixels.
  const { context, page } = await hostedFace({ width: 930, height: 615 });
  const input = page.locator('#mKnobs .knob').first();
  assert.equal(await input.getAttribute('aria-label'), 'Input');
  await dragBy(page, input, 37.5);
  assert.equal(await text(input), '+12.0 dB'); // a quarter of the sweep: 0.25 x 48 dB
  const msgs = await sent(page);
  assert.deepEqual(msgs[0], { t: 'grab', id: 'in', v: true });
  assert.deepEqual(msgs.at(-1), { t: 'grab', id: 'in', v: false });
  assert.ok(msgs.slice(1, -1).length >= 2 && msgs.slice(1, -1).every((m) => m.t === 'set' && m.id === 'in'));
  assert.equal(msgs.at(-2).v, 12);
  assert.equal(await input.getAttribute('aria-valuetext'), '+12.0 dB');
  assert.equal(await input.evaluate((e) => document.activeElement === e), true);
  assert.equal(await input.evaluate((e) => e.classList.contains('drag')), false);

  // Pressing Shift mid-drag carries on from where the value is, at 900 pixels per sweep.
  await page.evaluate(() => window.__brm.setParam('in', 0, 'ui'));
  await dragBy(page, input, 37.5, { shiftAt: true, shiftDy: 67.5 });
  const v = await value(page, 'in');
  const want = 12 + ((1 + 67.5) / 0.75 / 900) * 48; // the coarse quarter, then the fine part
  assert.ok(Math.abs(v - want) < 0.2, `${v} vs ${want}`);
  await context.close();
});

test('a knob in the browser preview follows the size menu\'s zoom', async () => {
  const { context, page } = await openPage(browser, { width: 2000, height: 1300 });
  await page.selectOption('#winSize', '1.5');
  const out = page.locator('#mKnobs .knob').nth(1);
  await dragBy(page, out, -75); // 75 window pixels down at 150 % are 50 face pixels
  assert.equal(await text(out), '\u221212.0 dB');
  await context.close();
});

test('wheel notches, arrow keys and double click on knobs', async () => {
  const { context, page } = await openPage(browser);
  const input = page.locator('#mKnobs .knob').first();
  await input.hover();
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => window.__brm.V.in !== 0);
  assert.equal(await text(input), '+0.6 dB'); // 0.012 of 48 dB
  await page.keyboard.down('Shift');
  await page.mouse.wheel(0, 100);
  await page.keyboard.up('Shift');
  await page.waitForFunction(() => Math.abs(window.__brm.V.in - 0.48) < 1e-9);

  await input.focus();
  await page.keyboard.press('ArrowUp');
  assert.ok(Math.abs(await value(page, 'in') - (0.48 + 0.96)) < 1e-9);
  await page.keyboard.press('Shift+ArrowLeft');
  assert.ok(Math.abs(await value(page, 'in') - (1.44 - 0.192)) < 1e-9);
  await input.dblclick();
  assert.equal(await value(page, 'in'), 0);
  assert.equal(await page.evaluate(() => window.scrollY), 0);

  // A choice knob moves one entry per notch, per key and in steps of a drag.
  const note = await place(page, 'knob', 'delay_div');
  assert.equal(await text(note), '1/8');
  assert.equal(await note.locator('.tick').count(), 6);
  await note.hover();
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => window.__brm.V.delay_div === 3);
  assert.equal(await text(note), '1/8 D');
  await note.focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.equal(await text(note), '1/4');
  await dragBy(page, note, 64); // 160 pixels a sweep of five steps: 64 pixels are two
  assert.equal(await text(note), '1/8 D');
  await note.dblclick();
  assert.equal(await text(note), '1/8');
  await context.close();
});

test('a log knob is at its geometric middle half-way up', async () => {
  const { context, page } = await openPage(browser);
  const cut = await place(page, 'knob', 'eq_lcfreq');
  assert.equal(await cut.locator('.kl').textContent(), 'Low Cut Freq');
  await page.evaluate(() => window.__brm.setParam('eq_lcfreq', 20, 'ui'));
  assert.equal(await cut.locator('.arc').getAttribute('d'), ''); // nothing to draw at the start
  await dragBy(page, cut, 100);
  assert.equal(await text(cut), '141 Hz');
  assert.notEqual(await cut.locator('.arc').getAttribute('d'), '');
  assert.equal(await cut.locator('.tick').count(), 11);
  await context.close();
});

test('a stud toggles its value and shows it', async () => {
  const { context, page } = await hostedFace();
  const s = await place(page, 'stud', 'eq_lcon');
  const b = s.locator('button.stud');
  assert.equal(await s.locator('.cap').textContent(), 'Low Cut');
  assert.equal(await b.getAttribute('aria-label'), 'Low Cut');
  assert.equal(await b.getAttribute('aria-pressed'), 'false');
  await b.click();
  assert.equal(await b.getAttribute('aria-pressed'), 'true');
  await b.click();
  assert.equal(await b.getAttribute('aria-pressed'), 'false');
  assert.deepEqual(await sent(page), [{ t: 'set', id: 'eq_lcon', v: true }, { t: 'set', id: 'eq_lcon', v: false }]);

  // A caption of its own, and one that starts on.
  await page.evaluate(() => document.getElementById('probe').remove());
  const chorus = await place(page, 'stud', 'fxboard_chOn');
  assert.equal(await chorus.locator('button').getAttribute('aria-pressed'), 'true');
  await page.evaluate(() => { document.getElementById('probe').appendChild(window.__brm.stud('eq_hcon', 'Cut')); });
  assert.equal(await page.locator('#probe .studBox').nth(1).locator('.cap').textContent(), 'Cut');
  await context.close();
});

test('the master section: input and output knobs, the blend dial and the power button', async () => {
  const { context, page } = await hostedFace();
  assert.deepEqual(await page.locator('#mKnobs .knob.master .kl').allTextContents(), ['Input', 'Output']);
  assert.deepEqual(await page.locator('#mKnobs .knob .kv').allTextContents(), ['0.0 dB', '0.0 dB']);

  const dial = page.locator('#hero .dial');
  assert.equal(await dial.getAttribute('aria-label'), 'Blend: the whole rack against the untouched track');
  assert.equal(await dial.locator('.hv').textContent(), '100 %');
  assert.equal(await dial.locator('.hc').textContent(), 'Blend');
  assert.deepEqual(await page.locator('#hero .heroWords span').allTextContents(), ['Track', 'Instant mix', 'Rack']);
  const scale = (await page.locator('#app').boundingBox()).width / 1240;
  assert.ok(Math.abs((await dial.boundingBox()).width / scale - 172) < 0.5);

  await dragBy(page, dial, -120 * scale); // 240 face pixels a sweep: half-way down
  assert.equal(await dial.locator('.hv').textContent(), '50 %');
  const msgs = await sent(page);
  assert.deepEqual([msgs[0], msgs.at(-1)], [{ t: 'grab', id: 'blend', v: true }, { t: 'grab', id: 'blend', v: false }]);
  assert.deepEqual([msgs.at(-2).t, msgs.at(-2).id], ['set', 'blend']);
  assert.ok(Math.abs(msgs.at(-2).v - 50) < 1e-3, String(msgs.at(-2).v));

  await page.evaluate(() => window.__brm.setParam('blend', 50, 'ui'));
  await dial.hover();
  await page.mouse.wheel(0, 100);
  await page.waitForFunction(() => Math.abs(window.__brm.V.blend - 48.8) < 1e-9);
  await dial.focus();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Shift+ArrowRight');
  assert.ok(Math.abs(await value(page, 'blend') - 47.2) < 1e-9);
  assert.equal(await dial.locator('.hv').textContent(), '47 %');
  await page.evaluate(() => window.__brm.setParam('blend', 0.2, 'ui'));
  assert.equal(await dial.locator('.arc').getAttribute('d'), ''); // below half a percent
  await dial.dblclick();
  assert.equal(await value(page, 'blend'), 100);

  const power = page.locator('#power');
  await sent(page);
  await power.click();
  assert.equal(await power.textContent(), 'Off');
  assert.equal(await power.getAttribute('aria-pressed'), 'false');
  assert.equal(await page.locator('#rackState').textContent(), 'Rack bypassed');
  assert.equal(await page.locator('#app').evaluate((e) => e.classList.contains('rackOff')), true);
  await power.click();
  assert.equal(await power.textContent(), 'On');
  assert.equal(await page.locator('#rackState').textContent(), 'Rack on');
  assert.equal(await page.locator('#app').evaluate((e) => e.classList.contains('rackOff')), false);
  assert.deepEqual(await sent(page), [{ t: 'set', id: 'bypass', v: true }, { t: 'set', id: 'bypass', v: false }]);
  await context.close();
});

test('every control the keyboard reaches shows a focus ring; a pointer press shows none', async () => {
  const { context, page } = await openPage(browser);
  await page.locator('.unit[data-id="eq"] button.expand').click(); // the drawer's studs and small knobs too
  await page.locator('body').click({ position: { x: 2, y: 2 } });
  const seen = [];
  for (let i = 0; i < 200; i++) {
    await page.keyboard.press('Tab');
    const f = await page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      const cs = getComputedStyle(e);
      const kind = e.classList.contains('knob') ? 'knob' : e.classList.contains('dial') ? 'dial'
        : e.classList.contains('medal') ? 'medal' : e.tagName.toLowerCase() + (e.className ? '.' + e.className.split(' ')[0] : '');
      return { kind, name: e.getAttribute('aria-label') || e.id || e.textContent.slice(0, 20), ring: e.matches(':focus-visible'),
        style: cs.outlineStyle, width: parseFloat(cs.outlineWidth), colour: cs.outlineColor };
    });
    if (!f || (seen.length && f.name === seen[0].name && f.kind === seen[0].kind)) break;
    seen.push(f);
  }
  const kinds = new Set(seen.map((f) => f.kind));
  for (const k of ['knob', 'dial', 'medal', 'button.stud', 'button.mini', 'button.power', 'button.flstep', 'select', 'button.pill']) {
    assert.ok(kinds.has(k), `${k} among ${[...kinds].join(', ')}`);
  }
  const faint = seen.filter((f) => !f.ring || f.style !== 'solid' || !(f.width >= 2) || f.colour !== 'rgb(241, 217, 160)');
  assert.deepEqual(faint, []);
  // Turned with the mouse, a knob takes the focus without a ring.
  await dragBy(page, page.locator('#mKnobs .knob').first(), 20);
  assert.deepEqual(await page.evaluate(() => [document.activeElement.dataset.id, document.activeElement.matches(':focus-visible')]),
    ['in', false]);
  await context.close();
});

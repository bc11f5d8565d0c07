// The page on its own in headless Chromium: Play runs the drum loop through the chain of the
// modules' own worklet processors, the meters and the latency read-out follow, and the chain,
// bypass and stop act on the sound. Inside the plug-in none of it runs.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { openPage, root } from './serve.mjs';

const browser = await chromium.launch({
  executablePath: process.env.BRELM_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--unsafely-treat-insecure-origin-as-secure=http://brelm.page',
         '--autoplay-policy=no-user-gesture-required'],
});
test.after(() => browser.close());

const FILES = { gate: 'gate-dsp.js', denoise: 'denoise-dsp.js', comp: 'comp-dsp.js', deess: 'deess-dsp.js', sat: 'sat-dsp.js',
  tape: 'tape-dsp.js', afilter: 'afilter-dsp.js', fxboard: 'fxboard-dsp.js', delay: 'delay-dsp.js', verb: 'verb-dsp.js',
  limit: 'limit-dsp.js' };
// Every module has its script in the tree: none may be passed by.
const present = Object.keys(FILES).filter((id) => fs.existsSync(path.join(root, 'web', FILES[id])));

// Every worklet node the page makes and every connection between audio nodes, by processor name.
async function previewPage() {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => {
    window.__made = [];
    window.__links = [];
    window.__posts = [];
    window.__faults = [];
    window.__metered = {};
    const ids = new WeakMap();
    const Real = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Real {
      constructor(ctx, name, o) {
        super(ctx, name, o);
        window.__made.push(name);
        ids.set(this, name);
        const post = this.port.postMessage.bind(this.port);
        this.port.postMessage = (m) => { window.__posts.push([name, m]); post(m); };
        this.port.addEventListener('message', (e) => { if (e.data && e.data.type === 'fault') window.__faults.push([name, e.data.message]); });
        // When each node last sent a meter, by the order the nodes were made.
        const k = window.__made.length - 1;
        this.port.addEventListener('message', (e) => { if (e.data && e.data.type === 'meter') window.__metered[k] = performance.now(); });
      }
    };
    const connect = AudioNode.prototype.connect;
    AudioNode.prototype.connect = function (to, ...rest) {
      if (ids.has(this) || ids.has(to)) window.__links.push([ids.get(this) || 'other', ids.get(to) || 'other']);
      return connect.call(this, to, ...rest);
    };
  });
  return { context, page };
}

const play = async (page) => {
  await page.locator('#play').click();
  await page.waitForFunction(() => window.__brm.preview.playing, null, { timeout: 20000 });
};
const outHold = (page) => page.evaluate(() => window.__brm.meterShow.outHold);
const pv = (page, f) => page.evaluate(f);

test('Play builds the chain in order, the meters move, the latency shows, Stop stops', async () => {
  const { context, page } = await previewPage();
  assert.equal(await page.locator('#status').textContent(),
    'Preview · press Play: the drum loop runs through the chain, every Lite on its own full plugin’s web DSP (EQ: Verdane Quarl’s filters)');
  await play(page);
  assert.equal(await page.locator('#play').textContent(), 'Stop');
  assert.ok(await page.locator('#play').evaluate((e) => e.classList.contains('on')));

  assert.deepEqual(present, Object.keys(FILES));
  assert.deepEqual(await pv(page, () => Object.keys(window.__brm.preview.failed)), []);
  const order = await page.evaluate(() => window.__brm.order());
  const names = { eq: 'brm-quarl', comp: 'verdane-comp', sat: 'verdane-sat', verb: 'verdane-verb', limit: 'verdane-limit' };
  const expected = order.map((id) => names[id]);
  assert.deepEqual(await pv(page, () => window.__made), expected);
  // Each node feeds the next one in chain order.
  const links = await pv(page, () => window.__links);
  for (let k = 0; k + 1 < expected.length; k++) assert.ok(links.some((l) => l[0] === expected[k] && l[1] === expected[k + 1]), expected[k]);

  await page.waitForFunction(() => window.__brm.meterShow.outHold > -40 && window.__brm.meterShow.inpHold > -40, null, { timeout: 10000 });
  await page.waitForFunction(() => /^Drum loop at 104 BPM → /.test(document.getElementById('status').textContent), null, { timeout: 10000 });
  const st = await page.locator('#status').textContent();
  assert.match(st, / · \d+\.\d kHz$/);
  assert.doesNotMatch(st, /not in the preview/);
  // The saturator's and limiter's delays reach the latency read-out once their meters report: the
  // read-out is the chain's sum, never 0 (a timeout here fails the test).
  await page.waitForFunction(() => {
    const P = window.__brm.preview, sum = window.__brm.order().reduce((a, id) => a + (P.lat[id] || 0), 0);
    return P.lat.sat > 0 && P.lat.limit > 0 && P.latNow === sum;
  }, null, { timeout: 10000 });
  const lat = await pv(page, () => [window.__brm.preview.latNow, window.__brm.preview.ctx.sampleRate]);
  assert.ok(lat[0] > 0, `latency ${lat[0]}`);
  assert.equal(await page.locator('#latMs').textContent(), (lat[0] / lat[1] * 1000).toFixed(1) + ' ms');

  await page.locator('#play').click();
  assert.equal(await page.locator('#play').textContent(), 'Play');
  assert.equal(await pv(page, () => window.__brm.preview.playing), false);
  await page.waitForTimeout(300);
  const before = await outHold(page);
  await page.waitForTimeout(1500);
  assert.ok(await outHold(page) < before - 5, 'the meter falls once stopped');
  await context.close();
});

test('a chain change rewires: a removed module loses its node, an added one gets a new node with its values', async () => {
  const { context, page } = await previewPage();
  await play(page);
  await page.locator('.medal[data-id="sat"]').click();
  assert.equal(await pv(page, () => 'sat' in window.__brm.preview.nodes), false);
  await page.evaluate(() => window.__brm.setParam('sat_drive', 30, 'ui'));
  await page.locator('.medal[data-id="sat"]').click();
  assert.ok(await pv(page, () => 'sat' in window.__brm.preview.nodes));
  assert.equal((await pv(page, () => window.__made)).filter((n) => n === 'verdane-sat').length, 2);
  const sat = (await pv(page, () => window.__posts)).filter((p) => p[0] === 'verdane-sat' && p[1].type === 'state').pop()[1].state;
  assert.equal(sat.drive, 30);
  assert.equal(sat.model, 'tape');
  assert.equal(sat.bypass, false);

  // Everything out of the cabinet: the input goes straight to the wet path and the sound still plays.
  for (const id of await page.evaluate(() => window.__brm.order())) await page.locator(`.medal[data-id="${id}"]`).click();
  assert.deepEqual(await pv(page, () => Object.keys(window.__brm.preview.nodes)), []);
  await page.waitForFunction(() => /nothing \(the cabinet is empty\)/.test(document.getElementById('status').textContent));
  await page.waitForTimeout(1500);
  assert.ok(await outHold(page) > -40);
  assert.equal(await pv(page, () => window.__brm.preview.latNow), 0);
  await context.close();
});

test('bypass plays the untouched input, aligned, at unity; the rack gains glide to their values', async () => {
  const { context, page } = await previewPage();
  await play(page);
  const gains = () => page.evaluate(() => {
    const P = window.__brm.preview;
    return [P.inGain.gain.value, P.wet.gain.value, P.dry.gain.value, P.outGain.gain.value].map((v) => +v.toFixed(3));
  });
  await page.evaluate(() => { window.__brm.setParam('blend', 25, 'ui'); window.__brm.setParam('out', -6, 'ui'); window.__brm.setParam('in', 6, 'ui'); });
  await page.waitForTimeout(600);
  assert.deepEqual(await gains(), [1.995, 0.25, 0.75, 0.501]);
  await page.locator('#power').click();
  await page.waitForTimeout(600);
  // The dry path runs behind the input gain, so bypassed it takes that gain off again.
  assert.deepEqual(await gains(), [1.995, 0, 0.501, 1]);
  await page.waitForTimeout(800);
  assert.ok(await outHold(page) > -40, 'the dry path still sounds');
  await context.close();
});

test('a knob turned many times within a frame sends one state', async () => {
  const { context, page } = await previewPage();
  await play(page);
  const n = await page.evaluate(() => new Promise((resolve) => {
    const port = window.__brm.preview.nodes.comp.port, real = port.postMessage.bind(port);
    let sent = 0;
    port.postMessage = (m) => { if (m.type === 'state') sent++; real(m); };
    requestAnimationFrame(() => {
      for (let k = 0; k < 20; k++) window.__brm.setParam('comp_thr', -10 - k, 'ui');
      requestAnimationFrame(() => requestAnimationFrame(() => resolve(sent)));
    });
  }));
  assert.equal(n, 1);
  await context.close();
});

test('inside the plug-in the preview stays off', async () => {
  const { context, page } = await openPage(browser, { hosted: true });
  await page.waitForTimeout(300);
  assert.equal(await pv(page, () => window.__brm.preview.ctx), null);
  assert.equal(await page.locator('#pvCtl').isVisible(), false);
  await context.close();
});

test('every module plays in a full cabinet, the tape among them, and none is named as left out', async () => {
  const { context, page } = await previewPage();
  await play(page);
  const out = await page.evaluate(() => window.__brm.order());
  for (const id of Object.keys(FILES)) if (!out.includes(id)) await page.locator(`.medal[data-id="${id}"]`).click();
  const order = await page.evaluate(() => window.__brm.order());
  assert.equal(order.length, 12);
  assert.deepEqual(await pv(page, () => Object.keys(window.__brm.preview.nodes)).then((k) => k.sort()), order.slice().sort());
  assert.ok((await pv(page, () => window.__made)).includes('verdane-tape'));
  // The tape's meter reports its latency (15 ips studio deck: 80 + 31 + the 0.5 ms room).
  await page.waitForFunction(() => window.__brm.preview.lat.tape > 0, null, { timeout: 10000 });
  const [tapeLat, rate] = await pv(page, () => [window.__brm.preview.lat.tape, window.__brm.preview.ctx.sampleRate]);
  assert.equal(tapeLat, 111 + Math.max(2, Math.round(rate * 0.5 / 1000)));
  await page.waitForTimeout(1500);
  assert.ok(await outHold(page) > -40, 'sound through the full chain');
  assert.doesNotMatch(await page.locator('#status').textContent(), /not in the preview/);
  assert.deepEqual(await pv(page, () => window.__faults), []);
  await context.close();
});

test('modules taken out of the chain stop: after twenty edits only the chain\'s own processors still run', async () => {
  const { context, page } = await previewPage();
  await play(page);
  for (let k = 0; k < 20; k++) await page.locator('.medal[data-id="sat"]').click();
  assert.equal(await pv(page, () => 'sat' in window.__brm.preview.nodes), true);
  await page.waitForTimeout(1000);
  const live = await pv(page, () => {
    const now = performance.now();
    return Object.keys(window.__metered).filter((k) => now - window.__metered[k] < 400).map((k) => window.__made[k]);
  });
  assert.deepEqual(live.sort(), Object.keys(await pv(page, () => window.__brm.preview.nodes)).map((id) =>
    ({ eq: 'brm-quarl', comp: 'verdane-comp', sat: 'verdane-sat', verb: 'verdane-verb', limit: 'verdane-limit' })[id]).sort());
  assert.equal(live.filter((n) => n === 'verdane-sat').length, 1);
  await context.close();
});

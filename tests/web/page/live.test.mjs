// The face following the plug-in, in headless Chromium inside a fake plug-in: parameter values
// and the engine's chain order adopted under their hold-offs (timed against real state events),
// and the engine's reports collected into the face's live store.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

async function hostedFace(opts = {}) {
  const o = await openPage(browser, { hosted: true, ...opts });
  await o.page.evaluate(() => { window.__deliver('ovState', { p: {} }); window.__sent.length = 0; });
  return o;
}
const deliver = (page, d) => page.evaluate((x) => window.__deliver('ovState', x), d);
const sent = (page) => page.evaluate(() => { const s = window.__sent.map((x) => x[1]); window.__sent.length = 0; return s; });
const values = (page, ids) => page.evaluate((i) => i.map((id) => window.__brm.V[id]), ids);
const cases = (page) => page.locator('#rackList .unit').evaluateAll((u) => u.map((e) => e.dataset.id));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

test('host values reach every kind of control and are never sent back', async () => {
  const { context, page } = await hostedFace();
  await deliver(page, { p: { in: -6, bypass: true, eq_lcon: true, delay_div: 3, verb_decay: 30, comp_thr: '-10',
    nope: 4, fxboard_chOn: false }, x: {} });
  assert.deepEqual(await values(page, ['in', 'bypass', 'eq_lcon', 'delay_div', 'verb_decay', 'comp_thr', 'fxboard_chOn']),
    [-6, 1, 1, 3, 20, -18, 0]);
  assert.equal(await page.locator('#mKnobs .knob .kv').first().textContent(), '\u22126.0 dB');
  assert.equal(await page.locator('#rackState').textContent(), 'Rack bypassed');
  assert.equal(await page.evaluate(() => window.__brm.MV.delay.div), 3);
  assert.deepEqual(await sent(page), []);
  // A state event without values, or not an object at all, changes nothing.
  await deliver(page, { x: {} });
  await deliver(page, 'p');
  await deliver(page, { p: [1, 2] });
  assert.deepEqual(await values(page, ['in', 'bypass']), [-6, 1]);
  await context.close();
});

test('the face holds its own value for 250 ms after sending it, and while its knob is held', async () => {
  const { context, page } = await hostedFace();
  const input = page.locator('#mKnobs .knob').first();
  await input.hover();
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(() => window.__brm.V.in !== 0);
  const mine = (await values(page, ['in']))[0];
  // A slower round trip still carries the old value: it must not undo the move.
  const since = await page.evaluate(() => {
    window.__deliver('ovState', { p: { in: 0, out: 3 } });
    return performance.now() - window.OVHost.touched.in;
  });
  assert.ok(since < 250, String(since));
  assert.deepEqual(await values(page, ['in', 'out']), [mine, 3]); // another parameter is taken at once
  await pause(300);
  await deliver(page, { p: { in: -2 } });
  assert.deepEqual(await values(page, ['in']), [-2]);

  // Held without moving: nothing was sent, yet the host's value waits for the release.
  const b = await input.locator('svg').boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
  await page.mouse.down();
  await pause(300);
  await deliver(page, { p: { in: 5 } });
  assert.deepEqual(await values(page, ['in']), [-2]);
  await page.mouse.up();
  await deliver(page, { p: { in: 5 } });
  assert.deepEqual(await values(page, ['in']), [5]);
  assert.deepEqual((await sent(page)).filter((m) => m.t === 'set').map((m) => m.id), ['in']);
  await context.close();
});

test('the engine\'s chain order is taken 600 ms after the face last sent one, and never mid-drag', async () => {
  const { context, page } = await hostedFace();
  const engine = ['eq', 'comp', 'sat', 'verb', 'limit'];
  await page.locator('.medal[data-id="delay"]').click();
  await deliver(page, { p: {}, x: { order: engine } });
  await pause(300);
  await deliver(page, { p: {}, x: { order: engine } });
  assert.deepEqual(await cases(page), ['eq', 'comp', 'sat', 'verb', 'delay', 'limit']);
  await pause(350);
  await deliver(page, { p: {}, x: { order: ['limit', 'gate'] } }); // say after a project was loaded
  assert.deepEqual(await cases(page), ['limit', 'gate']);
  assert.equal(await page.locator('#chainText').textContent(), 'Limit · Gate');
  assert.equal(await page.locator('.medal[data-id="gate"] .badge').textContent(), 'II');
  assert.deepEqual((await sent(page)).map((m) => m.v.order), [['eq', 'comp', 'sat', 'verb', 'delay', 'limit']]);

  // While a medallion is held over the master pane, the engine's order waits.
  const m = await page.locator('.medal[data-id="tape"]').boundingBox();
  const master = await page.locator('.pane.master').boundingBox();
  await page.mouse.move(m.x + m.width / 2, m.y + m.height / 2);
  await page.mouse.down();
  await page.mouse.move(master.x + 50, master.y + 50, { steps: 5 });
  await deliver(page, { x: { order: ['verb'] } });
  assert.deepEqual(await cases(page), ['limit', 'gate']);
  await page.mouse.up();
  await deliver(page, { x: { order: ['verb'] } });
  assert.deepEqual(await cases(page), ['verb']);
  assert.deepEqual(await sent(page), []);
  await context.close();
});

test('an order from the engine keeps only known modules, each once, and is never read as markup', async () => {
  const { context, page } = await hostedFace();
  await deliver(page, { x: { order: ['verb', 'nope', 'eq', 'verb', 3, null, '<img src=x onerror="window.__hit=1">', 'Comp', 'sat'] } });
  assert.deepEqual(await cases(page), ['verb', 'eq', 'sat']);
  assert.equal(await page.locator('#rackList img, #chainText img').count(), 0);
  assert.equal(await page.evaluate(() => window.__hit), undefined);
  // Anything but an array leaves the chain alone; an empty array empties it.
  for (const order of ['eq,comp', { 0: 'eq' }, 7]) await deliver(page, { x: { order } });
  assert.deepEqual(await cases(page), ['verb', 'eq', 'sat']);
  await deliver(page, { x: { order: [] } });
  assert.deepEqual(await cases(page), []);
  assert.equal(await page.locator('#empty').isVisible(), true);
  await context.close();
});

test('engine reports fill the rack\'s live values and each module\'s live entry', async () => {
  // The page's clock stands still, so no frame takes the collected values in between.
  const { context, page } = await hostedFace({ clock: true });
  const live = () => page.evaluate(() => JSON.parse(JSON.stringify({ rack: window.__brm.rack, LIVE: window.__brm.LIVE })));
  const long = Array.from({ length: 600 }, () => 0.5);
  await deliver(page, {
    p: {}, sr: 44100,
    x: {
      order: ['eq', 'comp', 'sat', 'verb', 'limit'], lat: 96, inPk: 0.5, outPk: 'loud',
      mods: {
        eq: { spec: [-40, -6, 'x', null], sr: 44100 },
        comp: { live: true, sr: 44100, post: [
          { type: 'meter', inPk: 0.3, outPk: 0.2, gr: -4, live: true },
          { type: 'meter', inPk: 0.1, outPk: 0.6, gr: -6.5, live: true }] },
        limit: { type: 'meter', live: true, outPk: 0.9, gr: -3, clip: 1.5, red: -2, hist: [1, 2, 3], spectrum: long, name: 'x' },
        deess: { type: 'spectrum', outPk: 1 },
        gate: { type: 'meter', live: false, outPk: 1 },
        nope: { type: 'meter', outPk: 1 },
      },
    },
  });
  // A second report before the next frame: the peaks keep their largest.
  await page.evaluate(() => window.BRM.feed({ inPk: 0.2, outPk: 0.7, mods: { limit: { type: 'meter', gr: -1, clip: 0, red: -1, outPk: 0.4 } } }));
  const { rack, LIVE } = await live();
  assert.deepEqual(rack, { inPk: 0.5, outPk: 0.7, lat: 96, sr: 44100 });
  assert.deepEqual(Object.keys(LIVE).sort(), ['comp', 'eq', 'limit']);
  assert.ok(Math.abs(LIVE.eq.out - 1) < 1e-12, String(LIVE.eq.out)); // the loudest band at -6 dB
  assert.deepEqual([LIVE.comp.out, LIVE.comp.inp, LIVE.comp.gr], [0.6, 0.3, 6.5]);
  assert.deepEqual([LIVE.limit.out, LIVE.limit.gr], [0.9, 4.5]); // its clipping adds to the reduction
  assert.deepEqual(LIVE.limit.mx, { clip: 1.5, red: 2 });
  assert.deepEqual([LIVE.limit.r.red, LIVE.limit.r.hist, LIVE.limit.r.spectrum, LIVE.limit.r.name], [-1, [1, 2, 3], undefined, undefined]);
  const stamp = await page.evaluate(() => performance.now()); // the page's clock stands still
  assert.deepEqual([LIVE.limit.at, LIVE.comp.at], [stamp, stamp]);
  assert.equal(await page.evaluate(() => window.__brm.lastReport()), stamp);

  // The Out meter takes what leaves the strip, the plug-in's own peak, when the state has one:
  // bypassed, the chain's output is not what is heard.
  await page.evaluate(() => { window.__brm.rack.inPk = 0; window.__brm.rack.outPk = 0; });
  await deliver(page, { p: { bypass: true }, x: { inPk: 0.5, outPk: 0.9 }, peak: 0.1 });
  assert.deepEqual([(await live()).rack.inPk, (await live()).rack.outPk], [0.5, 0.1]);

  // Module ids that only look like object members are no modules.
  await page.evaluate(() => window.BRM.feed(JSON.parse('{"mods":{"__proto__":{"outPk":1},"constructor":{"outPk":1},"toString":{"outPk":1}}}')));
  assert.deepEqual(Object.keys((await live()).LIVE).sort(), ['comp', 'eq', 'limit']);
  await context.close();
});

// The frame loop in headless Chromium inside a fake plug-in, with the page's clock under the
// test's hand: the rack meters and their holds, the Delay read-out, the worlds following (and
// letting go of) their modules' reports, the ley line's stones, and the status line.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

async function face() {
  const o = await openPage(browser, { hosted: true, clock: true });
  await o.page.evaluate(() => { window.__deliver('ovState', { p: {}, sr: 48000 }); window.__sent.length = 0; });
  await o.context.clock.runFor(50);
  return { ...o, run: (ms) => o.context.clock.runFor(ms) };
}
const feed = (page, x) => page.evaluate((v) => window.__deliver('ovState', { p: {}, x: v }), x);
const text = (page, sel) => page.locator(sel).textContent();
// What the meters' canvas shows over a bar, read from its pixels down the bar's middle: the fill
// (the opaque rows up from the bar's foot) as % of the bar's inside, and whether a hold mark
// shows above it.
const barOf = (page, id) => page.evaluate((barId) => {
  const c = document.getElementById('meterGlass'), b = document.getElementById(barId);
  const k = c.width / c.getBoundingClientRect().width * parseFloat(getComputedStyle(document.getElementById('app')).zoom || 1);
  const x = Math.floor((b.offsetLeft - c.offsetLeft + b.offsetWidth / 2) * k), y = b.offsetTop - c.offsetTop + b.clientTop;
  const top = Math.round(y * k), foot = Math.round((y + b.clientHeight) * k);
  const px = c.getContext('2d').getImageData(x, top, 1, foot - top).data;
  const lit = (row) => px[4 * row + 3] > 0;
  let n = 0;
  while (n < foot - top && lit(foot - top - 1 - n)) n++;
  let hold = false;
  for (let row = 0; row < foot - top - n; row++) if (lit(row)) hold = true;
  return { fill: n / (foot - top) * 100, hold, row: 100 / (foot - top) };
}, id);
// A hold mark level with the fill's top adds its own row to the fill read from the pixels.
const nearFill = async (page, id, want, tol, what) => {
  const b = await barOf(page, id);
  near(b.fill, want, tol + b.row, what);
};
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} against ${b}`);
// A meter's number, which a frame or two of fall may have moved by a tenth.
const dB = async (page, sel) => parseFloat((await text(page, sel)).replace('\u2212', '-'));

test('the rack meters jump to a peak, fall 26 dB a second, and their holds 8 dB a second', async () => {
  const { context, page, run } = await face();
  assert.equal(await text(page, '#nIn'), '\u2014');
  await feed(page, { inPk: 0.5, outPk: 0.25, lat: 96 });
  await run(20);
  near(await dB(page, '#nIn'), -6.02, 0.2, 'input hold');
  near(await dB(page, '#nOut'), -12.04, 0.2, 'output hold');
  assert.match(await text(page, '#nIn'), /^\u22126\.\d$/);
  await nearFill(page, 'mIn', (60 - 6.0206) / 60 * 100, 0.8, 'input fill');
  await run(1000);
  await nearFill(page, 'mIn', (60 - 32.02) / 60 * 100, 1, 'input fill a second later');
  near(await dB(page, '#nIn'), -14.02, 0.2, 'input hold a second later');
  assert.equal((await barOf(page, 'mIn')).hold, true, 'the hold mark above the fill');
  await run(6000);
  assert.equal(await text(page, '#nIn'), '\u2014');
  assert.deepEqual(await barOf(page, 'mIn').then((b) => [b.fill, b.hold]), [0, false]);
  assert.equal(await text(page, '#latMs'), '2.0 ms');
  await page.evaluate(() => window.__deliver('ovState', { p: {}, sr: 44100, x: { lat: 96 } }));
  await run(20);
  assert.equal(await text(page, '#latMs'), '2.2 ms');

  // A frame that comes five seconds late counts as a tenth of a second (measured from what the
  // meter showed before it, which one or two frames may have drawn).
  await feed(page, { inPk: 0.5 });
  await run(20);
  const shown = await page.evaluate(() => window.__brm.meterShow.inp);
  near(shown, -6.02, 0.5, 'shown before the gap');
  await context.clock.fastForward(5000);
  near(await page.evaluate(() => window.__brm.meterShow.inp), shown - 2.6, 0.05, 'shown after the gap');
  near(await dB(page, '#nIn'), -6.82, 0.2, 'hold after the gap');
  await context.close();
});

test('a case\'s world follows its module\'s reports, lets go after 450 ms, and stands still when dormant', async () => {
  const { context, page, run } = await face();
  const sc = () => page.evaluate(() => ({ ...window.__brm.SC.comp, r: undefined }));
  const read = () => text(page, '.unit[data-id="comp"] .readout');
  assert.equal(await read(), 'Waiting for sound');
  const report = { mods: { comp: { live: true, post: [{ type: 'meter', inPk: 1, outPk: 1, gr: -14, live: true }] } } };
  for (let i = 0; i < 20; i++) { await feed(page, report); await run(16); }
  assert.match(await read(), /^Press \u22121[34]\.\d dB$/); // 14 dB, falling 20 dB a second between reports
  let s = await sc();
  assert.ok(s.fresh && s.lvl > 0.95 && s.work > 0.85 && s.inL > 0.95, JSON.stringify(s));

  await run(300);
  assert.equal((await sc()).fresh, true);
  await run(200); // the last report is now 500 ms old
  assert.equal(await read(), 'Waiting for sound');
  s = await sc();
  near(s.lvl, 1 - 0.9 * 0.5, 0.03, 'level half a second after the last report'); // 0.9 a second, from the last
  assert.equal(s.grShow, 0);
  await run(400);
  near((await sc()).lvl, 1 - 0.9 * 0.9, 0.03, 'level 0.9 s after the last report');

  // Switched off: "Dormant" and a still picture, whatever it is sent.
  await page.locator('.unit[data-id="comp"] .pw').click();
  await run(2000);
  const pixels = () => page.locator('.unit[data-id="comp"] .glass canvas').evaluate((c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0;
    for (let i = 0; i < d.length; i++) h = (Math.imul(h, 31) + d[i]) | 0;
    return [c.width > 0, h];
  });
  const t0 = (await sc()).t, p0 = await pixels();
  await feed(page, report);
  await run(100);
  assert.equal(await read(), 'Dormant');
  assert.equal((await sc()).t, t0);
  assert.ok((await sc()).work < 1e-3); // let go of, though it was sent more
  await run(1500);
  assert.deepEqual(await pixels(), p0);
  // Back on, its world moves again (in silence its snow falls a few pixels a second, so the scene is
  // painted again once a flake has moved visibly).
  await page.locator('.unit[data-id="comp"] .pw').click();
  await run(400);
  assert.notDeepEqual(await pixels(), p0);
  await context.close();
});

test('the ley line\'s stones glow with their modules\' level, and stay dark while the rack is bypassed', async () => {
  const { context, page, run } = await face();
  const stone = (id) => page.evaluate((id) => {
    const c = document.getElementById('ley'), u = document.querySelector(`.unit[data-id="${id}"]`);
    const k = c.width / c.getBoundingClientRect().width * (parseFloat(getComputedStyle(document.getElementById('app')).zoom) || 1);
    const d = c.getContext('2d').getImageData(Math.floor(13 * k), Math.floor((u.offsetTop + 52) * k), 1, 1).data;
    return d[0] + d[1] + d[2];
  }, id);
  const loud = { inPk: 1, outPk: 1, mods: { sat: { type: 'meter', live: true, outPk: 1, inPk: 1, heat: 4 } } };
  for (let i = 0; i < 10; i++) { await feed(page, loud); await run(33); }
  const lit = await stone('sat'), quiet = await stone('verb');
  assert.ok(lit > quiet + 150, `${lit} against ${quiet}`);
  await page.evaluate(() => window.__brm.setParam('bypass', 1, 'host'));
  for (let i = 0; i < 10; i++) { await feed(page, loud); await run(33); }
  const dark = await stone('sat');
  assert.ok(dark < lit - 150, `${dark} against ${lit}`);
  near(dark, quiet, 40, 'a bypassed stone against a silent one');
  await context.close();
});

test('the status line names the chain and its delay, waits for the plugin, and lets a message stand 2.6 s', async () => {
  const { context, page, run } = await face();
  await feed(page, { lat: 96 });
  await run(20);
  assert.equal(await text(page, '#status'), 'Chain \u00b7 EQ \u2192 Comp \u2192 Saturator \u2192 Verb \u2192 Limit \u00b7 2.0 ms');
  await run(1600);
  assert.equal(await text(page, '#status'), 'Chain \u00b7 EQ \u2192 Comp \u2192 Saturator \u2192 Verb \u2192 Limit \u00b7 2.0 ms \u00b7 waiting for the plugin');
  await feed(page, { order: [], lat: 0 });
  await run(20);
  assert.equal(await text(page, '#status'), 'The cabinet is empty \u00b7 click a Lite in the Vault');
  await page.locator('#flavour').selectOption('3');
  await feed(page, {});
  await run(2500);
  assert.equal(await text(page, '#status'), 'Flavour \u00b7 Bass \u00b7 EQ \u2192 Comp \u2192 Saturator \u2192 Limit');
  await feed(page, { lat: 48 });
  await run(200);
  assert.equal(await text(page, '#status'), 'Chain \u00b7 EQ \u2192 Comp \u2192 Saturator \u2192 Limit \u00b7 1.0 ms');
  await context.close();
});

// The Vault and the Cabinet in headless Chromium inside a fake plug-in: clicks on medallions,
// drags of medallions and cases under a real mouse, the remove and power buttons, and the chain
// order each edit sends through the host bridge.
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
const sent = (page) => page.evaluate(() => { const s = window.__sent.map((x) => x[1]); window.__sent.length = 0; return s; });
const orders = async (page) => (await sent(page)).filter((m) => m.t === 'msg').map((m) => m.v);
const cases = (page) => page.locator('#rackList .unit').evaluateAll((u) => u.map((e) => e.dataset.id));
const medal = (page, id) => page.locator(`.medal[data-id="${id}"]`);
const unit = (page, id) => page.locator(`.unit[data-id="${id}"]`);

async function centre(loc) {
  const b = await loc.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
}

// Presses on `from`, moves to (x, y) in steps, runs `during` while still held, then lets go.
async function dragTo(page, from, x, y, during) {
  const a = await centre(from);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(x, y, { steps: 8 });
  const seen = during ? await during() : null;
  await page.mouse.up();
  return seen;
}
// A point just above the middle of a case: a drop there lands before it.
async function above(loc) {
  const b = await loc.boundingBox();
  return [b.x + b.width / 2, b.y + b.height * 0.3];
}
const marks = (page) => page.evaluate(() => ({
  before: [...document.querySelectorAll('.unit.dropBefore')].map((e) => e.dataset.id),
  end: document.getElementById('rackList').classList.contains('dropEnd'),
  ghost: [...document.querySelectorAll('.dragGhost')].map((g) => [g.textContent, g.classList.contains('out')]),
  lifted: [...document.querySelectorAll('.lifted')].map((e) => e.dataset.id),
  dragging: document.getElementById('app').classList.contains('dragging'),
}));

test('the face starts with the default chain in the cabinet and all twelve in the vault', async () => {
  const { context, page } = await hostedFace();
  assert.equal(await page.locator('#vault .medal').count(), 12);
  assert.deepEqual(await cases(page), ['eq', 'comp', 'sat', 'verb', 'limit']);
  assert.deepEqual(await page.locator('.unit .numeral').allTextContents(), ['I', 'II', 'III', 'IV', 'V']);
  assert.equal(await page.locator('#chainText').textContent(), 'EQ · Comp · Saturator · Verb · Limit');
  assert.equal(await page.locator('#modCount').textContent(), '5 / 12');
  assert.equal(await page.locator('#vaultCount').textContent(), '5 in use');
  assert.equal(await page.locator('#empty').isVisible(), false);
  const m = await page.locator('#vault .medal').evaluateAll((all) => all.map((e) => [e.dataset.id, e.classList.contains('in'),
    e.querySelector('.badge').textContent, e.getAttribute('aria-pressed')]));
  assert.deepEqual(m.slice(0, 4), [['gate', false, '', 'false'], ['denoise', false, '', 'false'], ['eq', true, 'I', 'true'], ['comp', true, 'II', 'true']]);
  assert.deepEqual(m.at(-1), ['limit', true, 'V', 'true']);
  const titles = await medal(page, 'verb').evaluate((e) => [e.title, e.getAttribute('role'), e.tabIndex]);
  assert.deepEqual(titles, ['Verb · Ghost Dells · Temples and catacombs', 'button', 0]);
  assert.deepEqual(await sent(page), []); // the starting chain is the engine's: nothing to tell it
  await context.close();
});

test('clicking medallions adds before a closing limiter, removes, and appends at the end', async () => {
  const { context, page } = await hostedFace();
  await medal(page, 'delay').click();
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'comp', 'sat', 'verb', 'delay', 'limit'] }]);
  assert.deepEqual(await cases(page), ['eq', 'comp', 'sat', 'verb', 'delay', 'limit']);
  assert.equal(await medal(page, 'delay').locator('.badge').textContent(), 'V');
  await medal(page, 'limit').click();
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'comp', 'sat', 'verb', 'delay'] }]);
  assert.equal(await medal(page, 'limit').evaluate((e) => e.classList.contains('in')), false);
  await medal(page, 'limit').click();
  await medal(page, 'gate').click(); // the chain ends with the limiter again: the gate goes before it
  assert.deepEqual((await orders(page)).map((o) => o.order), [
    ['eq', 'comp', 'sat', 'verb', 'delay', 'limit'], ['eq', 'comp', 'sat', 'verb', 'delay', 'gate', 'limit']]);
  // Enter and Space on a focused medallion do the same as a click.
  await medal(page, 'comp').focus();
  await page.keyboard.press('Enter');
  await medal(page, 'tape').focus();
  await page.keyboard.press(' ');
  assert.deepEqual((await orders(page)).map((o) => o.order), [
    ['eq', 'sat', 'verb', 'delay', 'gate', 'limit'], ['eq', 'sat', 'verb', 'delay', 'gate', 'tape', 'limit']]);
  assert.equal(await page.locator('#chainText').textContent(), 'EQ · Saturator · Verb · Delay · Gate · Tape · Limit');
  await context.close();
});

test('a medallion dragged into the cabinet lands where the marker shows, with a ghost on the way', async () => {
  const { context, page } = await hostedFace();
  const [x, y] = await above(unit(page, 'sat'));
  const seen = await dragTo(page, medal(page, 'gate'), x, y, () => marks(page));
  assert.deepEqual(seen, { before: ['sat'], end: false, ghost: [['GateFog Portals', false]], lifted: ['gate'], dragging: true });
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'comp', 'gate', 'sat', 'verb', 'limit'] }]);
  assert.deepEqual(await marks(page), { before: [], end: false, ghost: [], lifted: [], dragging: false });
  assert.deepEqual(await page.locator('.unit .numeral').allTextContents(), ['I', 'II', 'III', 'IV', 'V', 'VI']);

  // One already in the chain moves: the limiter to the top, then below the last case.
  const [tx, ty] = await above(unit(page, 'eq'));
  await dragTo(page, medal(page, 'limit'), tx, ty);
  const last = await unit(page, 'verb').boundingBox();
  const end = await dragTo(page, medal(page, 'eq'), last.x + 40, last.y + last.height + 20, () => marks(page));
  assert.deepEqual([end.before, end.end], [[], true]);
  assert.deepEqual((await orders(page)).map((o) => o.order), [
    ['limit', 'eq', 'comp', 'gate', 'sat', 'verb'], ['limit', 'comp', 'gate', 'sat', 'verb', 'eq']]);

  // Dropped outside the cabinet a medallion changes nothing; a short wobble is still a click.
  const masterPane = await centre(page.locator('.pane.master'));
  const out = await dragTo(page, medal(page, 'tape'), masterPane.x, masterPane.y, () => marks(page));
  assert.deepEqual([out.before, out.end, out.ghost], [[], false, [['TapeMercury Streams', false]]]);
  const m = await centre(medal(page, 'tape'));
  await dragTo(page, medal(page, 'tape'), m.x + 3, m.y + 2);
  assert.deepEqual((await orders(page)).map((o) => o.order), [['limit', 'comp', 'gate', 'sat', 'verb', 'eq', 'tape']]);
  await context.close();
});

test('cases reorder by their grips, leave when dropped outside, and a drop in place sends nothing', async () => {
  const { context, page } = await hostedFace();
  const [x, y] = await above(unit(page, 'comp'));
  await dragTo(page, unit(page, 'verb').locator('.grip'), x, y);
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'verb', 'comp', 'sat', 'limit'] }]);
  assert.deepEqual(await cases(page), ['eq', 'verb', 'comp', 'sat', 'limit']);

  // Back onto its own place: before the case that follows it.
  const [sx, sy] = await above(unit(page, 'sat'));
  const still = await dragTo(page, unit(page, 'comp').locator('.grip'), sx, sy, () => marks(page));
  assert.deepEqual([still.before, still.lifted], [['sat'], ['comp']]);
  assert.deepEqual(await orders(page), []);

  // Out of the cabinet: the ghost says so, and the case leaves the chain on release.
  const m = await centre(page.locator('.pane.vault'));
  const out = await dragTo(page, unit(page, 'sat').locator('.grip'), m.x, m.y, () => marks(page));
  assert.deepEqual(out.ghost, [['SaturatorFire Mountains', true]]);
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'verb', 'comp', 'limit'] }]);
  assert.equal(await unit(page, 'sat').count(), 0);
  // A grip that is only pressed does nothing.
  await unit(page, 'eq').locator('.grip').click();
  assert.deepEqual(await orders(page), []);
  await context.close();
});

test('a cancelled press or drag puts everything back as it was', async () => {
  const { context, page } = await hostedFace();
  await page.evaluate(() => window.addEventListener('pointerdown', (e) => { window.__pointer = e.pointerId; }, true));
  const cancel = () => page.evaluate(() => window.dispatchEvent(new PointerEvent('pointercancel', { pointerId: window.__pointer })));
  const calm = { before: [], end: false, ghost: [], lifted: [], dragging: false };
  async function cancelled(from, x, y, seen) {
    const a = await centre(from);
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    if (x !== undefined) await page.mouse.move(x, y, { steps: 8 });
    if (seen) assert.deepEqual(await marks(page), seen);
    await cancel();
    assert.deepEqual(await marks(page), calm);
    await page.mouse.up(); // the release that follows a cancel is nobody's
  }
  // Saturator's case over the Vault, where a release would take it out of the chain.
  const v = await centre(page.locator('.pane.vault'));
  await cancelled(unit(page, 'sat').locator('.grip'), v.x, v.y,
    { before: [], end: false, ghost: [['SaturatorFire Mountains', true]], lifted: ['sat'], dragging: true });
  // The gate's medallion over the cabinet, then only pressed, where a release would add it.
  const [x, y] = await above(unit(page, 'comp'));
  await cancelled(medal(page, 'gate'), x, y,
    { before: ['comp'], end: false, ghost: [['GateFog Portals', false]], lifted: ['gate'], dragging: true });
  await cancelled(medal(page, 'gate'));
  assert.deepEqual(await orders(page), []);
  assert.deepEqual(await cases(page), ['eq', 'comp', 'sat', 'verb', 'limit']);
  assert.equal(await medal(page, 'gate').evaluate((e) => e.classList.contains('in')), false);
  // The next drag works as ever.
  await dragTo(page, medal(page, 'gate'), x, y);
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'gate', 'comp', 'sat', 'verb', 'limit'] }]);
  await context.close();
});

test('the remove buttons empty the cabinet, and twelve cases count I to XII', async () => {
  const { context, page } = await hostedFace();
  for (const id of ['comp', 'eq', 'limit', 'sat', 'verb']) await unit(page, id).locator('button.remove').click();
  assert.deepEqual((await orders(page)).map((o) => o.order.length), [4, 3, 2, 1, 0]);
  assert.equal(await page.locator('#empty').isVisible(), true);
  assert.equal(await page.locator('#chainText').textContent(), 'empty');
  assert.equal(await page.locator('#modCount').textContent(), '0 / 12');
  assert.equal(await page.locator('#vaultCount').textContent(), '0 in use');

  const all = await page.locator('#vault .medal').evaluateAll((m) => m.map((e) => e.dataset.id));
  for (const id of all) await medal(page, id).click();
  assert.equal(await page.locator('#empty').isVisible(), false);
  assert.deepEqual((await orders(page)).at(-1).order,
    ['gate', 'denoise', 'eq', 'comp', 'deess', 'sat', 'tape', 'afilter', 'fxboard', 'delay', 'verb', 'limit']);
  assert.deepEqual(await page.locator('.unit .numeral').allTextContents(),
    ['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X', 'XI', 'XII']);
  assert.equal(await medal(page, 'limit').locator('.badge').textContent(), 'XII');

  // A case that comes back is the same element, with its values.
  await page.evaluate(() => window.__brm.setParam('comp_thr', -30, 'ui'));
  const before = await unit(page, 'comp').evaluate((e) => { window.__comp = e; return e.querySelector('.knob .kv').textContent; });
  await medal(page, 'comp').click();
  await medal(page, 'comp').click();
  assert.equal(await unit(page, 'comp').evaluate((e) => e === window.__comp), true);
  assert.equal(before, '\u221230.0 dB');
  await context.close();
});

test('the cabinet scrolls while a case is dragged near its bottom edge, inside it', async () => {
  const { context, page } = await hostedFace();
  for (const id of ['gate', 'denoise', 'deess', 'tape', 'afilter', 'fxboard', 'delay']) await medal(page, id).click();
  const pane = page.locator('#rackPane');
  assert.equal(await pane.evaluate((e) => e.scrollTop), 0);
  const b = await pane.boundingBox();
  const a = await centre(unit(page, 'eq').locator('.grip'));
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  // Just below the pane, outside it, nothing scrolls.
  for (let i = 0; i < 10; i++) await page.mouse.move(a.x + 40, b.y + b.height + 10 + (i % 2));
  assert.equal(await pane.evaluate((e) => e.scrollTop), 0);
  for (let i = 0; i < 10; i++) await page.mouse.move(a.x + 40, b.y + b.height - 10 - (i % 2));
  const scrolled = await pane.evaluate((e) => e.scrollTop);
  await page.mouse.up();
  assert.ok(scrolled >= 64 && scrolled <= 80, String(scrolled)); // 8 px a move, once past the 5 px start
  await context.close();
});

test('a case\'s power stud switches its module off, and its drawer opens', async () => {
  const { context, page } = await hostedFace();
  const comp = unit(page, 'comp');
  const pw = comp.locator('button.pw');
  assert.deepEqual(await pw.evaluate((e) => [e.title, e.getAttribute('aria-label'), e.getAttribute('aria-pressed')]),
    ['Comp on or off', 'Comp on', 'true']);
  await pw.click();
  assert.deepEqual(await sent(page), [{ t: 'set', id: 'comp_bypass', v: true }]);
  assert.deepEqual(await pw.evaluate((e) => [e.getAttribute('aria-label'), e.getAttribute('aria-pressed')]), ['Comp off', 'false']);
  assert.equal(await comp.evaluate((e) => e.classList.contains('off')), true);
  assert.equal(await medal(page, 'comp').evaluate((e) => e.classList.contains('sleep')), true);
  await pw.click();
  assert.equal(await medal(page, 'comp').evaluate((e) => e.classList.contains('sleep')), false);

  // The drawer holds every control but the bypass, toggles as studs, the rest as small knobs.
  const eq = unit(page, 'eq');
  const expand = eq.locator('button.expand');
  assert.deepEqual(await expand.evaluate((e) => [e.title, e.getAttribute('aria-label'), e.getAttribute('aria-expanded')]),
    ['Show every control', 'Expand EQ', 'false']);
  assert.equal(await eq.locator('.drawer').isVisible(), false);
  await expand.click();
  assert.equal(await eq.locator('.drawer').isVisible(), true);
  assert.equal(await expand.getAttribute('aria-expanded'), 'true');
  // Its five band knobs stay on the case; the other eleven controls sit in the drawer.
  const labels = await eq.locator('.drawer .knob.small .kl, .drawer .studBox .cap').allTextContents();
  assert.equal(labels.length, 11);
  assert.deepEqual(await eq.locator(':scope > .controls .knob .kl').allTextContents(), ['Low Shelf', 'Low Mid', 'High Mid', 'High Shelf', 'Output']);
  assert.deepEqual(await eq.locator('.drawer .studBox .cap').allTextContents(), ['Low Cut', 'High Cut']);
  await expand.click();
  assert.equal(await eq.locator('.drawer').isVisible(), false);
  assert.equal(await eq.locator('button.remove').getAttribute('title'), 'Take this Lite out of the cabinet');
  await context.close();
});

test('inside a scaled window the ghost follows the pointer and drops land as marked', async () => {
  // At 930 x 615 the face is scaled by 0.75.
  const { context, page } = await hostedFace({ width: 930, height: 615 });
  const [x, y] = await above(unit(page, 'comp'));
  const ghost = await dragTo(page, medal(page, 'delay'), x, y, () => page.locator('.dragGhost').boundingBox());
  assert.ok(Math.abs(ghost.x - (x + 12 * 0.75)) < 1 && Math.abs(ghost.y - (y - 14 * 0.75)) < 1, JSON.stringify(ghost));
  assert.deepEqual(await orders(page), [{ cmd: 'order', order: ['eq', 'delay', 'comp', 'sat', 'verb', 'limit'] }]);
  await context.close();
});

test('in the browser preview the chain is edited the same way and nothing is sent', async () => {
  const { context, page } = await openPage(browser, { width: 2000, height: 1300 });
  await page.selectOption('#winSize', '1.5');
  const [x, y] = await above(unit(page, 'eq'));
  const ghost = await dragTo(page, medal(page, 'gate'), x, y, () => page.locator('.dragGhost').boundingBox());
  assert.ok(Math.abs(ghost.x - (x + 12 * 1.5)) < 1 && Math.abs(ghost.y - (y - 14 * 1.5)) < 1, JSON.stringify(ghost));
  assert.deepEqual(await cases(page), ['gate', 'eq', 'comp', 'sat', 'verb', 'limit']);
  assert.equal(await page.evaluate(() => window.__sent), undefined);
  await context.close();
});

// The page in headless Chromium (Debian's, driven by playwright-core): the skeleton without
// scripts, and the host bridge's scaling, hiding and relabelling inside a fake plug-in.
import test from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { root, launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

test('without scripts the skeleton shows its panes and texts at 1240 x 820', async () => {
  const { context, page } = await openPage(browser, { scripts: false });
  const box = await page.locator('#app').boundingBox();
  assert.equal(box.width, 1240);
  assert.equal(box.height, 820);
  for (const id of ['flPrev', 'flavour', 'flNext', 'power', 'winSize', 'vaultCount', 'vault', 'chainText',
    'rackPane', 'rackList', 'ley', 'empty', 'rackState', 'mKnobs', 'hero', 'mIn', 'nIn', 'mOut', 'nOut', 'latMs',
    'modCount', 'pvCtl', 'play', 'source', 'audioFile', 'status', 'brassCap', 'obsidian', 'heroRim']) {
    assert.equal(await page.locator(`#${id}`).count(), 1, id);
  }
  assert.equal(await page.title(), 'Verdane Brelm — Orvell');
  const heads = await page.locator('.pane .phead h2').allTextContents();
  assert.deepEqual(heads, ['The Vault', 'The Cabinet', 'The Master']);
  const panes = await page.evaluate(() => [...document.querySelectorAll('main.face > .pane')]
    .map((p) => Math.round(p.getBoundingClientRect().width)));
  assert.deepEqual([panes[0], panes[2]], [188, 224]);
  assert.equal(Math.round((await page.locator('header.top').boundingBox()).height), 70);
  assert.equal(Math.round((await page.locator('footer.foot').boundingBox()).height), 36);
  assert.equal(await page.locator('#empty').textContent(), 'The cabinet is empty · bring a Lite in from the Vault');
  assert.equal(await page.locator('#status').textContent(), 'Preview · press Play');
  assert.equal(await page.locator('#rackState').textContent(), 'Rack on');
  assert.deepEqual(await page.locator('#source option').evaluateAll((o) => o.map((x) => [x.value, x.textContent])),
    [['loop', 'Drum loop'], ['pink', 'Pink noise'], ['file', 'Audio file…']]);
  // The embedded fonts are the ones in use.
  assert.equal(await page.evaluate(() => document.fonts.check('400 20px Italiana')), true);
  assert.equal(await page.evaluate(() => document.fonts.check('600 12px Montserrat')), true);
  const loaded = await page.evaluate(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family} ${f.weight}`));
  assert.ok(loaded.includes('Italiana 400') && loaded.includes('Montserrat 400'), loaded.join(', '));
  await page.screenshot({ path: path.join(root, 'artifacts', 'page-preview.png') });
  await context.close();
});

test('scripts load in order and the preview stays a preview', async () => {
  const { context, page } = await openPage(browser);
  const order = await page.evaluate(() => [...document.scripts].map((s) => s.getAttribute('src')));
  assert.deepEqual(order, ['verdane.js', 'ov-host.js', 'ov-window.js', 'verdane-audio.js', 'verdane-worklet.js',
    'brm-catalog.js', 'brm.js']);
  assert.equal(await page.evaluate(() => window.OVHost.active), false);
  assert.equal(await page.evaluate(() => document.body.classList.contains('hosted')), false);
  assert.equal(await page.locator('#winSize option').count(), 7);
  assert.equal(await page.locator('.footR').isVisible(), true);
  // The face's only global is the door for engine reports.
  assert.deepEqual(await page.evaluate(() => Object.keys(window.BRM)), ['feed']);
  await context.close();
});

test('inside the plug-in the face is scaled to the window and preview controls hide', async () => {
  const { context, page } = await openPage(browser, { width: 930, height: 615, hosted: true });
  assert.deepEqual(await page.evaluate(() => window.__sent), [['ov', { t: 'ready' }]]);
  const box = await page.locator('#app').boundingBox();
  assert.ok(Math.abs(box.width - 930) < 0.5 && Math.abs(box.height - 615) < 0.5, JSON.stringify(box));
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom), '0.75');
  assert.equal(await page.locator('#pvCtl').evaluate((e) => getComputedStyle(e).visibility), 'hidden');
  assert.equal(await page.locator('.footR').isVisible(), false);
  assert.equal(await page.locator('#status').isVisible(), true);

  // The plug-in reports 80 % of the page visible: the face refits to that part.
  await page.evaluate(() => window.__deliver('ovState', { clip: 0.8, p: {} }));
  const small = await page.locator('#app').boundingBox();
  assert.ok(Math.abs(small.width - 930 * 0.8) < 0.5, JSON.stringify(small));

  // The size menu asks the plug-in for a window size, only when it changes.
  await page.selectOption('#winSize', '1.25');
  await page.selectOption('#winSize', 'fit');
  await page.selectOption('#winSize', '1');
  const zooms = await page.evaluate(() => window.__sent.filter((s) => s[1].t === 'zoom').map((s) => s[1].v));
  assert.deepEqual(zooms, [1.25, 1]);
  await context.close();
});

test('at start-up the size menu shows the scale in force, whatever was stored', async () => {
  const stored = (v) => ({ 'ovwin2.verdane-brelm': v });
  const zooms = (page) => page.evaluate(() => window.__sent.filter((s) => s[1].t === 'zoom').map((s) => s[1].v));
  // Inside the plug-in the window keeps the project's size: 100 %, 125 %, or a size no entry
  // names, also when the window is resized (the window script then scales again in "1" and "fit").
  const cases = [
    [1240, 820, '1.25', '1', '1.25', [1.25]],
    [1550, 1025, '1', '1.25', '1', [1]],
    [1300, 900, '1', 'fit', '1', [1]],
    [1300, 900, 'fit', 'fit', '1.5', [1.5]],
  ];
  for (const [width, height, kept, shows, choose, asks] of cases) {
    const { context, page } = await openPage(browser, { width, height, hosted: true, storage: stored(kept) });
    const at = `${width} x ${height} with ${kept} stored`;
    assert.equal(await page.locator('#winSize').inputValue(), shows, at);
    await page.evaluate(() => new Promise((ok) => { window.dispatchEvent(new Event('resize')); setTimeout(ok, 200); }));
    assert.deepEqual(await zooms(page), [], at);
    await page.selectOption('#winSize', choose);
    assert.deepEqual(await zooms(page), asks, at);
    await context.close();
  }
  // In a browser the stored choice is the scale in force.
  const { context, page } = await openPage(browser, { width: 1700, height: 1100, storage: stored('1.25') });
  assert.equal(await page.locator('#winSize').inputValue(), '1.25');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app')).zoom), '1.25');
  await context.close();
});

test('in the standalone program the plug-in formats read "Standalone"', async () => {
  const { context, page } = await openPage(browser, { hosted: true });
  await page.evaluate(() => { document.getElementById('status').textContent = 'VST3 · 48 kHz'; });
  await page.evaluate(() => window.__deliver('ovState', { standalone: true, p: {} }));
  assert.equal(await page.locator('#status').textContent(), 'Standalone · 48 kHz');
  await page.evaluate(() => { document.getElementById('status').textContent = 'VST3 · AU'; });
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Standalone');
  await page.evaluate(() => { document.getElementById('status').firstChild.data = 'Audio Unit · VST3 ready'; });
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Standalone ready');
  await context.close();
});

// The series controls and the preview engine in headless Chromium, on the real page: a knob and a
// switch under the mouse and keys, and the preview playing the drum loop through a processor built
// on the page's effect frame in a real AudioWorklet.
import test from 'node:test';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { openPage } from './serve.mjs';

// An audio worklet needs a secure page: the page's test origin counts as one here, as a page
// opened from disk does in a browser.
const browser = await chromium.launch({
  executablePath: process.env.BRELM_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--unsafely-treat-insecure-origin-as-secure=http://brelm.page'],
});
test.after(() => browser.close());

// A knob fixed at the top left of the page, its values recorded; its texts in Hz, or as named.
async function knobPage(options, unit = 'hz') {
  const { context, page } = await openPage(browser);
  await page.evaluate(([o, unit]) => {
    window.__got = [];
    window.__keys = 0;
    document.addEventListener('keydown', () => { window.__keys++; });
    const format = {
      hz: window.Verdane.fmtHz,
      db: window.Verdane.fmtDb,
      ms: (v) => (v >= 1000 ? (v / 1000).toFixed(2) + ' s' : v.toFixed(1) + ' ms'),
      pc: (v) => Math.round(v) + ' %',
    }[unit];
    const k = window.Verdane.knob({ ...o, format, onInput: (v) => window.__got.push(v) });
    k.el.style.cssText = 'position:fixed;left:20px;top:200px;z-index:99;background:#000';
    document.body.appendChild(k.el);
    window.__knob = k;
  }, [options, unit]);
  return { context, page };
}

test('the page loads the series scripts and the frame', async () => {
  const { context, page } = await openPage(browser);
  assert.deepEqual(await page.evaluate(() => [typeof window.verdaneWorkletBase, typeof window.Verdane.knob,
    typeof window.Verdane.seg, typeof window.Verdane.preview, typeof window.Verdane.sounds.drumLoop,
    typeof window.Verdane.sounds.pinkNoise]), ['function', 'function', 'function', 'function', 'function', 'function']);
  await context.close();
});

const sweepAt = (v) => Math.log(v / 20) / Math.log(1000); // p for 20..20000 log

test('a log knob: drawing, dragging, wheel, keys and double click', async () => {
  const { context, page } = await knobPage({ label: 'Freq', min: 20, max: 20000, value: 20, def: 1000, skew: 'log' });
  const k = page.locator('.vknob');
  assert.equal(await k.getAttribute('role'), 'slider');
  assert.equal(await k.getAttribute('aria-label'), 'Freq');
  assert.equal(await page.locator('.vknob .vkTick').count(), 21);
  assert.equal(await page.locator('.vknob .vkTick.long').count(), 11);
  assert.equal(await page.locator('.vknob .vkFace').getAttribute('viewBox'), '0 0 122 122');

  // The middle of the sweep is 632.5 Hz: the marker points straight up.
  await page.evaluate(() => window.__knob.set(Math.sqrt(20 * 20000)));
  assert.equal(await page.locator('.vkMark').getAttribute('transform'), 'rotate(0.000 61 61)');
  assert.equal(await k.getAttribute('aria-valuetext'), '632 Hz');
  assert.deepEqual(await page.evaluate(() => window.__got), []); // set without fire
  await page.evaluate(() => window.__knob.set(20));
  assert.equal(await page.locator('.vkMark').getAttribute('transform'), 'rotate(-138.000 61 61)');

  // Dragging up by 95 px moves half the sweep.
  const box = await page.locator('.vkFace').boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let s = 1; s <= 5; s++) await page.mouse.move(x, y - 19 * s);
  await page.mouse.up();
  const dragged = await page.evaluate(() => window.__knob.get());
  assert.ok(Math.abs(dragged - 632.456) < 0.01, String(dragged));

  // Keys: 1 % of the sweep, a tenth of that with Shift; the page never sees the arrows' default.
  await k.focus();
  await page.keyboard.press('ArrowUp');
  assert.ok(Math.abs(sweepAt(await page.evaluate(() => window.__knob.get())) - 0.51) < 1e-9);
  await page.keyboard.press('Shift+ArrowLeft');
  assert.ok(Math.abs(sweepAt(await page.evaluate(() => window.__knob.get())) - 0.509) < 1e-9);
  // Wheel: 1.2 % per notch.
  const before = await page.evaluate(() => window.__knob.get());
  await page.mouse.move(x, y);
  await page.mouse.wheel(0, -100);
  await page.waitForFunction((b) => window.__knob.get() !== b, before);
  assert.ok(Math.abs(sweepAt(await page.evaluate(() => window.__knob.get())) - 0.521) < 1e-9);
  // Double click: back to the default.
  await page.mouse.dblclick(x, y);
  assert.equal(await page.evaluate(() => window.__knob.get()), 1000);
  const got = await page.evaluate(() => window.__got);
  assert.equal(got.at(-1), 1000);

  await page.evaluate(() => window.__knob.setEnabled(false));
  assert.equal(await k.evaluate((e) => e.classList.contains('disabled')), true);
  await context.close();
});

test('typing over the number: Enter or leaving commits, Escape cancels, keys stay in the field', async () => {
  const { context, page } = await knobPage({ label: 'Freq', min: 20, max: 20000, value: 440, skew: 'log' });
  const num = page.locator('.vkVal');
  assert.equal(await num.textContent(), '440 Hz');
  await num.click();
  const field = page.locator('.vkEdit');
  assert.equal(await field.inputValue(), '440 Hz');
  assert.deepEqual(await field.evaluate((f) => [f.selectionStart, f.selectionEnd]), [0, 6]);
  const keysBefore = await page.evaluate(() => window.__keys);
  await page.keyboard.type('2.4k');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.__keys), keysBefore);
  assert.equal(await page.evaluate(() => window.__knob.get()), 2400);
  assert.equal(await num.textContent(), '2.40 kHz');

  await num.click();
  await page.keyboard.type('abc');
  await page.keyboard.press('Enter');
  assert.equal(await page.evaluate(() => window.__knob.get()), 2400);
  await num.click();
  await page.keyboard.type('90000');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => window.__knob.get()), 2400);
  await num.click();
  await page.keyboard.type('90000');
  await page.locator('body').click({ position: { x: 600, y: 20 } }); // leaving the field
  assert.equal(await page.evaluate(() => window.__knob.get()), 20000); // clamped
  assert.equal(await page.locator('.vkEdit').count(), 0);
  await context.close();
});

test('typing over the number: a field left as shown changes nothing, an edited one is read with its unit', async () => {
  const knobs = [
    [{ min: 20, max: 20000, value: 2400, skew: 'log' }, 'hz',
      [['1.5 kHz', 1500], ['1.5khz', 1500], ['800 Hz', 800], ['3.2k', 3200], ['4.4 k', 4400], ['440', 440], ['20 ms', null]]],
    [{ min: 1, max: 4000, value: 250, skew: 'log' }, 'ms', [['1.2 s', 1200], ['0.5s', 500], ['75 ms', 75], ['30', 30], ['3 Hz', null]]],
    [{ min: -24, max: 24, value: 0 }, 'db', [['-6 dB', -6], ['+3.5', 3.5], ['\u22122 dB', -2], ['4 %', null]]],
    [{ min: 0, max: 100, value: 50 }, 'pc', [['42 %', 42], ['55%', 55], ['7', 7]]],
  ];
  for (const [options, unit, typed] of knobs) {
    const { context, page } = await knobPage({ label: 'Value', ...options }, unit);
    const num = page.locator('.vkVal');
    const get = () => page.evaluate(() => window.__knob.get());
    // Clicked on and left, or entered, as it was shown: nothing moves.
    await num.click();
    await page.locator('body').click({ position: { x: 600, y: 20 } });
    await num.click();
    await page.keyboard.press('Enter');
    assert.equal(await get(), options.value, unit);
    assert.deepEqual(await page.evaluate(() => window.__got), [], unit);
    for (const [text, want] of typed) {
      const before = await get();
      await num.click();
      await page.keyboard.type(text);
      await page.keyboard.press('Enter');
      const got = await get();
      if (want === null) assert.equal(got, before, `${text} on a knob in ${unit} changes nothing`);
      else assert.ok(Math.abs(got - want) < 1e-9, `${text} on a knob in ${unit}: ${got}`);
    }
    await context.close();
  }
});

test('a segmented switch selects by click and tells only of a change', async () => {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => {
    window.__changes = [];
    const s = window.Verdane.seg({ label: 'Mode', options: [['a', 'Soft'], ['b', 'Hard'], ['c', 'Fold']], value: 'a',
      onChange: (v) => window.__changes.push(v) });
    s.el.style.cssText = 'position:fixed;left:20px;top:200px;z-index:99';
    document.body.appendChild(s.el);
    window.__seg = s;
  });
  const on = () => page.locator('.vseg button.on').allTextContents();
  assert.deepEqual(await on(), ['Soft']);
  await page.locator('.vseg button', { hasText: 'Hard' }).click();
  await page.locator('.vseg button', { hasText: 'Hard' }).click();
  assert.deepEqual(await page.evaluate(() => window.__changes), ['b']);
  assert.deepEqual(await on(), ['Hard']);
  await page.evaluate(() => window.__seg.set('c'));
  assert.deepEqual(await on(), ['Fold']);
  assert.equal(await page.evaluate(() => window.__seg.get()), 'c');
  assert.deepEqual(await page.evaluate(() => window.__changes), ['b']);
  assert.equal(await page.locator('.vsegLab').textContent(), 'Mode');
  await context.close();
});

test('the preview plays the drum loop through a frame processor in a real worklet', async () => {
  const { context, page } = await openPage(browser);
  await page.evaluate(() => {
    const box = document.createElement('div');
    box.style.cssText = 'position:fixed;left:20px;top:200px;z-index:99;background:#000';
    box.innerHTML = '<select id="tSrc"><option value="loop">Drum loop</option><option value="pink">Pink noise</option></select>'
      + '<button id="tPlay">Play</button><span id="tStatus"></span><input id="tMon" value="-60">';
    document.body.appendChild(box);
    // A processor on the page's frame, as the module scripts build theirs.
    const code = 'const B=(' + window.verdaneWorkletBase.toString() + ')();'
      + 'class Half extends B.VerdaneProcessor {'
      + '  constructor() { super({ amount: { min: 0, max: 1, def: 0.5 } }); }'
      + '  latencyFor() { return 37; }'
      + '  run(L, R, n) { for (let i = 0; i < n; i++) { L[i] *= this.p.amount; R[i] *= this.p.amount; } }'
      + '  report() { return { amount: this.p.amount }; }'
      + '}'
      + 'registerProcessor("test-half", Half);';
    window.__msgs = [];
    window.__ready = 0;
    window.__pv = window.Verdane.preview({ code, name: 'test-half',
      els: { source: document.getElementById('tSrc'), play: document.getElementById('tPlay'),
        status: document.getElementById('tStatus'), monitor: document.getElementById('tMon') },
      onMessage: (m) => window.__msgs.push(m), onReady: () => { window.__ready++; } });
  });
  await page.click('#tPlay');
  await page.waitForFunction(() => window.__pv.playing || /could not/.test(document.getElementById('tStatus').textContent),
    null, { timeout: 10000 });
  assert.match(await page.locator('#tStatus').textContent(), /^Drum loop · \d+\.\d kHz$/);
  assert.equal(await page.locator('#tPlay').textContent(), 'Stop');
  assert.equal(await page.evaluate(() => document.getElementById('tPlay').classList.contains('on')), true);
  await page.evaluate(() => window.__pv.post({ type: 'state', state: { amount: 0.25 } }));
  await page.waitForFunction(() => window.__msgs.filter((m) => m.type === 'meter' && m.outPk > 0).length >= 3,
    null, { timeout: 10000 });
  const m = await page.evaluate(() => window.__msgs.filter((x) => x.type === 'meter' && x.outPk > 0).at(-1));
  assert.equal(m.latency, 37);
  assert.equal(m.amount, 0.25);
  assert.ok(m.inPk > 0 && m.inPk <= 0.7 + 1e-6, JSON.stringify(m));
  assert.ok(m.outPk <= m.inPk * 0.25 + 1e-6, JSON.stringify(m)); // the processor's own level, nothing else
  assert.equal(m.span % 128, 0);

  await page.selectOption('#tSrc', 'pink'); // another source while playing restarts it
  await page.waitForFunction(() => document.getElementById('tStatus').textContent.startsWith('Pink noise'));
  await page.click('#tPlay');
  assert.equal(await page.locator('#tStatus').textContent(), 'Audio idle');
  assert.equal(await page.locator('#tPlay').textContent(), 'Play');
  assert.equal(await page.evaluate(() => window.__ready), 1);
  assert.deepEqual(await page.evaluate(() => window.__msgs.filter((x) => x.type === 'fault')), []);
  await context.close();
});

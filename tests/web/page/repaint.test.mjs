// What a frame paints: nothing on a canvas whose picture would come out the same, the ley line's
// glow, drawn from sprites, as the canvas's own shadow draws it, and the face's grain, painted
// from an image, as the stylesheet's gradient draws it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { launch, openPage } from './serve.mjs';

const browser = await launch();
test.after(() => browser.close());

// Counts the drawing calls each canvas (by its case's id, or "ley") receives from now on.
const countDraws = (page) => page.evaluate(() => {
  window.__draws = {};
  const P = CanvasRenderingContext2D.prototype;
  for (const name of ['fillRect', 'clearRect', 'stroke', 'fill', 'drawImage']) {
    const f = P[name];
    P[name] = function (...a) {
      const c = this.canvas, u = c.closest && c.closest('.unit');
      const id = c.id === 'ley' ? 'ley' : u ? u.dataset.id : null;
      if (id) window.__draws[id] = (window.__draws[id] || 0) + 1;
      return f.apply(this, a);
    };
  }
});
const draws = (page) => page.evaluate(() => { const d = window.__draws; window.__draws = {}; return d; });

test('in silence a frame paints only the scenes that drift, and a report wakes the ley line', async () => {
  const { context, page } = await openPage(browser, { hosted: true, clock: true });
  const run = (ms) => context.clock.runFor(ms);
  await page.evaluate(() => window.__deliver('ovState', { p: {}, sr: 48000 }));
  await run(3000);
  await countDraws(page);
  await run(1000); // about sixty frames
  const d = await draws(page);
  // The cliff, the temple (no breath without work) and the storm (no lightning) stand still, and
  // so does the dark ley line; the snow and the embers drift a few pixels a second.
  for (const id of ['ley', 'eq', 'verb', 'limit']) assert.equal(d[id] || 0, 0, `${id}: ${JSON.stringify(d)}`);
  assert.ok(d.comp > 0 && d.sat > 0, JSON.stringify(d));
  const loud = { inPk: 1, outPk: 1, mods: { sat: { type: 'meter', live: true, outPk: 1, inPk: 1, heat: 4 } } };
  await page.evaluate((x) => window.__deliver('ovState', { p: {}, x }), loud);
  await run(40);
  const woke = await draws(page);
  assert.ok(woke.ley > 0 && woke.sat > 0, JSON.stringify(woke));
  await context.close();
});

test('a scene that drifts slowly is painted in the frames of a faster one, not in frames of its own', async () => {
  const { context, page } = await openPage(browser, { hosted: true, clock: true });
  await page.evaluate(() => window.__deliver('ovState', { p: {}, sr: 48000 }));
  await context.clock.runFor(3000);
  // The frames (by their time: the clock stands still within one) in which each case paints.
  await page.evaluate(() => {
    window.__frames = {};
    const P = CanvasRenderingContext2D.prototype, f = P.fillRect;
    P.fillRect = function (...a) {
      const u = this.canvas.closest && this.canvas.closest('.unit');
      if (u) (window.__frames[u.dataset.id] = window.__frames[u.dataset.id] || new Set()).add(performance.now());
      return f.apply(this, a);
    };
  });
  await context.clock.runFor(2000);
  const { comp, sat } = await page.evaluate(() => {
    const list = (id) => [...(window.__frames[id] || [])];
    return { comp: list('comp'), sat: list('sat') };
  });
  // The snow drifts about a third as fast as the embers.
  assert.ok(comp.length > 3 && sat.length > comp.length, `comp ${comp.length}, sat ${sat.length}`);
  assert.deepEqual(comp.filter((t) => !sat.includes(t)), [], 'frames painting only the snow');
  await context.close();
});

test('silent reports that keep coming repaint nothing more, though their bookkeeping changes', async () => {
  const { context, page } = await openPage(browser, { hosted: true, clock: true });
  const run = (ms) => context.clock.runFor(ms);
  // What the engines send in silence thirty times a second: zero levels, and a span and a load
  // that differ from one report to the next.
  const report = (n) => {
    const own = { inPk: 0, outPk: 0, latency: 0, load: 1e-4 * (1 + (n % 7)), overruns: 0, sr: 48000, span: n % 2 ? 1536 : 1792 };
    return { inPk: 0, outPk: 0, lat: 170, mods: {
      comp: { ...own, gr: 0 }, sat: { ...own, heat: 4.8 }, verb: { ...own, wet: 0, inp: 0, rt: 2.2 },
      limit: { ...own, gr: 0, clip: 0, lufsM: -200 },
    } };
  };
  const stream = async (ms, from) => {
    for (let n = from; n < from + ms / 33; n++) {
      await page.evaluate((x) => window.__deliver('ovState', { p: {}, x, sr: 48000 }), report(n));
      await run(33);
    }
  };
  await stream(3000, 0);
  await countDraws(page);
  await stream(1000, 100);
  const d = await draws(page);
  for (const id of ['ley', 'eq', 'verb', 'limit']) assert.equal(d[id] || 0, 0, `${id}: ${JSON.stringify(d)}`);
  assert.ok(d.comp > 0 && d.sat > 0, JSON.stringify(d));
  await context.close();
});

test('a scene is painted again only when something its painter reads changes', async () => {
  const { context, page } = await openPage(browser, { hosted: true, clock: true });
  const run = (ms) => context.clock.runFor(ms);
  // Sound through the reverb and the saturator whose level swings from report to report; the
  // reverb's wet tail stays silent, so its temple (drawn from its work alone) has nothing new.
  const report = (n) => {
    const swing = 0.3 + 0.3 * Math.abs(Math.sin(n));
    const own = { inPk: swing, outPk: swing, latency: 0, load: 1e-4, overruns: 0, sr: 48000 };
    return { inPk: swing, outPk: swing, lat: 170, mods: {
      sat: { ...own, heat: 4.8 }, verb: { ...own, wet: 0, inp: swing, rt: 2.2 },
    } };
  };
  await page.evaluate(() => window.__deliver('ovState', { p: {}, sr: 48000 }));
  const stream = async (ms, from) => {
    for (let n = from; n < from + ms / 33; n++) {
      await page.evaluate((x) => window.__deliver('ovState', { p: {}, x, sr: 48000 }), report(n));
      await run(33);
    }
  };
  await stream(1000, 0);
  await countDraws(page);
  await stream(1000, 40);
  const d = await draws(page);
  assert.equal(d.verb || 0, 0, JSON.stringify(d));
  assert.ok(d.sat > 20, JSON.stringify(d));
  await context.close();
});

// Every case canvas and the ley line hold a backing store of their displayed size times the
// pixel ratio, and each stone sits where its case's top is: true when all of them agree with the
// layout as it stands.
const fitsLayout = (page) => page.evaluate(() => {
  const k = Math.min(2.5, window.devicePixelRatio || 1), bad = [];
  const canvases = [...document.querySelectorAll('.unit canvas'), document.getElementById('ley')];
  for (const c of canvases) {
    const r = c.getBoundingClientRect();
    if (c.width !== Math.round(r.width * k) || c.height !== Math.round(r.height * k)) bad.push(`${c.id || c.closest('.unit').dataset.id} ${c.width}x${c.height} for ${r.width}x${r.height}`);
  }
  return bad;
});

test('in silence the canvases and the ley line still follow the layout when it moves', async () => {
  const { context, page } = await openPage(browser, { hosted: true, clock: true });
  const run = (ms) => context.clock.runFor(ms);
  await page.emulateMedia({ reducedMotion: 'reduce' }); // no transitions: nothing runs but the change itself
  await page.evaluate(() => window.__deliver('ovState', { p: {}, sr: 48000 }));
  await run(2000);
  assert.deepEqual(await fitsLayout(page), []);
  // A case opened: the cases below it move down, and the ley line's stones with them.
  const stones = () => page.evaluate(() => [...document.querySelectorAll('.unit')].map((u) => u.offsetTop));
  const before = await stones();
  await page.locator('.unit[data-id="eq"] button.expand').click();
  await run(100);
  const after = await stones();
  assert.ok(after[after.length - 1] > before[before.length - 1], `${before} -> ${after}`);
  assert.deepEqual(await fitsLayout(page), []);
  const ley = await page.evaluate(() => {
    // The stone of the last case: its dark disc's centre row, where the ley line enters the case.
    const c = document.getElementById('ley'), g = c.getContext('2d'), k = c.height / c.offsetHeight;
    const last = [...document.querySelectorAll('.unit')].pop(), y = Math.round((last.offsetTop + 52) * k);
    const dark = (row) => { const d = g.getImageData(Math.floor(c.width / 2) - Math.round(6 * k), row, 1, 1).data; return d[3] > 200 && d[0] < 40; };
    return { at: dark(y), above: dark(y - Math.round(12 * k)) };
  });
  assert.deepEqual(ley, { at: true, above: false });
  // The window resized: every backing store follows.
  await page.setViewportSize({ width: 1100, height: 800 });
  await run(100);
  assert.deepEqual(await fitsLayout(page), []);
  await context.close();
});

test('the ley line\'s glow from sprites matches the canvas\'s own shadow', async () => {
  const { context, page } = await openPage(browser, { hosted: true });
  const cases = [[0.05, 1], [0.5, 1], [1, 1], [1, 2], [0.3, 2.5]];
  for (const [lv, k] of cases) {
    const r = await page.evaluate(([lv, k]) => {
      const w = 26, h = 160, x = 13, y0 = 20, y1 = 140, colour = '#ff9c4c';
      const lw = 1 + 1.2 * lv, blur = 3 + 10 * lv, alpha = 0.22 + 0.78 * lv;
      const pic = (sprite) => {
        const c = document.createElement('canvas');
        c.width = Math.round(w * k); c.height = Math.round(h * k);
        const g = c.getContext('2d');
        g.setTransform(k, 0, 0, k, 0, 0);
        g.strokeStyle = `rgba(255,156,76,${alpha})`;
        g.lineWidth = lw;
        if (sprite) window.__brm.drawGlow(g, colour, lw, blur, k, x, y0, y1, alpha);
        else { g.shadowColor = colour; g.shadowBlur = blur; }
        g.beginPath(); g.moveTo(x, y0); g.lineTo(x, y1); g.stroke();
        return g.getImageData(0, 0, c.width, c.height).data;
      };
      const a = pic(false), b = pic(true);
      let worst = 0, glow = 0;
      // Premultiplied: where a pixel is all but clear its colour does not show.
      for (let i = 0; i < a.length; i += 4) {
        for (let c = 0; c < 4; c++) {
          const pa = c === 3 ? a[i + 3] : a[i + c] * a[i + 3] / 255, pb = c === 3 ? b[i + 3] : b[i + c] * b[i + 3] / 255;
          worst = Math.max(worst, Math.abs(pa - pb));
        }
      }
      // Some glow well beside the line, on the plain picture.
      const row = Math.round(80 * k) * Math.round(w * k) * 4, col = Math.round((x + 2.5) * k) * 4;
      glow = a[row + col + 3];
      return { worst, glow };
    }, [lv, k]);
    assert.ok(r.glow > 0, `level ${lv} at ${k}x: no glow to compare`);
    assert.ok(r.worst <= 4, `level ${lv} at ${k}x: off by ${r.worst} of 255`);
  }
  await context.close();
});

test('the grain from its image looks as the stylesheet\'s gradient draws it', async () => {
  const { context, page } = await openPage(browser, { hosted: true });
  await page.waitForFunction(() => document.querySelector('.grain').classList.contains('baked'));
  const box = await page.locator('#app').boundingBox();
  // The header's left half and the vault's foot: grain under panes and under nothing.
  const clips = [{ x: box.x + 120, y: box.y + 4, width: 300, height: 60 }, { x: box.x + 20, y: box.y + 740, width: 180, height: 40 }];
  const shots = async () => Promise.all(clips.map(async (c) => (await page.screenshot({ clip: c })).toString('base64')));
  const baked = await shots();
  await page.evaluate(() => { const g = document.querySelector('.grain'); g.classList.remove('baked'); g.style.backgroundImage = ''; });
  const css = await shots();
  await page.evaluate(() => { document.querySelector('.grain').style.display = 'none'; });
  const none = await shots();
  const r = await page.evaluate(async ([a, b, c]) => {
    const pixels = (s) => new Promise((ok) => {
      const i = new Image();
      i.onload = () => {
        const cv = document.createElement('canvas');
        cv.width = i.width; cv.height = i.height;
        const g = cv.getContext('2d');
        g.drawImage(i, 0, 0);
        ok(g.getImageData(0, 0, i.width, i.height).data);
      };
      i.src = 'data:image/png;base64,' + s;
    });
    const out = [];
    for (let k = 0; k < a.length; k++) {
      const [pa, pb, pc] = await Promise.all([pixels(a[k]), pixels(b[k]), pixels(c[k])]);
      let worst = 0, off = 0, grain = 0;
      for (let i = 0; i < pa.length; i += 4) {
        let d = 0, e = 0;
        for (let j = 0; j < 3; j++) { d = Math.max(d, Math.abs(pa[i + j] - pb[i + j])); e = Math.max(e, Math.abs(pb[i + j] - pc[i + j])); }
        worst = Math.max(worst, d);
        if (d > 1) off++;
        if (e > 1) grain++;
      }
      out.push({ worst, off, grain, n: pa.length / 4 });
    }
    return out;
  }, [baked, css, none]);
  for (const c of r) {
    assert.ok(c.grain > c.n / 10, `the grain shows: ${JSON.stringify(c)}`);
    assert.ok(c.worst <= 8 && c.off < c.n / 100, `image against gradient: ${JSON.stringify(c)}`);
  }
  await context.close();
});

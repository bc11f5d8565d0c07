// The compressor's preview script: its gain computer on the page's side, and its worklet
// processor (its own small frame on the effect frame's blocks) run in a worklet scope on real
// signals, against the plug-in compressor's figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { post, render, sine, noise, tone, toDb } from './worklet-scope.mjs';
import { modulePage, moduleWorklet, restsAsIfAwake } from './module-scope.mjs';

const page = modulePage('comp-dsp.js');
const M = page.verdaneCompMath();

// The page builds the processor's code as for the other modules: the frame's blocks, the maths
// and the worklet function; the processor keeps its own small frame.
function comp(state = {}, rate = 48000) {
  const { Proc } = moduleWorklet('comp-dsp.js', 'verdaneCompMath', 'verdaneCompWorklet', 'verdane-comp', rate);
  assert.equal(typeof Proc, 'function');
  const p = new Proc();
  if (state) post(p, { type: 'state', state });
  return p;
}
const meters = (p) => p.port.sent.filter((m) => m.type === 'meter');
const faults = (p) => p.port.sent.filter((m) => m.type === 'fault');
const constant = (n, v) => new Array(n).fill(v);

test('the gain computer: knee, ratio, range, the progressive ratio, the page\'s make-up', () => {
  assert.deepEqual([-4, 0, 4].map((d) => M.over(d, 0, 8)), [0, 1, 4]);
  assert.equal(M.reduction('clean', 0, -18, 4, 0, 60), -13.5);
  assert.equal(M.reduction('clean', 0, -18, 4, 0, 6), -6);
  // Vari-Mu's ratio at 20 dB over is 1 + 3 (1 - e^-2), at 1 dB about 1.285 (knee 12 is its softest,
  // so the level sits well past the knee at 20 dB over).
  const r20 = 1 + 3 * (1 - Math.exp(-2));
  assert.ok(Math.abs(M.reduction('varimu', 2, -18, 4, 0, 60) - -20 * (1 - 1 / r20)) < 1e-12);
  assert.ok(Math.abs(M.autoMakeup('clean', -18, 3, 8, 60) - 6) < 1e-12);
  // Read from the output the gain is the same.
  for (const id of ['clean', 'fet', 'opto']) {
    const g = M.reduction(id, 0, -40, 5, 0, 60);
    assert.ok(Math.abs(M.reductionFromOutput(id, g, -40, 5, 0, 60) - g) < 1e-9, id);
  }
  assert.deepEqual(Object.keys(M.MODELS), ['clean', 'vca', 'fet', 'opto', 'varimu']);
  assert.equal(M.model('compressor'), M.MODELS.clean);
  assert.equal(M.MODELS.varimu.name, 'Vari-Mu');
  assert.equal(M.MODELS.vca.detector, 'rms');
  assert.equal(M.MODELS.fet.colour, 'odd');
  assert.equal(M.MODELS.opto.twoStage, true);
  assert.ok(!('twoStage' in M.MODELS.clean) && !('progressive' in M.MODELS.fet));
});

test('a constant full-scale input settles to the computed reduction; range limits it; meters report it', () => {
  const rows = [
    // state, wanted gain in dB
    [{ thr: -18, ratio: 4, knee: 0 }, -13.5],
    [{ thr: -18, ratio: 4, knee: 0, range: 6 }, -6],
    [{ thr: -18, ratio: 3, knee: 8, makeup: M.autoMakeup('clean', -18, 3, 8, 60) }, -12 + 6],
    [{ thr: -30, ratio: 2, knee: 0, out: -3 }, -15 - 3],
  ];
  for (const [state, want] of rows) {
    const p = comp({ att: 1, rel: 20, ...state });
    const [y] = render(p, constant(24000, 1));
    assert.ok(Math.abs(toDb(y[23999]) - want) < 0.01, `${JSON.stringify(state)}: ${toDb(y[23999])} dB`);
    const m = meters(p).at(-1);
    assert.deepEqual(Object.keys(m).sort(), ['gr', 'inPk', 'latency', 'load', 'outPk', 'overruns', 'span', 'type']);
    assert.equal(m.span, 256);
    assert.equal(m.inPk, 1);
    const gr = -M.reduction('clean', 0, state.thr, state.ratio, state.knee, state.range ?? 60);
    assert.ok(Math.abs(m.gr + gr) < 0.01, `gr ${m.gr}`);
  }
  // The meter goes every 256 samples: 24000 samples of 128-blocks make 93 of them.
  const p = comp({});
  render(p, constant(24064, 0.1));
  assert.equal(meters(p).length, 94);
});

test('settings are checked key by key', () => {
  const p = comp({ model: 'opto', ratio: 6, makeup: 50, bypass: true, listen: true });
  assert.equal(p.p.makeup, 36);
  assert.equal(p.p.bypass, true);
  post(p, { type: 'state', state: { model: 'compressor', thr: '12', bypass: 1, att: 0, autoGain: true } });
  assert.equal(p.p.model, 'opto');
  assert.equal(p.p.ratio, 6, 'a missing ratio keeps the old one');
  assert.equal(p.p.thr, -18, 'a string keeps the old threshold');
  assert.equal(p.p.bypass, false, 'only true is on');
  assert.equal(p.p.listen, false);
  assert.equal(p.p.att, 0.01);
  assert.ok(!('autoGain' in p.p));
  post(p, { type: 'set', k: 'listen', v: true });
  post(p, 'state');
  assert.equal(p.p.listen, false);
  // Nothing before the first settings.
  const q = comp(null);
  render(q, noise(1024));
  assert.equal(meters(q).length, 0);
});

test('a change to a coloured model fades out, waits for the colour path, fades in; the latency follows', () => {
  const p = comp({ model: 'clean', thr: 0 });
  const x = constant(48000, 0.1);
  render(p, x.slice(0, 1024));
  assert.ok(meters(p).every((m) => m.latency === 0));
  const before = meters(p).length;
  post(p, { type: 'state', state: { ...p.p, model: 'vca' } });
  const [y] = render(p, x.slice(0, 1024));
  // Down over 4 ms (192 samples: ends inside the second block), silent through the block that
  // switches, then up again over 4 ms once the 81 samples have passed.
  assert.ok(y[0] < 0.1 && y[0] > 0.099);
  for (let i = 1; i < 256; i++) assert.ok(y[i] <= y[i - 1] + 1e-9, `falls at ${i}`);
  assert.ok(y[255] === 0);
  for (let i = 256; i < 384; i++) assert.ok(y[i] === 0, `silent at ${i}`);
  assert.ok(y[384] > 0 && y[511] > 0.05);
  assert.ok(Math.abs(y[1023] - 0.1) < 1e-3, `back at ${y[1023]}`);
  const after = meters(p).slice(before);
  assert.equal(after[0].latency, 0);
  assert.equal(after.at(-1).latency, 81);

  // Clean to Opto keeps the delay: no fade at all.
  const q = comp({ model: 'clean', thr: 0 });
  render(q, x.slice(0, 1024));
  post(q, { type: 'state', state: { ...q.p, model: 'opto' } });
  const [z] = render(q, x.slice(0, 1024));
  assert.ok(z.every((v) => Math.abs(v - 0.1) < 1e-6));
});

test('colour: VCA and FET add odd harmonics, Vari-Mu even ones, Clean none; all 81 samples late', () => {
  // Below the threshold, so that only the gain element's colour shapes the spectrum.
  const rate = 48000, f = 375, n = 24000;
  const x = sine(f, rate, n, 0.5);
  const rows = [['clean', 0], ['vca', 81], ['fet', 81], ['varimu', 81]];
  const got = {};
  for (const [model, lat] of rows) {
    const p = comp({ model, thr: 0, ratio: 4 });
    const [y] = render(p, x);
    const at = (h) => tone(y, 11200, 12800, h * f / rate).abs;
    got[model] = { h2: toDb(at(2) / at(1)), h3: toDb(at(3) / at(1)) };
    assert.ok(meters(p).every((m) => m.latency === lat), model);
  }
  const all = JSON.stringify(got);
  assert.ok(got.clean.h2 < -100 && got.clean.h3 < -100, all);
  assert.ok(got.vca.h3 > -70 && got.vca.h2 < -100, all);
  assert.ok(got.fet.h3 > got.vca.h3 + 10 && got.fet.h2 < -100, all);
  assert.ok(got.varimu.h2 > -70 && got.varimu.h3 < got.varimu.h2 - 10, all);

  // A quiet click through a coloured model comes out 81 samples late, a look-ahead adds its own.
  for (const [state, lat] of [[{ model: 'vca' }, 81], [{ model: 'clean', look: 5 }, 240], [{ model: 'fet', look: 10 }, 81]]) {
    const p = comp({ thr: 0, ...state });
    const click = constant(2048, 0);
    click[1000] = 0.01;
    const [y] = render(p, click);
    let at = 0;
    for (let i = 0; i < y.length; i++) if (Math.abs(y[i]) > Math.abs(y[at])) at = i;
    assert.equal(at, 1000 + lat, JSON.stringify(state));
    assert.ok(Math.abs(y[at] - 0.01) < 2e-3, `${JSON.stringify(state)}: ${y[at]}`);
    assert.ok(meters(p).every((m) => m.latency === lat));
  }
});

test('look-ahead has the gain down before the burst comes out', () => {
  const burst = constant(9600, 0);
  for (let i = 4800; i < 9600; i++) burst[i] = 1;
  const rows = [[0, -1], [5, -6]];
  for (const [look, wantBelow] of rows) {
    const p = comp({ look, thr: -18, ratio: 10, knee: 0, att: 1, rel: 200 });
    const [y] = render(p, burst);
    const first = y[4800 + Math.round(look * 48)];
    // Without look-ahead the first loud sample passes almost whole; with 5 ms the 1 ms attack has
    // already taken most of the reduction off.
    if (look === 0) assert.ok(toDb(first) > wantBelow, `look 0: ${toDb(first)}`);
    else assert.ok(toDb(first) < wantBelow, `look ${look}: ${toDb(first)}`);
  }
});

test('link, listen and bypass', () => {
  const rate = 48000, loud = sine(500, rate, 9600, 1), quiet = sine(700, rate, 9600, 0.05);
  const level = (y, c) => tone(y, 4800, 4800, c / rate).abs;
  const linked = comp({ link: 100, thr: -20, ratio: 4, att: 1, rel: 50 });
  const [, r1] = render(linked, loud, quiet);
  const free = comp({ link: 0, thr: -20, ratio: 4, att: 1, rel: 50 });
  const [, r0] = render(free, loud, quiet);
  assert.ok(Math.abs(toDb(level(r0, 700) / 0.05)) < 0.05, 'unlinked, the quiet side is left alone');
  assert.ok(toDb(level(r1, 700) / 0.05) < -10, 'linked, it takes the loud side\'s gain');

  // Listen with a 1 kHz side-chain low cut: a 100 Hz tone nearly vanishes, 8 kHz passes.
  const lis = comp({ listen: true, scf: 1000 });
  const mixTone = sine(100, rate, 9600, 0.5).map((v, i) => v + 0.5 * Math.sin(2 * Math.PI * 8000 * i / rate));
  const [yl] = render(lis, mixTone);
  assert.ok(toDb(level(yl, 100) / 0.5) < -35, `100 Hz ${toDb(level(yl, 100) / 0.5)}`);
  assert.ok(Math.abs(toDb(level(yl, 8000) / 0.5)) < 0.1);
  // Listening or not, Bypass gives the input.
  const [yq] = render(comp({ listen: true, scf: 1000, bypass: true }), mixTone);
  assert.ok(Math.abs(toDb(level(yq, 100) / 0.5)) < 0.01, `bypassed while listening: 100 Hz ${toDb(level(yq, 100) / 0.5)}`);

  // Bypass glides with a 20 ms time constant to the dry signal, lined up with the latency, at
  // unity: 180 ms on, what is left of the wet signal is e^-9 of it.
  const byp = comp({ model: 'vca', thr: -40, ratio: 8, makeup: 12 });
  const x = noise(14400, 5);
  render(byp, x.slice(0, 4800));
  post(byp, { type: 'state', state: { ...byp.p, bypass: true } });
  const [yb] = render(byp, x.slice(4800));
  let worst = 0;
  for (let i = 8640; i < 9600; i++) worst = Math.max(worst, Math.abs(yb[i] - Math.fround(x[4800 + i - 81])));
  assert.ok(worst < 2e-3, `bypassed output off by ${worst}`);
});

test('a broken block is silent and posts a fault; a mono input feeds both sides; one output is enough', () => {
  const p = comp({ thr: -20 });
  render(p, noise(512, 2));
  p.p.thr = NaN;                       // what a broken setting would do to the gain
  const [y] = render(p, noise(128, 3));
  assert.ok(y.every((v) => v === 0));
  assert.equal(faults(p).length, 1);
  assert.equal(faults(p)[0].message, 'output was not a number');
  post(p, { type: 'state', state: { ...p.p, thr: -20 } });
  const [z] = render(p, noise(256, 4));
  assert.ok(z.some((v) => v !== 0) && z.every(Number.isFinite));
  for (let k = 0; k < 4; k++) { p.p.thr = NaN; render(p, noise(128, 3)); }
  assert.equal(faults(p).length, 3, 'only the first three faults are posted');

  const q = comp({ thr: -30 });
  const mono = Float32Array.from(sine(440, 48000, 128, 0.5));
  const outs = [[new Float32Array(128), new Float32Array(128)]];
  q.process([[mono]], outs);
  assert.deepEqual(Array.from(outs[0][1]), Array.from(outs[0][0]));
  assert.ok(outs[0][0].some((v) => v !== 0));
  const one = [[new Float32Array(128)]];
  q.process([[mono, mono]], one);
  assert.ok(one[0][0].some((v) => v !== 0));
  // An input of the wrong length is silence.
  const wrong = [[new Float32Array(128), new Float32Array(128)]];
  const r = comp({});
  r.process([[new Float32Array(64).fill(0.5)]], wrong);
  assert.ok(wrong[0][0].every((v) => v === 0));
});

test('a processor told to stop ends: process returns false and no meter follows', () => {
  const p = comp();
  const x = sine(200, 48000, 2048, 0.5);
  render(p, x);
  const before = meters(p).length;
  post(p, { type: 'stop' });
  const outs = [[new Float32Array(128), new Float32Array(128)]];
  for (let k = 0; k < 8; k++) assert.equal(p.process([[Float32Array.from(x.slice(0, 128)), Float32Array.from(x.slice(0, 128))]], outs), false);
  assert.equal(meters(p).length, before);
});

test('after a while of silence the compressor rests, and what follows comes out as from one that never rested', () => {
  const z = noise(9600, 4), loud = sine(200, 48000, 9600, 0.6).map((v, i) => v + 0.1 * z[i]);
  // What follows falls from loud to soft, so the release after waking is heard too.
  const quiet = constant(48000, 0), after = sine(900, 48000, 9600, 0.5).map((v, i) => (i < 2400 ? v : 0.1 * v));
  // [settings, settings with the silence]: the defaults, MIX turned as the silence starts; with
  // look-ahead, the side-chain filter and the auto release; listening to the side-chain.
  for (const [s, change] of [[{}, { mix: 40 }], [{ look: 5, scf: 120, autoRel: true, rel: 60 }, null],
    [{ listen: true, ratio: 8 }, null]]) {
    restsAsIfAwake(() => comp(s), JSON.stringify(s), { loud, quiet, after, change, keys: ['inPk', 'outPk', 'gr'] });
  }
});

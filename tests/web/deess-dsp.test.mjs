// The page's de-esser run in a stub worklet scope on real signals, against the plug-in
// de-esser's own figures: band edges and the bell's Q, the knee on a centre sine, the relative
// reading, the three ways of taking it off (checked against the face's own response curve), the
// look-ahead, both listen modes, and the meter keys with the 64-band spectrum.
import test from 'node:test';
import assert from 'node:assert/strict';
import { post, render, sine, tone, toDb, noise } from './worklet-scope.mjs';
import { moduleWorklet, meters, restsAsIfAwake } from './module-scope.mjs';

const FS = 48000;
const { Proc, M } = moduleWorklet('deess-dsp.js', 'verdaneDeessMath', 'verdaneDeessWorklet', 'verdane-deess', FS);
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);
const sum = (...xs) => xs[0].map((_, i) => xs.reduce((s, x) => s + x[i], 0));

function make(state = {}, P = Proc) {
  const d = new P();
  post(d, { type: 'state', state: { ...state } });
  return d;
}
const levelAt = (y, f, len = 4800) => toDb(tone(y, y.length - len, len, f / FS).abs);

test('the designs: band edges, crossover, bell Q, and the band\'s middle reading 0 dB', () => {
  const [e0, e1] = M.edges(6500, 1.2);
  near(e0, 4288.4, 0.05, 'lower edge');
  near(e1, 9852.2, 0.05, 'upper edge');
  assert.equal(M.crossover(6500, 1.2), e0);
  near(M.bellQ(1.2), 1.168, 0.001, 'bell Q');
  assert.equal(M.edges(12000, 3)[1], 20000);
  for (const [f, w] of [[6500, 1.2], [2000, 0.3], [12000, 3]]) near(M.detDb(M.detector(f, w, FS), f, FS), 0, 1e-6, `${f}/${w}`);
  // The detector falls 24 dB an octave below its band.
  const d = M.detector(6500, 1.2, FS);
  near(M.detDb(d, e0 / 8, FS) - M.detDb(d, e0 / 4, FS), -24, 0.5, 'slope below');
  // [over dB, range, reduction]
  for (const [over, range, want] of [[-3, 8, 0], [0, 8, 0], [2, 8, 0.5], [4, 8, 2], [10, 8, 8], [6, 24, 4]]) {
    assert.equal(M.reduce(over, range), want, `${over}/${range}`);
  }
  assert.equal(M.bandFreq(63), 20 * Math.pow(1000, 63.5 / 64));
});

test('a centre sine read as it is takes the knee\'s reduction, never more than RANGE', () => {
  // [level dBFS, detect, threshold, reduction dB]: relative mode reads a lone sibilant at 0 dB,
  // and below -70 dB lower by the amount below.
  for (const [db, detect, thr, want] of [[-10, 'absolute', -14, 2], [-10, 'absolute', -30, 8], [-10, 'absolute', -8, 0],
    [-20, 'relative', -14, 8], [-80, 'relative', -14, 2]]) {
    const a = Math.pow(10, db / 20);
    const d = make({ mode: 'wide', detect, thr, range: 8, look: 0 });
    const [l] = render(d, sine(6500, FS, 9600, a));
    const m = meters(d).at(-1);
    near(m.reduction, want, 0.1, `${db} ${detect} ${thr}: reduction`);
    near(m.redL, want, 0.1, 'redL');
    near(m.redR, want, 0.1, 'redR');
    near(m.det, detect === 'absolute' ? db : db < -70 ? db + 70 : 0, 0.1, 'det');
    near(levelAt(l, 6500) - db, -want, 0.1, 'output');
  }
});

test('relative detection reads no sibilance in silence, whatever the threshold', () => {
  const d = make({ mode: 'wide', detect: 'relative', thr: -60, range: 8 });
  render(d, new Array(48000).fill(0));
  const m = meters(d).at(-1);
  near(m.reduction, 0, 1e-9, 'reduction');
  near(m.det, -120, 1e-9, 'det');
});

test('each mode takes the reduction off where the face draws it', () => {
  // A voice-like tone under a loud sibilant, held far over the threshold: RANGE 8.
  const x = sum(sine(800, FS, 19200, 0.2), sine(6500, FS, 19200, 0.3), sine(11000, FS, 19200, 0.1));
  for (const mode of ['wide', 'split', 'bell']) {
    const d = make({ mode, detect: 'absolute', thr: -60, range: 8, look: 0 });
    const [l] = render(d, x);
    near(meters(d).at(-1).reduction, 8, 1e-3, `${mode} reduction`);
    const sh = M.shaping(6500, 1.2, FS);
    for (const [f, a] of [[800, 0.2], [6500, 0.3], [11000, 0.1]]) {
      near(levelAt(l, f) - toDb(a), M.response(mode, sh, 8, f, FS), 0.1, `${mode} at ${f} Hz`);
    }
  }
  // Split band leaves the body alone; the bell takes nearly nothing off at 800 Hz either.
  const sh = M.shaping(6500, 1.2, FS);
  near(M.response('split', sh, 8, 800, FS), 0, 0.1, 'split body');
  near(M.response('split', sh, 8, 16000, FS), -8, 0.05, 'split top');
  near(M.response('bell', sh, 8, 6500, FS), -8, 0.01, 'bell centre');
});

test('the look-ahead delays the sound and holds the reduction over it', () => {
  const d = make({ mode: 'wide', look: 2, thr: 0 });
  assert.equal(d.latencyFor(d.p), 96);
  const x = new Array(4096).fill(0);
  x[2000] = 0.5;
  const [l] = render(d, x);
  assert.equal(l.findIndex((v) => Math.abs(v) > 0.1), 2096);
  near(l[2096], 0.5, 1e-6, 'impulse');
  assert.equal(meters(d).at(-1).latency, 96);
  // A burst of sibilance: with the look-ahead the reduction is in place when the burst leaves.
  const burst = (n) => Array.from({ length: n }, (_, i) => (i >= 4000 ? 0.3 * Math.sin(2 * Math.PI * 6500 * i / FS) : 0));
  const lead = (look) => {
    const e = make({ mode: 'wide', detect: 'absolute', thr: -40, range: 12, look });
    const [y] = render(e, burst(8192));
    const lat = Math.round(look * FS / 1000);
    return Math.max(...Array.from(y.slice(4000 + lat, 4000 + lat + 48), Math.abs));
  };
  assert.ok(lead(0) > 0.25, `no look-ahead: ${lead(0)}`);
  assert.ok(lead(2) < 0.3 * Math.pow(10, -6 / 20), `look-ahead 2 ms: ${lead(2)}`);
  // The end of a 10 ms burst still leaves at the held reduction, though the detector let go earlier.
  const e = make({ mode: 'wide', detect: 'absolute', thr: -30, range: 24, look: 5, rel: 10 });
  const [y] = render(e, Array.from({ length: 8192 }, (_, i) => (i >= 4000 && i < 4480 ? 0.3 * Math.sin(2 * Math.PI * 6500 * i / FS) : 0)));
  const peak = (a, b) => Math.max(...Array.from(y.slice(a + 240, b + 240), Math.abs));
  assert.ok(peak(4432, 4480) < 1.02 * peak(4200, 4300), `tail ${peak(4432, 4480)} vs middle ${peak(4200, 4300)}`);
});

test('listening: "cut" plays what is removed, "band" glides into the side-chain band; MIX cannot hide them, Bypass can', () => {
  const n = 19200, a = Math.pow(10, -10 / 20);
  const x = sine(6500, FS, n, a);
  // Wideband, 2 dB off a centre sine: the cut is x (1 - g).
  let d = make({ mode: 'wide', detect: 'absolute', thr: -14, range: 8, look: 0, listen: 'cut', mix: 50 });
  let [l] = render(d, x);
  near(tone(l, n - 4800, 4800, 6500 / FS).abs, a * (1 - Math.pow(10, -2 / 20)), 2e-3, 'cut');
  // The side-chain band: the centre passes at 0 dB, 1 kHz is filtered away, nothing is delayed.
  const low = sine(1000, FS, n, a);
  d = make({ listen: 'off', mix: 50, look: 2 });
  render(d, sum(x, low).slice(0, 4800));
  post(d, { type: 'state', state: { ...d.p, listen: 'band' } });
  [l] = render(d, sum(x, low).slice(4800));
  const early = tone(l, 0, 96, 1000 / FS).abs, late = l.length - 4800;
  assert.ok(early > 0.5 * a, `still the sound at first: ${early}`);
  near(toDb(tone(l, late, 4800, 6500 / FS).abs / a), 0, 0.05, 'band centre');
  near(toDb(tone(l, late, 4800, 1000 / FS).abs / a), M.detDb(M.detector(6500, 1.2, FS), 1000, FS), 0.5, 'band at 1 kHz');
  // Sample for sample the band of the undelayed input, not of the look-ahead's copy.
  const dd = M.detector(6500, 1.2, FS), z = [[0, 0], [0, 0], [0, 0]];
  const f2 = (c, m, v) => { const y = c[0] * v + m[0]; m[0] = c[1] * v - c[3] * y + m[1]; m[1] = c[2] * v - c[4] * y; return y; };
  const band = sum(x, low).map((v) => f2(dd.lp, z[2], f2(dd.h2, z[1], f2(dd.h1, z[0], v))) * dd.norm).slice(4800);
  for (const k of [late, late + 1234, l.length - 1]) near(l[k], band[k], 1e-5, `band sample ${k}`);
  // Bypass brings the true input back.
  d = make({ listen: 'band', bypass: true });
  [l] = render(d, low);
  near(levelAt(l, 1000), toDb(a), 0.01, 'bypassed');
});

test('a moved FREQUENCY glides, each block on its own design from its first sample', () => {
  const n = 4096, x = noise(n + 128, 5).map((v) => 0.3 * v);
  const d = make({ listen: 'band', look: 0 });
  const [a] = render(d, x.slice(0, n));
  post(d, { type: 'state', state: { ...d.p, freq: 3000 } });
  const [b] = render(d, x.slice(n));
  // The reference: the band filters of 6500 Hz up to the change, then those of the glided frequency.
  const kb = 1 - Math.exp(-128 / (FS * 0.02)), f1 = Math.exp(Math.log(6500) + (Math.log(3000) - Math.log(6500)) * kb);
  const z = [[0, 0], [0, 0], [0, 0]];
  const f2 = (c, m, v) => { const y = c[0] * v + m[0]; m[0] = c[1] * v - c[3] * y + m[1]; m[1] = c[2] * v - c[4] * y; return y; };
  const band = (dd, v) => f2(dd.lp, z[2], f2(dd.h2, z[1], f2(dd.h1, z[0], v))) * dd.norm;
  const d0 = M.detector(6500, 1.2, FS), d1 = M.detector(f1, 1.2, FS);
  for (let i = 0; i < n; i++) { const y = band(d0, x[i]); if (i >= n - 8) near(a[i], y, 1e-5, `before ${i}`); }
  for (let i = 0; i < 128; i++) near(b[i], band(d1, x[n + i]), 1e-5, `after ${i}`);
});

test('meters carry the de-esser\'s keys; the spectrum is worked out at most 60 times a second of audio', () => {
  const d = make({ thr: 0, detect: 'absolute' });
  render(d, new Array(2048).fill(0));
  let m = meters(d);
  assert.deepEqual(Object.keys(m[0]), ['type', 'inPk', 'outPk', 'latency', 'load', 'overruns', 'span', 'reduction', 'redL', 'redR', 'det', 'spec']);
  assert.equal(m.at(-1).spec.length, 64);
  assert.ok(m.at(-1).spec.every((v) => v === 0), 'silence');
  assert.equal(m.at(-1).reduction, 0);
  near(m.at(-1).det, -120, 1e-9, 'det of silence');
  // A 1 kHz sine of amplitude 1: its band (or two neighbours) adds up to about 1.
  for (const rate of [48000, 96000]) {
    const { Proc: P } = moduleWorklet('deess-dsp.js', 'verdaneDeessMath', 'verdaneDeessWorklet', 'verdane-deess', rate);
    const e = make({ thr: 0 }, P);
    render(e, sine(1000, rate, 8192, 1));
    const spec = meters(e).at(-1).spec, j = Math.floor(64 * Math.log(1000 / 20) / Math.log(1000));
    near(spec[j - 1] + spec[j] + spec[j + 1], 1, 0.05, `${rate}: 1 kHz`);
    near(spec.reduce((s, v) => s + v, 0), 1, 0.05, `${rate}: total`);
    assert.ok(spec[10] < 1e-4 && spec[60] < 1e-4);
  }
  // Meters every 512 samples, the spectrum after 800: the 3rd repeats the 2nd, the 4th is new.
  const f = make({ thr: 0 });
  render(f, noise(4096, 7));
  m = meters(f);
  assert.deepEqual(m[2].spec, m[1].spec);
  assert.notDeepEqual(m[3].spec, m[2].spec);
});

test('settings come as words; unknown ones keep the value before', () => {
  const d = make({ mode: 'bell', detect: 'absolute', listen: 'cut' });
  post(d, { type: 'state', state: { mode: 'Bell', detect: 1, listen: 'loud', freq: 50000 } });
  assert.deepEqual([d.p.mode, d.p.detect, d.p.listen, d.p.freq], ['bell', 'absolute', 'cut', 12000]);
});

test('after a while of silence the de-esser rests, and what follows comes out as from one that never rested', () => {
  const loud = sum(sine(7000, FS, 9600, 0.3), noise(9600, 3).map((v) => 0.1 * v));
  const quiet = new Array(FS).fill(0), after = sum(sine(6500, FS, 4800, 0.25), noise(4800, 5).map((v) => 0.05 * v));
  // [settings]: the defaults (relative, look-ahead); absolute with no look-ahead in the bell;
  // listening to the band, its glide still under way when the silence starts.
  for (const s of [{}, { detect: 'absolute', look: 0, mode: 'bell', thr: -30 }, { mode: 'wide', listen: 'band' }]) {
    restsAsIfAwake(() => make(s), JSON.stringify(s), { loud, quiet, after, heard: 0.05, keys: ['reduction', 'redL', 'redR', 'det', 'spec'] });
  }
});

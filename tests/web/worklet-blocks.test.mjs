// The page frame's shared blocks against real signals and against the figures of the plug-in's
// own blocks: filter designs, half-band oversamplers, averaged curves, FFT, the song clock.
import test from 'node:test';
import assert from 'node:assert/strict';
import { workletBase, pageGlobals, sine, tone, toDb } from './worklet-scope.mjs';
import { runTool } from './brelm-test-tool.mjs';

// The plug-in's own blocks on the same inputs, printed by BrelmTest from Shared/vst3/dsp.
const native = JSON.parse(runTool(['--figures']));

const { B } = workletBase(48000);
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);

test('the script defines one global and its blocks need nothing outside the worklet scope', () => {
  assert.deepEqual(Object.keys(pageGlobals()), ['verdaneWorkletBase']);
  assert.deepEqual(Object.keys(B).sort(), ['ADAA_LATENCY', 'Adaa', 'DLEN', 'OS_LATENCY', 'OS_MORE_LATENCY', 'Oversampler',
    'OversamplerMore', 'SongPhase', 'Spectral', 'VerdaneProcessor', 'antiderivative', 'biquad', 'clean', 'curves', 'fft',
    'filt', 'flush', 'num', 'tiny']);
  assert.deepEqual([B.DLEN, B.OS_LATENCY, B.OS_MORE_LATENCY, B.ADAA_LATENCY], [131072, 80, 3, 1]);
});

test('samples are cleaned and numbers clamped like the plug-in does', () => {
  const cases = [[NaN, 0], [1e-30, 0], [-1e-21, 0], [100, 64], [-Infinity, -64], [0.5, 0.5], ['0.5', 0], [undefined, 0]];
  for (const [v, want] of cases) assert.equal(B.clean(v), want, String(v));
  assert.equal(B.tiny(1e-20), false);
  assert.equal(B.num(5, 0, 2, 1), 2);
  assert.equal(B.num(NaN, 0, 2, 1), 1);
  assert.equal(B.num('1', 0, 2, 1.5), 1.5);
  const z = [1e-30, NaN, -0.5, 1e-19, Infinity];
  B.flush(z);
  assert.deepEqual(z, [0, 0, -0.5, 1e-19, 0]);
});

// The gain of a design for a sine at f, run through filt.
function gainDb(c, f, fs) {
  const n = fs, x = sine(f, fs, n), z = [0, 0], y = x.map((v) => B.filt(c, z, v));
  return toDb(tone(y, n / 2, n / 2, f / fs).abs);
}

test('biquad designs equal the plug-in\'s and meet their corners and gains', () => {
  for (const d of native.biquad) {
    const c = B.biquad(d.type, d.f, d.q, d.fs, d.gainDb);
    c.forEach((v, i) => near(v, d.c[i], 1e-14, `${d.type} ${d.f} coefficient ${i}`));
  }
  const fs = 48000, Q = 0.70710678;
  const cases = [
    // type, f, q, gain, [measured at, dB wanted, tolerance]...
    ['lowpass', 1000, Q, 0, [1000, -3.01, 0.005], [100, 0, 0.01]],
    ['highpass', 1000, Q, 0, [1000, -3.01, 0.005], [10000, 0, 0.01]],
    ['bandpass', 2000, 1, 0, [2000, 0, 0.005], [200, -20, 0.5]],
    ['notch', 2000, 1, 0, [2000, -60, 60], [200, 0, 0.05]],
    ['allpass', 2000, 1, 0, [200, 0, 1e-6], [2000, 0, 1e-6], [12000, 0, 1e-6]],
    ['peak', 2000, 1, 6, [2000, 6, 0.005], [100, 0, 0.05]],
    ['lowshelf', 500, Q, 6, [20, 6, 0.05], [12000, 0, 0.05], [500, 3, 0.05]],
    ['highshelf', 5000, Q, -6, [20, 0, 0.05], [20000, -6, 0.1], [5000, -3, 0.05]],
  ];
  for (const [type, f, q, g, ...points] of cases) {
    const c = B.biquad(type, f, q, fs, g);
    for (const [at, want, tol] of points) {
      const db = gainDb(c, at, fs);
      if (type === 'notch' && at === f) assert.ok(db < -60, `${type} at ${at}: ${db}`);
      else near(db, want, tol, `${type} at ${at}`);
    }
  }
  // The frequency and q limits; a shelf or peak of 0 dB is flat.
  assert.deepEqual(B.biquad('lowpass', 30000, Q, fs, 0), B.biquad('lowpass', 21600, Q, fs, 0));
  assert.deepEqual(B.biquad('highpass', 2, Q, fs, 0), B.biquad('highpass', 5, Q, fs, 0));
  assert.deepEqual(B.biquad('bandpass', 300, 0.01, fs, 0), B.biquad('bandpass', 300, 0.05, fs, 0));
  for (const type of ['peak', 'lowshelf', 'highshelf']) {
    const [b0, b1, b2, a1, a2] = B.biquad(type, 1000, 0.9, fs, 0);
    near(b0, 1, 1e-12, type); near(b1, a1, 1e-12, type); near(b2, a2, 1e-12, type);
  }
});

const identity = (v) => v;

test('the half-band tables are the plug-in\'s, and both oversamplers delay by their latency', () => {
  // The tables are private; the impulse responses carry them: the outer stage's odd taps appear
  // in the 1x response of an Oversampler whose stage keeps only the newest 4x point.
  const os = new B.Oversampler(), nested = new B.Oversampler(), more = new B.OversamplerMore();
  const y = [], yn = [];
  for (let n = 0; n < 400; n++) {
    y.push(os.step(n === 0 ? 1 : 0, identity));
    yn.push(nested.step(n === 0 ? 1 : 0, (v) => more.step(v, identity)));
  }
  for (const [r, late] of [[y, 80], [yn, 83]]) {
    const peak = r.reduce((best, v, i) => Math.abs(v) > Math.abs(r[best]) ? i : best, 0);
    assert.equal(peak, late);
    for (let k = 1; k <= late; k++) near(r[late + k], r[late - k], 1e-14, `symmetry ${late} ${k}`);
    for (let k = 2 * late + 1; k < r.length; k++) assert.equal(r[k], 0, `after ${k}`);
    near(r.reduce((a, b) => a + b, 0), 1, 1e-14, 'unity at DC');
  }

  // The plug-in's outputs for a driven curve and for a nested 8x stage.
  const a = new B.Oversampler(), b = new B.Oversampler(), m = new B.OversamplerMore();
  const at = [];
  for (let n = 7; n < 195; n += 20) at.push(n);
  for (let n = 195; n < 200; n++) at.push(n);
  const got = [], gotNested = [];
  for (let n = 0; n < 200; n++) {
    const x = 0.8 * Math.sin(2 * Math.PI * 1234.5 * n / 48000);
    const v = a.step(x, (u) => Math.tanh(3 * u));
    const w = b.step(x, (u) => m.step(u, (s) => s * s * s - 0.5 * s));
    if (at.includes(n)) { got.push(v); gotNested.push(w); }
  }
  got.forEach((v, i) => near(v, native.oversampled.y[i], 1e-12, `oversampled ${at[i]}`));
  gotNested.forEach((v, i) => near(v, native.nested.y[i], 1e-12, `nested ${at[i]}`));
});

test('sines keep their level within 0.001 dB to 20 kHz and come out 80 samples late', () => {
  for (const [fs, f] of [[48000, 1000], [48000, 20000], [44100, 1000], [44100, 20000], [96000, 20000]]) {
    const n = fs, x = sine(f, fs, n), os = new B.Oversampler(), y = x.map((v) => os.step(v, identity));
    const c = f / fs, tin = tone(x, n / 2, n / 2, c), tout = tone(y, n / 2, n / 2, c);
    assert.ok(Math.abs(toDb(tout.abs / tin.abs)) < 0.001, `${f} Hz at ${fs}: ${toDb(tout.abs / tin.abs)} dB`);
    let lag = (tin.arg - tout.arg) / (2 * Math.PI * c);
    const period = 1 / c;
    lag += period * Math.round((80 - lag) / period);
    near(lag, 80, 1e-6, `${f} Hz at ${fs} delay`);
  }
});

test('the stage sees four points per sample in time order with their phases', () => {
  const os = new B.Oversampler(), more = new B.OversamplerMore(), phases = [], inner = [], points = [];
  for (let n = 0; n < 200; n++) {
    os.step(n, (v, ph) => {
      phases.push(ph); points.push(v);
      return more.step(v, (u, ph2) => { inner.push(ph2); return u; });
    });
  }
  assert.equal(phases.length, 800);
  phases.forEach((p, k) => assert.equal(p, k % 4));
  inner.forEach((p, k) => assert.equal(p, k % 2));
  for (let k = 400; k < points.length; k++) near(points[k] - points[k - 1], 0.25, 1e-9, `ramp ${k}`);
  // reset starts afresh
  os.reset();
  const fresh = new B.Oversampler();
  for (let n = 0; n < 100; n++) assert.equal(os.step(Math.sin(n), Math.tanh), fresh.step(Math.sin(n), Math.tanh));
});

test('the Oversampler\'s block form gives the per-sample form\'s output bit for bit', () => {
  // Blocks of varying length (one sample, odd lengths, longer than the rings), worked at 4x by a
  // curve in between, separate and in place, run past the ring positions' wrap at 65536.
  const lengths = [1, 7, 128, 200, 3, 64];
  const total = 70000, x = new Float64Array(total);
  for (let n = 0; n < total; n++) x[n] = 0.9 * Math.sin(2 * Math.PI * 3210.7 * n / 48000) + 0.3 * Math.sin(n * 0.61);
  const curve = (v) => Math.tanh(2.5 * v);
  for (const inPlace of [false, true]) {
    const ref = new B.Oversampler(), os = new B.Oversampler(), u = new Float64Array(4);
    const src = new Float64Array(200), up = new Float64Array(800), out = new Float64Array(200);
    for (let at = 0, b = 0; at < total; b++) {
      const n = Math.min(lengths[b % lengths.length], total - at);
      const expect = new Float64Array(n);
      for (let k = 0; k < n; k++) {
        u[0] = x[at + k];
        ref.upIn(u);
        for (let ph = 0; ph < 4; ph++) u[ph] = curve(u[ph]);
        ref.downIn(u);
        expect[k] = u[0];
      }
      src.set(x.subarray(at, at + n));
      if (inPlace && n === 1) {
        up[0] = src[0];
        os.upBlock(up, 1, up);
      } else os.upBlock(src, n, up);
      for (let k = 0; k < 4 * n; k++) up[k] = curve(up[k]);
      const dst = inPlace ? up : out;
      os.downBlock(up, n, dst);
      for (let k = 0; k < n; k++) {
        if (dst[k] !== expect[k]) assert.fail(`${inPlace ? 'in place' : 'separate'}: sample ${at + k}: ${dst[k]} vs ${expect[k]}`);
      }
      at += n;
    }
    assert.equal(os.i, ref.i);
    assert.equal(os.j, ref.j);
  }
});

test('Adaa averages like the plug-in\'s and is flat to 20 kHz at 4x', () => {
  const a = new B.Adaa(B.curves.tanh.f, B.curves.tanh.F), got = [];
  for (let n = 0; n < 40; n++) {
    const y = a.flat(2.5 * Math.sin(2 * Math.PI * n / 17));
    if (n % 3 === 0) got.push(y);
  }
  got.forEach((v, i) => near(v, native.adaa.y[i], 1e-12, `adaa ${3 * i}`));

  // A constant settles to the curve's value; equal inputs take the midpoint, not 0/0.
  const c = new B.Adaa(B.curves.tanh.f, B.curves.tanh.F);
  let y = 0;
  for (let n = 0; n < 12; n++) y = c.flat(0.7);
  near(y, Math.tanh(0.7), 1e-12, 'constant');
  assert.ok(Number.isFinite(c.step(0.7)));

  // In the curve's straight part (clip below 1) the average is a half-sample delay; the correction
  // keeps a 20 kHz sine at 4 x 44.1 kHz within 0.001 dB, four samples late in all.
  const fs = 4 * 44100, f = 20000, n = fs, x = sine(f, fs, n, 0.5);
  const lin = new B.Adaa(B.curves.clip.f, B.curves.clip.F), out = x.map((v) => lin.flat(v));
  const tin = tone(x, n / 2, n / 2, f / fs), tout = tone(out, n / 2, n / 2, f / fs);
  assert.ok(Math.abs(toDb(tout.abs / tin.abs)) < 0.001, `${toDb(tout.abs / tin.abs)} dB`);
  let lag = (tin.arg - tout.arg) / (2 * Math.PI * f / fs);
  lag += (fs / f) * Math.round((4 - lag) / (fs / f));
  near(lag, 4, 1e-6, 'delay');

  // reset() and changed() around a working point: a signal resting there makes no step.
  const t = new B.Adaa(B.curves.tube.f, B.curves.tube.F);
  t.reset(); t.x1 = 0.3; t.changed();
  near(t.step(0.3), B.curves.tube.f(0.3), 1e-12, 'working point');
});

test('each curve has slope 1 at the centre and its F is its antiderivative', () => {
  for (const [name, { f, F }] of Object.entries(B.curves)) {
    near((f(1e-6) - f(-1e-6)) / 2e-6, 1, 1e-6, `${name} slope`);
    for (const x of [-3, -1.5, -0.4, 0.2, 0.9, 1.7, 4]) {
      near((F(x + 1e-5) - F(x - 1e-5)) / 2e-5, f(x), 1e-6, `${name} F' at ${x}`);
    }
  }
  assert.equal(B.curves.clip.f(3), 1);
  near(B.curves.tanh.F(400), 400 - Math.log(2), 1e-9, 'tanh F far out');
});

test('antiderivative integrates a curve and carries on flat past the table', () => {
  const F = B.antiderivative(Math.tanh);
  near(F(2), Math.log(Math.cosh(2)), 1e-10, 'ln cosh 2');
  near(F(-2), F(2), 1e-10, 'even for an odd curve');
  near(F(0), 0, 0, 'through 0');
  near(F(100) - F(64), 36 * Math.tanh(64), 1e-9, 'linear beyond the range');
  const diode = (v) => v / Math.pow(1 + v ** 4, 0.25);
  const D = B.antiderivative(diode, 0, 8, 1024);
  near(D(0), 0, 0, 'no F0 when 0 is not inside');
  let area = 0;
  for (let k = 0; k < 200000; k++) area += diode(1 + (k + 0.5) * 1e-5) * 1e-5;
  near(D(3) - D(1), area, 1e-9, 'diode area 1..3');
});

test('fft transforms like the plug-in\'s and returns by its inverse', () => {
  const n = 16, re = new Float64Array(n), im = new Float64Array(n);
  re[0] = 1;
  B.fft(re, im, false);
  re.forEach((v, i) => { near(v, 1, 1e-15, `re ${i}`); near(im[i], 0, 1e-15, `im ${i}`); });

  const c = Float64Array.from({ length: n }, (_, t) => Math.cos(2 * Math.PI * 3 * t / n)), ci = new Float64Array(n);
  B.fft(c, ci, false);
  c.forEach((v, k) => near(v, k === 3 || k === 13 ? 8 : 0, 1e-12, `bin ${k}`));

  for (const size of [64, 4096, 64]) {
    const x = Float64Array.from({ length: size }, (_, t) => Math.sin(t * 0.37) + 0.1 * t / size);
    const r = Float64Array.from(x), i2 = new Float64Array(size);
    B.fft(r, i2, false);
    B.fft(r, i2, true);
    r.forEach((v, t) => near(v, x[t], 1e-12, `round trip ${size} ${t}`));
  }
});

test('Spectral returns its input a window late and applies the work to the spectrum', () => {
  const size = 256, x = sine(1500, 48000, 3000).map((v, i) => v + 0.3 * Math.sin(i * 0.011));
  const same = new B.Spectral(size), half = new B.Spectral(size), gone = new B.Spectral(size);
  const channels = [];
  for (let i = 0; i < x.length; i++) {
    const y = same.step(x[i], () => {}, 0);
    const h = half.step(x[i], (re, im, ch) => { channels.push(ch); for (let k = 0; k < size; k++) { re[k] *= 0.5; im[k] *= 0.5; } }, 1);
    const g = gone.step(x[i], (re, im) => { re.fill(0); im.fill(0); }, 0);
    near(y, i >= size ? x[i - size] : 0, 1e-12, `delay ${i}`);
    near(h, i >= size ? 0.5 * x[i - size] : 0, 1e-12, `half ${i}`);
    assert.equal(g, 0);
  }
  assert.equal(channels.length, Math.floor(x.length / (size / 4)));
  assert.ok(channels.every((c) => c === 1));
  same.reset();
  assert.equal(same.step(1, () => {}, 0), 0);
});

test('SongPhase runs free, locks to the song and closes a jump over about 15 ms', () => {
  const fs = 48000, n = 128, sp = new B.SongPhase();
  const free = { playing: false, hasPosition: false, bpm: 120, ppq: 0 };
  near(sp.block(free, 1, 2, n, fs), 0, 0, 'start');
  near(sp.block(free, 1, 2, n, fs), 2 * n / fs, 1e-15, 'free at 2 Hz');

  // Locked: the first block jumps to the position's phase within the note (beats 4).
  const song = { playing: true, hasPosition: true, bpm: 120, ppq: 5 };
  near(sp.block(song, 4, 2, n, fs), 0.25, 1e-12, 'jump to frac(5 / 4)');
  assert.equal(sp.locked, true);
  near(sp.inc, 120 / 60 / 4 / fs, 1e-18, 'increment by tempo');
  // Following along: the position moves with the phase, no gap.
  song.ppq += n / fs * 2;
  near(sp.block(song, 4, 2, n, fs), 0.25 + n / fs * 2 / 4, 1e-12, 'follows');
  // The song jumps by a tenth of a cycle the short way round: closed by 1 - exp(-n / (fs 0.015)).
  const k = 1 - Math.exp(-n / (fs * 0.015));
  const before = sp.phase;
  song.ppq += n / fs * 2 + 0.4;
  const p = sp.block(song, 4, 2, n, fs);
  near(p, before + 0.1 * k, 1e-12, 'gap closing');
  // Across the wrap: a target just below 1 from a phase just above 0 goes backwards.
  const w = new B.SongPhase();
  w.block({ playing: true, hasPosition: true, bpm: 120, ppq: 0.04 }, 1, 0, n, fs);
  const from = w.phase;
  const q = w.block({ playing: true, hasPosition: true, bpm: 120, ppq: 0.99 }, 1, 0, n, fs);
  near(q, from - (from + 0.01) * k, 1e-12, 'the short way round, backwards');
  w.phase = NaN;
  assert.equal(w.block(free, 0, 1, n, fs), 0);
  w.reset();
  assert.deepEqual([w.phase, w.locked], [0, false]);
});
